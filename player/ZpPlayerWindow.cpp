/*
 * Creates the player's top-level window and routes its messages to a view or, without one, to a
 * child window. The object's address travels as the creation parameter into the window's user
 * data, where the static procedure finds it for later messages. A close request is only recorded;
 * the window is destroyed by the destructor.
 */
#include "ZpPlayerWindow.h"

#include "ZpHostMessage.h"
#include "ZpView.h"
#include "ZsWin32.h"

namespace {

constexpr char const* kClassName = "HalvornPlayerWindow";

}  // namespace

bool ZpPlayerWindow::registerClass() {
  // Once per process; the class stays registered until the process ends.
  static bool const registered = [] {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &ZpPlayerWindow::windowProc;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    return RegisterClassA(&windowClass) != 0;
  }();
  return registered;
}

ZpPlayerWindow::ZpPlayerWindow(std::string const& title, int32_t width, int32_t height)
    : width_(width), height_(height) {
  if (!registerClass()) return;
  window_ = CreateWindowExA(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, width, height,
                            nullptr, nullptr, nullptr, this);
}

ZpPlayerWindow::~ZpPlayerWindow() {
  if (window_ == nullptr) return;
  // Messages sent during destruction then find no object and get default handling, instead of
  // reaching one that is being torn down.
  SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

void ZpPlayerWindow::show() {
  if (window_ != nullptr) ShowWindow(window_, SW_SHOW);
}

LRESULT ZpPlayerWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    auto* made = static_cast<ZpPlayerWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
    // Set here because messages can arrive before CreateWindowExA returns, and handle() passes
    // window_ on.
    if (made != nullptr) made->window_ = window;
    return 0;
  }
  auto* self = reinterpret_cast<ZpPlayerWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // Also covers messages that come before WM_CREATE, such as WM_NCCREATE.
  if (self == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  return self->handle(message, wParam, lParam);
}

LRESULT ZpPlayerWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Returning 0 keeps DefWindowProcA from destroying the window.
      closeRequested_ = true;
      return 0;
    case WM_SIZE:
      // The low word is the width and the high word the height: 0x01E00280 gives 640 by 480.
      width_ = LOWORD(static_cast<uintptr_t>(lParam));
      height_ = HIWORD(static_cast<uintptr_t>(lParam));
      if (resized_) resized_(width_, height_);
      [[fallthrough]];
    case WM_ERASEBKGND:
    case WM_SETFOCUS:
    case WM_DISPLAYCHANGE:
    case WM_KEYDOWN:
      if (view_ != nullptr) {
        ZpHostMessage host(message, wParam, lParam);
        uint32_t const answer = view_->handleHostMessage(&host);
        // A nonzero answer to WM_ERASEBKGND tells Windows the background is already erased.
        if (answer != ZpView::kNotHandled) return message == WM_ERASEBKGND ? 1 : 0;
      }
      break;
    default:
      break;
  }
  // Without a view of its own, focus and keys go to the control filling the window.
  if (view_ == nullptr && (message == WM_SETFOCUS || message == WM_KEYDOWN)) {
    if (child_ != nullptr && IsWindow(child_)) {
      if (message == WM_SETFOCUS)
        SetFocus(child_);
      else
        SendMessageA(child_, message, wParam, lParam);
      return 0;
    }
  }
  return DefWindowProcA(window_, message, wParam, lParam);
}
