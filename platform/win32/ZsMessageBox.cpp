/*
 * Answers message boxes without showing a window: a driver, if set, picks the button, and
 * otherwise the text is logged and the answer is Cancel.
 */
#include "ZsMessageBox.h"

#include <mutex>

#include "ZpLog.h"
#include "ZsDialogTypes.h"

namespace {

std::mutex& lock() {
    // Allocated once and not freed, so it stays usable while other static objects are destroyed at
    // exit.
    static std::mutex* m = new std::mutex;
    return *m;
}

std::function<int(const std::string&, const std::string&, UINT)>& driverSlot() {
    static auto* d = new std::function<int(const std::string&, const std::string&, UINT)>;
    return *d;
}

}  // namespace

void ZsMessageBox::setDriver(std::function<int(const std::string&, const std::string&, UINT)> driver) {
    std::lock_guard<std::mutex> guard(lock());
    driverSlot() = std::move(driver);
}

int ZsMessageBox::run(HWND, const std::string& text, const std::string& caption, UINT type) {
    std::function<int(const std::string&, const std::string&, UINT)> driver;
    {
        std::lock_guard<std::mutex> guard(lock());
        driver = driverSlot();
    }
    // Called with the lock released, so a driver may open another box or replace itself.
    if (driver) return driver(text, caption, type);
    // No one to answer: the text goes to the log so that it is not lost.
    ZpLog::postTrace("%s: %s\n", caption.c_str(), text.c_str());
    return IDCANCEL;
}
