/*
 * Runs dialogs as ordinary windows of one class, with a table from window to dialog procedure
 * beside them. create makes the window, then its controls, then the table entry, and last sends
 * WM_INITDIALOG. From then on proc looks up the entry for each message it passes on, and falls
 * back to DefWindowProcA where the procedure gave no answer. The entry goes at WM_DESTROY, or
 * earlier through forget.
 */
#include "ZsDialogWindow.h"

#include <map>
#include <mutex>

#include "ZsDialogControl.h"
#include "ZsDialogPainter.h"
#include "ZsWin32.h"

namespace {

constexpr const char* kDialogClass = "ZsDialogPage";

struct Registry {
    std::mutex lock;
    std::map<HWND, DLGPROC> procs;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

void registerClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA page{};
        page.lpfnWndProc = &ZsDialogWindow::proc;
        page.lpszClassName = kDialogClass;
        RegisterClassA(&page);
    });
}

DLGPROC procOf(HWND window) {
    // The lock is let go on return, before the procedure is called: it may create or forget
    // dialogs, and one thread cannot take this mutex twice.
    std::lock_guard<std::mutex> lock(registry().lock);
    auto it = registry().procs.find(window);
    return it == registry().procs.end() ? nullptr : it->second;
}

}  // namespace

HWND ZsDialogWindow::create(const ZsDialogTemplate& dialog, HINSTANCE module, HWND parent, DWORD style, int x,
                            int y, int width, int height, DLGPROC proc, LPARAM init) {
    registerClass();
    HWND window = CreateWindowExA(0, kDialogClass, dialog.caption ? dialog.caption : "", style, x, y, width, height,
                                  parent, nullptr, module, nullptr);
    if (!window) return nullptr;
    for (const ZsControlTemplate& control : dialog.controls) ZsDialogControl::create(window, control);
    {
        // Entered only now, so messages sent while the window and its controls were being made did
        // not reach the procedure.
        std::lock_guard<std::mutex> lock(registry().lock);
        registry().procs[window] = proc;
    }
    SendMessageA(window, WM_INITDIALOG, 0, init);
    return window;
}

void ZsDialogWindow::forget(HWND window) {
    std::lock_guard<std::mutex> lock(registry().lock);
    registry().procs.erase(window);
}

LRESULT ZsDialogWindow::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Painting and erasing are answered here and do not reach the dialog procedure.
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (dc) {
            ZsDialogPainter::paintPage(window, dc);
            EndPaint(window, &ps);
        }
        return 0;
    }
    if (message == WM_ERASEBKGND) return 1;
    LRESULT result = 0;
    bool answered = false;
    if (DLGPROC dialogProc = procOf(window)) {
        INT_PTR handled = dialogProc(window, message, wParam, lParam);
        // For these three messages a zero is an answer in itself and is returned; for others it
        // means not handled, and DefWindowProcA decides.
        if (handled || message == WM_INITDIALOG || message == WM_COMMAND || message == WM_NOTIFY) {
            result = handled;
            answered = true;
        }
    }
    if (message == WM_DESTROY) forget(window);
    return answered ? result : DefWindowProcA(window, message, wParam, lParam);
}
