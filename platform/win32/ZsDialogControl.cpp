/*
 * Gives dialogs their controls as windows of one class whose behaviour depends on a per-handle
 * State in a shared map. create() makes the window and then records its kind and group; proc()
 * answers list box messages from that state and turns mouse and character input into click(),
 * choose() and type(). Those three change the control first and notify the dialog last, so its
 * handler reads the new state. The map has its own plain mutex, separate from the window tree's
 * recursive one, and it is released before messages are sent or repaints requested.
 */
#include "ZsDialogControl.h"

#include <map>
#include <mutex>

#include "ZsDialogPainter.h"
#include "ZsDialogTypes.h"
#include "ZsWin32.h"
#include "ZsWindowTree.h"

namespace {

constexpr const char* kClassName = "ZsDialogControl";

struct State {
    ZsControlKind kind = ZsControlKind::Static;
    int group = 0;
    bool checked = false;
    std::vector<std::pair<std::string, LPARAM>> items;
    int selection = -1;
};

// Heap allocated and not freed, like the map below, so a control destroyed during static
// destruction still finds both.
std::mutex& stateLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::map<HWND, State>& states() {
    static auto* map = new std::map<HWND, State>;
    return *map;
}

// Runs f on the control's state under the lock, or returns otherwise for a handle without an
// entry. The mutex is not recursive, so f must not call another accessor or send a message that
// proc() answers through withState.
template <typename F>
auto withState(HWND control, F&& f, decltype(f(std::declval<State&>())) otherwise) {
    std::lock_guard<std::mutex> lock(stateLock());
    auto it = states().find(control);
    if (it == states().end()) return otherwise;
    return f(it->second);
}

void registerClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA c{};
        c.lpfnWndProc = &ZsDialogControl::proc;
        c.lpszClassName = kClassName;
        RegisterClassA(&c);
    });
}

bool usable(HWND control) {
    auto w = ZsWindowTree::get(control);
    if (!w) return false;
    std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
    return (w->style & WS_DISABLED) == 0 && ZsWindowTree::isVisible(*w);
}

// Packs the id into the low word and the code into the high one: id 5 with EN_CHANGE gives
// 0x03000005. SendMessageA returns after the dialog has handled it, so callers must hold no state
// lock here.
void notify(HWND control, WORD code) {
    HWND dialog = GetParent(control);
    auto id = static_cast<int>(GetWindowLongPtrA(control, GWLP_ID));
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

}  // namespace

HWND ZsDialogControl::create(HWND dialog, const ZsControlTemplate& control) {
    registerClass();
    HWND window = CreateWindowExA(0, kClassName, control.caption ? control.caption : "", WS_CHILD | WS_VISIBLE,
                                  control.x, control.y, control.width, control.height, dialog,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(control.id)), nullptr, nullptr);
    if (!window) return nullptr;
    // Locked only now because CreateWindowExA can call proc(), which takes the same mutex.
    // Messages that arrive during creation therefore find no state and see the kind as Static.
    std::lock_guard<std::mutex> lock(stateLock());
    State& s = states()[window];
    s.kind = control.kind;
    s.group = control.group;
    return window;
}

bool ZsDialogControl::isControl(HWND control) {
    return withState(control, [](State&) { return true; }, false);
}

// Unknown handles read as Static, a kind that click(), type() and choose() all refuse.
ZsControlKind ZsDialogControl::kind(HWND control) {
    return withState(control, [](State& s) { return s.kind; }, ZsControlKind::Static);
}

bool ZsDialogControl::checked(HWND control) {
    return withState(control, [](State& s) { return s.checked; }, false);
}

// Changes this one control without notifying the dialog or clearing its radio group; click() does
// both. A repaint is requested only when the value differs.
void ZsDialogControl::setChecked(HWND control, bool checked) {
    bool changed = withState(
        control,
        [checked](State& s) {
            bool was = s.checked;
            s.checked = checked;
            return was != checked;
        },
        false);
    if (changed) InvalidateRect(control, nullptr, TRUE);
}

int ZsDialogControl::group(HWND control) {
    return withState(control, [](State& s) { return s.group; }, 0);
}

std::vector<std::string> ZsDialogControl::items(HWND control) {
    return withState(
        control,
        [](State& s) {
            std::vector<std::string> texts;
            for (auto& item : s.items) texts.push_back(item.first);
            return texts;
        },
        std::vector<std::string>());
}

int ZsDialogControl::selection(HWND control) {
    return withState(control, [](State& s) { return s.selection; }, -1);
}

bool ZsDialogControl::click(HWND control) {
    if (!isControl(control) || !usable(control)) return false;
    switch (kind(control)) {
        case ZsControlKind::CheckBox: setChecked(control, !checked(control)); break;
        case ZsControlKind::AutoRadio: {
            int g = group(control);
            auto w = ZsWindowTree::get(control);
            auto parent = w ? w->parent.lock() : nullptr;
            // The handles are copied under the tree lock and used after it is released, so the
            // calls below do not run while the child list is being walked.
            std::vector<HWND> siblings;
            if (parent) {
                std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
                for (auto& child : parent->children) siblings.push_back(child->handle);
            }
            // With radios in groups 1, 1 and 2, clicking the first clears the second and leaves
            // the third alone.
            for (HWND sibling : siblings)
                if (sibling != control && kind(sibling) == ZsControlKind::AutoRadio && group(sibling) == g)
                    setChecked(sibling, false);
            setChecked(control, true);
            break;
        }
        // A push button keeps no state, so its click is just the notification.
        case ZsControlKind::PushButton: break;
        default: return false;
    }
    notify(control, BN_CLICKED);
    return true;
}

bool ZsDialogControl::type(HWND control, const std::string& text) {
    if (kind(control) != ZsControlKind::Edit || !usable(control)) return false;
    // The whole text is replaced, and EN_CHANGE follows even if the new text equals the old.
    SetWindowTextA(control, text.c_str());
    InvalidateRect(control, nullptr, TRUE);
    notify(control, EN_CHANGE);
    return true;
}

bool ZsDialogControl::choose(HWND control, int index) {
    if (kind(control) != ZsControlKind::ListBox || !usable(control)) return false;
    // Passed on, -1 would clear the selection in LB_SETCURSEL before LB_ERR came back.
    if (index < 0) return false;  // a user can only pick an item that is there
    if (SendMessageA(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0) == LB_ERR) return false;
    // LB_SETCURSEL by itself tells the dialog nothing, so a selection made by program code stays
    // silent and only this path reports it.
    notify(control, LBN_SELCHANGE);
    return true;
}

LRESULT ZsDialogControl::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case LB_ADDSTRING: {
            const char* text = reinterpret_cast<const char*>(lParam);
            LRESULT index = withState(
                window,
                [text](State& s) {
                    if (s.kind != ZsControlKind::ListBox) return LB_ERR;
                    // The text is copied, null becomes an empty item, and item data starts at 0.
                    // The answer is the new item's zero-based index.
                    s.items.emplace_back(text ? text : "", 0);
                    return static_cast<LRESULT>(s.items.size() - 1);
                },
                LB_ERR);
            InvalidateRect(window, nullptr, TRUE);
            return index;
        }
        case LB_RESETCONTENT:
            withState(
                window,
                [](State& s) {
                    s.items.clear();
                    s.selection = -1;
                    return true;
                },
                false);
            InvalidateRect(window, nullptr, TRUE);
            return 0;
        case LB_SETITEMDATA:
            return withState(
                window,
                [wParam, lParam](State& s) {
                    // wParam is unsigned, so an index of -1 turns into a huge value and fails this
                    // test too.
                    if (wParam >= s.items.size()) return LB_ERR;
                    s.items[wParam].second = lParam;
                    return LRESULT(0);
                },
                LB_ERR);
        case LB_GETITEMDATA:
            return withState(
                window, [wParam](State& s) { return wParam < s.items.size() ? s.items[wParam].second : LB_ERR; },
                LB_ERR);
        case LB_SETCURSEL: {
            LRESULT r = withState(
                window,
                [wParam](State& s) {
                    auto index = static_cast<int>(wParam);
                    if (index == -1) s.selection = -1;  // clears the selection and answers LB_ERR
                    // An index past the end leaves the selection as it was: with 3 items, 3
                    // answers LB_ERR.
                    if (index < 0 || static_cast<size_t>(index) >= s.items.size()) return LB_ERR;
                    s.selection = index;
                    return static_cast<LRESULT>(index);
                },
                LB_ERR);
            InvalidateRect(window, nullptr, TRUE);
            return r;
        }
        case LB_GETCURSEL:
            return withState(window, [](State& s) { return s.selection < 0 ? LB_ERR : LRESULT(s.selection); }, LB_ERR);
        case LB_GETCOUNT:
            return withState(window, [](State& s) { return static_cast<LRESULT>(s.items.size()); }, LB_ERR);
        case WM_LBUTTONUP:
            switch (kind(window)) {
                case ZsControlKind::ListBox: {
                    // Rows as the painter draws them.
                    int y = static_cast<SHORT>(HIWORD(lParam));
                    // With a top of 2 and rows of 15, y 2 to 16 is row 0 and y 17 is row 1. The
                    // test against kListTop is needed because division truncates toward zero: y 0
                    // would give -2 / 15 = 0 and pick the first row.
                    int row = y >= ZsDialogPainter::kListTop ? (y - ZsDialogPainter::kListTop) / ZsDialogPainter::kListRow : -1;
                    if (row >= 0 && row < static_cast<int>(items(window).size())) choose(window, row);
                    return 0;
                }
                case ZsControlKind::Edit:
                    if (usable(window)) SetFocus(window);
                    return 0;
                default: click(window); return 0;
            }
        case WM_CHAR: {
            if (kind(window) != ZsControlKind::Edit || !usable(window)) return 0;
            auto w = ZsWindowTree::get(window);
            if (!w) return 0;
            std::string text;
            {
                // Only the copy is made under the lock; the edit works on it and type() writes it
                // back.
                std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
                text = w->text;
            }
            if (wParam == '\b') {
                if (text.empty()) return 0;
                // One character back, however many bytes it takes.
                size_t end = text.size() - 1;
                while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
                // Cuts from the lead byte to the end: "a" plus a two-byte character is 3 bytes,
                // end moves from 2 to 1, and "a" remains.
                text.erase(end);
            } else if (wParam >= 0x20 && wParam < 0x7F) {
                // There is no caret position; printable ASCII goes at the end and other characters
                // are dropped.
                text += static_cast<char>(wParam);
            } else {
                return 0;
            }
            type(window, text);
            return 0;
        }
        // Reports the background as handled, leaving it to the painter during WM_PAINT.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            if (dc) {
                ZsDialogPainter::paintControl(window, dc);
                EndPaint(window, &ps);
            }
            return 0;
        }
        case WM_DESTROY: {
            std::lock_guard<std::mutex> lock(stateLock());
            // From here on the accessors give their fallback values for this handle.
            states().erase(window);
            return 0;
        }
        default: return DefWindowProcA(window, message, wParam, lParam);
    }
}
