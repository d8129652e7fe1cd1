// Popup menus. Tracking one asks the chooser when one is set (the test driver in headless
// runs), else the display; the chosen item reaches the owner window as WM_COMMAND.
#include <algorithm>
#include <mutex>
#include <set>

#include "ZsDisplay.h"
#include "ZsMenu.h"
#include "ZsWin32.h"
#include "ZsWindowTree.h"

namespace {

// Guards both gMenus and gChooser. It is not recursive, so the functions below release it before
// they call menuOf or run a chooser.
std::mutex gLock;
std::set<ZsMenu*> gMenus;
ZsMenu::Chooser gChooser;

// A menu handle is the ZsMenu pointer itself. The value is looked up in gMenus before anything
// reads through it, so null or a handle that is not registered gives nullptr.
ZsMenu* menuOf(HMENU menu) {
    std::lock_guard<std::mutex> guard(gLock);
    auto* found = reinterpret_cast<ZsMenu*>(menu);
    return gMenus.count(found) ? found : nullptr;
}

std::string narrow(LPCWSTR text) {
    if (!text) return {};
    // With a length of -1 the returned size includes the terminating zero, which the resize drops
    // again: "ab" gives size 3 and a string of length 2. Null text or a failed conversion gives an
    // empty string.
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

}  // namespace

void ZsMenu::setChooser(Chooser chooser) {
    std::lock_guard<std::mutex> guard(gLock);
    gChooser = std::move(chooser);
}

bool ZsMenu::hasChooser() {
    std::lock_guard<std::mutex> guard(gLock);
    return static_cast<bool>(gChooser);
}

int ZsMenu::choose(const std::vector<ZsMenuItem>& items) {
    Chooser chooser;
    {
        std::lock_guard<std::mutex> guard(gLock);
        chooser = gChooser;
    }
    // The chooser runs on a copy with gLock released, so it may itself call setChooser or the menu
    // calls without blocking on the lock.
    return chooser ? chooser(items) : -1;
}

HMENU CreatePopupMenu() {
    auto* menu = new ZsMenu;
    std::lock_guard<std::mutex> guard(gLock);
    gMenus.insert(menu);
    return reinterpret_cast<HMENU>(menu);
}

BOOL DestroyMenu(HMENU menu) {
    ZsMenu* found = menuOf(menu);
    if (!found) return FALSE;
    {
        std::lock_guard<std::mutex> guard(gLock);
        // The handle leaves the set before the menu is deleted, so a look-up after this point
        // fails instead of finding freed memory.
        gMenus.erase(found);
    }
    delete found;
    return TRUE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
    ZsMenu* found = menuOf(menu);
    if (!found) return FALSE;
    ZsMenuItem item;
    item.id = static_cast<UINT>(id);
    item.text = text ? text : "";
    item.checked = (flags & MF_CHECKED) != 0;
    item.columnBreak = (flags & (MF_MENUBARBREAK | MF_MENUBREAK)) != 0;
    found->items.push_back(std::move(item));
    return TRUE;
}

BOOL InsertMenuItemW(HMENU menu, UINT position, BOOL byPosition, const MENUITEMINFOW* info) {
    ZsMenu* found = menuOf(menu);
    // Items are placed by position; a request to place one by command id is refused.
    if (!found || !info || !byPosition) return FALSE;
    ZsMenuItem item;
    // Fields whose fMask bit is not set keep the defaults of ZsMenuItem, such as id 0 or
    // unchecked.
    if (info->fMask & MIIM_ID) item.id = info->wID;
    if (info->fMask & MIIM_TYPE) {
        item.text = narrow(info->dwTypeData);
        item.radio = (info->fType & MFT_RADIOCHECK) != 0;
        item.columnBreak = (info->fType & (MFT_MENUBARBREAK | MFT_MENUBREAK)) != 0;
    }
    if (info->fMask & MIIM_STATE) item.checked = (info->fState & MFS_CHECKED) != 0;
    // A position past the end appends: with 3 items, position 10 becomes 3.
    const size_t at = std::min<size_t>(position, found->items.size());
    found->items.insert(found->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return TRUE;
}

BOOL DrawMenuBar(HWND window) { return IsWindow(window); }

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS*) {
    ZsMenu* found = menuOf(menu);
    if (!found || !IsWindow(owner)) return FALSE;
    // A copy, so that the chosen index still refers to the list that was shown even if the menu
    // changes during tracking.
    const std::vector<ZsMenuItem> items = found->items;
    const int chosen =
        ZsMenu::hasChooser() ? ZsMenu::choose(items) : ZsDisplay::current().trackMenu(items, x, y, flags);
    if (chosen < 0 || chosen >= static_cast<int>(items.size())) return FALSE;
    const UINT id = items[static_cast<size_t>(chosen)].id;
    // Here the id itself is the result and no WM_COMMAND is posted, so an item with id 0 reads the
    // same as no choice.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
    PostMessageA(owner, WM_COMMAND, id, 0);
    return TRUE;
}
