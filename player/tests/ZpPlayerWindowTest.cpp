#include <gtest/gtest.h>

#include <vector>

#include "ZpControlPanel.h"
#include "ZpHostMessage.h"
#include "ZpPlayerWindow.h"
#include "ZpView.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"

namespace {

// A view that records the host messages it is offered and answers as it is told.
class HostMessageView : public ZpView {
public:
  struct Heard {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
  };
  ZpControlPanel* getControlPanel() const override { return nullptr; }
  uint32_t handleHostMessage(ZpHostMessage* message) override {
    heard.push_back({message->message, message->wParam, message->lParam});
    return answer;
  }
  bool heardMessage(uint32_t message) const {
    for (Heard const& h : heard)
      if (h.message == message) return true;
    return false;
  }
  std::vector<Heard> heard;
  uint32_t answer = kHandled;
};

TEST(PlayerWindowTest, HostMessagesReachTheViewAndClosingOnlyAsksTheRunToEnd) {
  ZsTestDriver::pumpUntilIdle();
  HostMessageView view;
  HWND handle = nullptr;
  {
    ZpPlayerWindow window("world.wrl - Halvorn Player", 200, 150);
    ASSERT_TRUE(window.isOpen());
    handle = window.getHandle();
    RECT client{};
    ASSERT_TRUE(GetClientRect(handle, &client));
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 150);
    window.setView(&view);
    window.show();
    SetFocus(handle);
    ZsTestDriver::pumpUntilIdle();

    view.heard.clear();
    ZsTestDriver::resizeWindow(handle, 320, 240);
    ZsTestDriver::keyDown('A');
    ZsTestDriver::keyUp('A');
    ZsTestDriver::pumpUntilIdle();
    EXPECT_TRUE(view.heardMessage(WM_KEYDOWN));
    // Key releases are not host messages of the view.
    EXPECT_FALSE(view.heardMessage(WM_KEYUP));
    bool sized = false;
    for (HostMessageView::Heard const& h : view.heard)
      if (h.message == WM_SIZE) sized = LOWORD(static_cast<uintptr_t>(h.lParam)) == 320 && HIWORD(static_cast<uintptr_t>(h.lParam)) == 240;
    EXPECT_TRUE(sized);
    EXPECT_EQ(window.getWidth(), 320);
    EXPECT_EQ(window.getHeight(), 240);

    // A message the view leaves to the host still gets the host's handling.
    view.answer = ZpView::kNotHandled;
    SendMessageA(handle, WM_SETFOCUS, 0, 0);
    EXPECT_TRUE(view.heardMessage(WM_SETFOCUS));

    // Closing leaves the window to the run, which ends the scene first.
    EXPECT_FALSE(window.isCloseRequested());
    ZsTestDriver::closeWindow(handle);
    ZsTestDriver::pumpUntilIdle();
    EXPECT_TRUE(window.isCloseRequested());
    EXPECT_TRUE(IsWindow(handle));
  }
  EXPECT_FALSE(IsWindow(handle));
}

}  // namespace
