/*
 * Plays the user for tests by turning calls into ZsRawInput records for ZsInputRouter and into
 * questions for open dialogs and sheets. The input methods only deliver; pumpUntilIdle retrieves
 * and dispatches what the calling thread's queue then holds. Sheet calls go through askSheet,
 * which sends a message to the sheet's window and waits for the answer, while control calls find
 * the control with GetDlgItem and leave the action to ZsDialogControl. The class keeps no state of
 * its own: clock, screen and handlers are handed on to the classes concerned.
 */
#include "ZsTestDriver.h"

#include "ZsDialogControl.h"
#include "ZsMessageBox.h"
#include "ZsModalDialog.h"
#include "ZsPropertySheet.h"

#include <png.h>

#include <cstdio>

#include "ZpLog.h"
#include "ZsClock.h"
#include "ZsInputRouter.h"
#include "ZsMessageQueue.h"
#include "ZsWin32.h"
#include "ZsWindowPixels.h"

void ZsTestDriver::useManualClock(uint64_t startMs) { ZsClock::useManual(startMs); }

void ZsTestDriver::advanceClock(uint64_t ms) { ZsClock::advance(ms); }

void ZsTestDriver::useRealClock() { ZsClock::useReal(); }

void ZsTestDriver::pointerMove(int x, int y) {
    ZsRawInput in;
    in.kind = ZsRawInput::Kind::Move;
    in.screen = POINT{x, y};
    ZsInputRouter::deliver(in);
}

void ZsTestDriver::pointerButton(int button, bool down, int x, int y) {
    ZsRawInput in;
    in.kind = ZsRawInput::Kind::Button;
    in.screen = POINT{x, y};
    in.button = button;
    in.down = down;
    ZsInputRouter::deliver(in);
}

// Press and release are delivered back to back at the same point, with no messages pumped between
// them.
void ZsTestDriver::click(int button, int x, int y) {
    pointerButton(button, true, x, y);
    pointerButton(button, false, x, y);
}

void ZsTestDriver::wheel(int delta, int x, int y) {
    ZsRawInput in;
    in.kind = ZsRawInput::Kind::Wheel;
    in.screen = POINT{x, y};
    in.wheel = delta;
    ZsInputRouter::deliver(in);
}

void ZsTestDriver::keyDown(int virtualKey) {
    ZsRawInput in;
    in.kind = ZsRawInput::Kind::Key;
    in.virtualKey = virtualKey;
    in.down = true;
    // A key has no point of its own, so it carries the router's cursor position.
    in.screen = ZsInputRouter::cursor();
    ZsInputRouter::deliver(in);
}

void ZsTestDriver::keyRepeat(int virtualKey, int count) {
    ZsRawInput in;
    in.kind = ZsRawInput::Kind::Key;
    in.virtualKey = virtualKey;
    in.down = true;
    // Marks each delivery as a repeat; the first press is not sent here and has to come from
    // keyDown.
    in.repeat = true;
    in.screen = ZsInputRouter::cursor();
    for (int i = 0; i < count; ++i) ZsInputRouter::deliver(in);
}

// Leaves down at the record's default, where keyDown and keyRepeat set it.
void ZsTestDriver::keyUp(int virtualKey) {
    ZsRawInput in;
    in.kind = ZsRawInput::Kind::Key;
    in.virtualKey = virtualKey;
    in.screen = ZsInputRouter::cursor();
    ZsInputRouter::deliver(in);
}

void ZsTestDriver::resizeWindow(HWND window, int width, int height) {
    ZsInputRouter::resizeByUser(window, width, height);
}

void ZsTestDriver::closeWindow(HWND window) { ZsInputRouter::closeByUser(window); }

int ZsTestDriver::pumpUntilIdle() {
    constexpr int kLimit = 100000;
    MSG msg;
    int count = 0;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The peek has already removed the quit message, so it is posted again with its exit code.
        // Without the break the loop would fetch it again at once. It is not counted.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // left for the thread's own loop
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        // The message that reaches the limit has been dispatched too, so the answer is then
        // exactly 100000.
        if (++count >= kLimit) {
            ZpLog::postError(0xc0000040u, "Message pump stopped after %d messages: a window keeps asking to be painted",
                             count);
            break;
        }
    }
    return count;
}

size_t ZsTestDriver::pendingSends(DWORD thread) {
    auto queue = ZsMessageQueue::forThread(thread);
    return queue ? queue->pendingSends() : 0;
}

bool ZsTestDriver::useHeadlessScreen(int width, int height, int bits) {
    ZsScreenMode mode{width, height, bits};
    return ZsDisplay::use("headless", &mode);
}

void ZsTestDriver::setModes(const std::vector<ZsScreenMode>& modes) { ZsDisplay::setModes(modes); }

std::vector<uint32_t> ZsTestDriver::readClient(HWND window, int& width, int& height) {
    return ZsWindowPixels::readClient(window, width, height);
}

bool ZsTestDriver::saveClientPng(HWND window, const std::string& path) {
    int width, height;
    std::vector<uint32_t> pixels = readClient(window, width, height);
    // Tested before the file is opened, so a window without pixels neither creates a file nor
    // empties an existing one.
    if (pixels.empty()) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero and
    // leads into the cleanup. The null tests come first because png_jmpbuf needs a valid png.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            // PNG rows hold red, green, blue in that order; each cast keeps the low eight bits, so
            // 0x00123456 becomes 0x12, 0x34, 0x56.
            row[x * 3] = static_cast<png_byte>(p >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(p >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may be written only on closing, so a failed close counts as a failed save.
    return std::fclose(f) == 0;
}

void ZsTestDriver::onPropertySheet(std::function<void(HWND sheet)> handler) {
    ZsPropertySheet::setDriver(std::move(handler));
}

void ZsTestDriver::onMessageBox(std::function<int(const std::string& text, const std::string& caption)> handler) {
    // An empty handler is passed on as null. Wrapped in the lambda below it would look like a set
    // driver and throw when called.
    if (!handler) {
        ZsMessageBox::setDriver(nullptr);
        return;
    }
    // The driver takes three arguments, so the lambda drops the box's type for handlers that don't
    // ask for it.
    ZsMessageBox::setDriver(
        [handler](const std::string& text, const std::string& caption, UINT) { return handler(text, caption); });
}

void ZsTestDriver::onMessageBoxOfType(
    std::function<int(const std::string& text, const std::string& caption, UINT type)> handler) {
    ZsMessageBox::setDriver(std::move(handler));
}

void ZsTestDriver::onDialog(std::function<void(HWND dialog)> handler) { ZsModalDialog::setDriver(std::move(handler)); }

HWND ZsTestDriver::openDialog() { return ZsModalDialog::current(); }

std::vector<std::string> ZsTestDriver::listItems(HWND dialog, int id) {
    return ZsDialogControl::items(GetDlgItem(dialog, id));
}

HWND ZsTestDriver::openSheet() { return ZsPropertySheet::currentWindow(); }

// The sheet belongs to the thread that runs it: what a driver asks of it is sent there.
namespace {
LRESULT askSheet(HWND sheet, UINT message, WPARAM wParam = 0) {
    // Without a window the answer is 0, which the callers turn into false, a null window or, in
    // sheetPage, -1.
    HWND const window = ZsPropertySheet::windowOf(sheet);
    return window ? SendMessageA(window, message, wParam, 0) : 0;
}
}  // namespace

// The answer counts pages from 1, which leaves 0 for no page: 3 means index 2, and 0 gives -1.
int ZsTestDriver::sheetPage(HWND sheet) { return static_cast<int>(askSheet(sheet, ZsPropertySheet::kAskActivePage)) - 1; }

// A negative index, such as the default -1, is widened with its sign, so the receiver can cast the
// WPARAM back to the same number.
HWND ZsTestDriver::sheetPageWindow(HWND sheet, int index) {
    return reinterpret_cast<HWND>(
        askSheet(sheet, ZsPropertySheet::kAskPageWindow, static_cast<WPARAM>(static_cast<INT_PTR>(index))));
}

bool ZsTestDriver::selectSheetPage(HWND sheet, int index) {
    return askSheet(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index)) != FALSE;
}

bool ZsTestDriver::clickControl(HWND dialog, int id) { return ZsDialogControl::click(GetDlgItem(dialog, id)); }

bool ZsTestDriver::typeText(HWND dialog, int id, const std::string& text) {
    return ZsDialogControl::type(GetDlgItem(dialog, id), text);
}

bool ZsTestDriver::chooseListItem(HWND dialog, int id, int index) {
    return ZsDialogControl::choose(GetDlgItem(dialog, id), index);
}

bool ZsTestDriver::confirmSheet(HWND sheet) { return askSheet(sheet, ZsPropertySheet::kAskConfirm) != FALSE; }

void ZsTestDriver::cancelSheet(HWND sheet) { askSheet(sheet, ZsPropertySheet::kAskCancel); }

bool ZsTestDriver::applySheet(HWND sheet) { return askSheet(sheet, ZsPropertySheet::kAskApply) != FALSE; }

bool ZsTestDriver::sheetApplyEnabled(HWND sheet) {
    return askSheet(sheet, ZsPropertySheet::kAskApplyEnabled) != FALSE;
}
