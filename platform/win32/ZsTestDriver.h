#pragma once
// What tests use to act as the user and to look at the result: input
// at screen points through the real input path, resizing and closing windows, pumping the
// calling thread's queue, the manual clock, the headless screen and its modes, and the
// pixels a window shows.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ZsDisplay.h"
#include "ZsWin32Types.h"

class ZsTestDriver {
public:
    static void useManualClock(uint64_t startMs);
    static void advanceClock(uint64_t ms);
    static void useRealClock();

    // Buttons: 0 left, 1 middle, 2 right. Points are screen coordinates.
    static void pointerMove(int x, int y);
    static void pointerButton(int button, bool down, int x, int y);
    static void click(int button, int x, int y);
    static void wheel(int delta, int x, int y);
    static void keyDown(int virtualKey);
    // Automatic repeats of a held key.
    static void keyRepeat(int virtualKey, int count);
    static void keyUp(int virtualKey);
    static void resizeWindow(HWND window, int width, int height);
    static void closeWindow(HWND window);

    // Dispatches the calling thread's messages until none is left; the number dispatched.
    // A window that never validates its paint stops the pump after a long run (logged).
    static int pumpUntilIdle();
    // Sends waiting to be served by a thread.
    static size_t pendingSends(DWORD thread);

    // A fresh headless screen (only before any top-level window exists).
    static bool useHeadlessScreen(int width, int height, int bits);
    static void setModes(const std::vector<ZsScreenMode>& modes);

    // The client area's pixels (0x00RRGGBB, rows top down); empty for a missing window
    // (ZsWindowPixels::readClient).
    static std::vector<uint32_t> readClient(HWND window, int& width, int& height);
    static bool saveClientPng(HWND window, const std::string& path);

    // Modal property sheets: handler runs while a sheet is open, with its window; a sheet
    // it leaves open is cancelled. Null restores the default (headless: Cancel at once).
    static void onPropertySheet(std::function<void(HWND sheet)> handler);
    // Message boxes: the answer (IDOK, IDCANCEL) for text and caption; null restores the default.
    static void onMessageBox(std::function<int(const std::string& text, const std::string& caption)> handler);
    // The same with the box's type (buttons and icon).
    static void onMessageBoxOfType(
        std::function<int(const std::string& text, const std::string& caption, UINT type)> handler);
    // Modal dialogs (the open-file dialog among them): handler runs while one is open, with
    // its window; a dialog it leaves open is cancelled. Null restores the default (headless:
    // cancelled at once).
    static void onDialog(std::function<void(HWND dialog)> handler);
    static HWND openDialog();
    // A list box's items, top down.
    static std::vector<std::string> listItems(HWND dialog, int id);
    // The innermost open sheet, its shown page (index and window) and page selection.
    static HWND openSheet();
    static int sheetPage(HWND sheet);
    static HWND sheetPageWindow(HWND sheet, int index = -1);
    static bool selectSheetPage(HWND sheet, int index);
    // What a user does to a control of the dialog or page: false when the control is
    // missing, hidden or disabled.
    static bool clickControl(HWND dialog, int id);
    static bool typeText(HWND dialog, int id, const std::string& text);
    static bool chooseListItem(HWND dialog, int id, int index);
    // OK: true when the sheet closed, false when a page kept it open. Cancel closes it.
    static bool confirmSheet(HWND sheet);
    static void cancelSheet(HWND sheet);
    // Apply: false when the sheet has none, it is disabled or a page refused.
    static bool applySheet(HWND sheet);
    static bool sheetApplyEnabled(HWND sheet);
};
