/*
 * Shows top-level windows on an X server and turns its events into input for the window code. One
 * thread owns the X connection and makes the Xlib calls; the public methods queue closures for it
 * or merge dirty rectangles, then wake it through a pipe. Its loop handles pending events, runs
 * the queued closures, copies dirty parts of each window's surface into an X image and sends them,
 * then sleeps in poll. A popup menu runs on that same thread, while its caller keeps dispatching
 * messages until a promise delivers the choice. open() must succeed before the other methods have
 * any effect.
 */
#include "ZsX11Display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "ZpLog.h"
#include "ZsCursor.h"
#include "ZsInputRouter.h"
#include "ZsMenuPicture.h"
#include "ZsSurface.h"
#include "ZsWindowTree.h"
#include "ZsWin32.h"
#include "ZsX11KeyMap.h"

// Xlib last: its macros would clash with names above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>

namespace {

// Set by the handler below and read after an XSync, which makes the server report errors for
// earlier requests first. makeImage clears it before an attach and tests it afterwards.
int gLastXError = 0;

// Xlib's default handler ends the process on a protocol error. This one notes the code and carries
// on, so a refused shared memory attach can be answered with a plain image.
int recordXError(Display*, XErrorEvent* event) {
    gLastXError = event->error_code;
    return 0;
}

}  // namespace

struct ZsX11Display::Impl {
    struct Win {
        HWND window = nullptr;
        ::Window xid = 0;
        // Shared with the window code, which draws into it. push takes the surface's own mutex
        // while it reads the size and pixels.
        std::shared_ptr<ZsSurface> surface;
        // Owned by this entry and released by dropImage. Null until the first push, which makes an
        // image of the surface's size.
        XImage* image = nullptr;
        // The shared image keeps a pointer to this struct, so the entry must not move or be copied
        // once such an image exists. Nodes of std::map keep their address, which makes that hold.
        XShmSegmentInfo shmInfo{};
        bool shmImage = false;
        // The size and position here are compared with configure events, so that a change the
        // program asked for is not reported back as one made by the user.
        int xWidth = 0;  // the size X last reported or was told
        int xHeight = 0;
        int xX = 0;  // the screen position X last reported or was told
        int xY = 0;
        // Framed by a window manager: its own configure events are relative to the frame.
        bool framed = false;
    };

    std::thread thread;
    // Guards commands, dirty and quit, the state that other threads share with the X thread. It is
    // not recursive.
    std::mutex mutex;
    std::deque<std::function<void()>> commands;
    // One bounding rectangle per window, in window coordinates, gathered until the X thread next
    // pushes.
    std::map<HWND, RECT> dirty;
    bool quit = false;
    int wakeRead = -1;
    int wakeWrite = -1;
    bool ready = false;
    // Written on the X thread before open() gets its answer, and not changed after that.
    ZsScreenMode native{};
    // Guards xids, a copy of the window ids for callers on other threads; windows itself belongs
    // to the X thread and has no lock.
    mutable std::mutex xidMutex;
    std::map<HWND, unsigned long> xids;

    // X thread only.
    Display* display = nullptr;
    int screen = 0;
    Visual* visual = nullptr;
    int depth = 0;
    Atom wmProtocols = 0;
    Atom wmDelete = 0;
    Atom netWmName = 0;
    Atom utf8String = 0;
    // Starts as the server's answer about the extension and turns false for good when a shared
    // image cannot be made or attached.
    bool shm = false;
    std::map<HWND, Win> windows;
    std::map<::Window, HWND> byX;
    // Keycodes now held. A press whose code is already in the set is an auto-repeat.
    std::set<unsigned> keysDown;
    // The modifier bit Num Lock sets in key events; 0 when no modifier holds it.
    unsigned numLockMask = 0;
    // X cursors made so far, by the serial of their cursor; the one shown on every window.
    std::map<uint64_t, ::Cursor> xCursors;
    ::Cursor shownCursor = None;

    // The tracked popup menu, while one is up.
    struct Menu {
        ::Window xid = 0;
        ZsMenuPicture picture;
        POINT at{};
        XImage* image = nullptr;
        int hover = -1;
        // Answered once per menu, with the item index or -1. trackMenu waits on its future.
        std::shared_ptr<std::promise<int>> chosen;
        DWORD thread = 0;  // the tracker's, woken when the menu ends
    };
    std::unique_ptr<Menu> menu;
    // Guards menuShown, which any thread may replace while the X thread is about to call it.
    std::mutex hookMutex;
    ZsX11Display::MenuShown menuShown;

    // Makes the X thread's poll return. The pipe does not block, so when it is full the byte is
    // dropped, which does no harm: unread bytes already there wake the thread just as well.
    void wake() {
        char c = 1;
        if (wakeWrite >= 0) [[maybe_unused]] ssize_t n = ::write(wakeWrite, &c, 1);
    }

    // Commands run on the X thread in the order they were posted. The wake comes after the push
    // and outside the lock, so the woken thread finds the command and need not wait for the mutex.
    void post(std::function<void()> command) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            commands.push_back(std::move(command));
        }
        wake();
    }

    // Runs on the X thread. On failure it fills why, leaves display null and returns false; on
    // success the screen data, atoms and Num Lock mask are ready for the loop.
    bool openDisplay(std::string& why) {
        // Read only for the error text; XOpenDisplay(nullptr) looks up DISPLAY by itself.
        const char* name = std::getenv("DISPLAY");
        display = XOpenDisplay(nullptr);
        if (!display) {
            why = std::string("X display '") + (name ? name : "") +
                  "' cannot be opened (no X server there, or access refused)";
            return false;
        }
        XSetErrorHandler(recordXError);
        screen = DefaultScreen(display);
        visual = DefaultVisual(display, screen);
        depth = DefaultDepth(display, screen);
        // toVisual builds pixels from the visual's colour masks, which is only possible with a
        // TrueColor visual. A palette display is turned down here.
        if (depth < 15 || visual->c_class != TrueColor) {
            why = "X display has no true-colour default visual";
            XCloseDisplay(display);
            display = nullptr;
            return false;
        }
        native = ZsScreenMode{DisplayWidth(display, screen), DisplayHeight(display, screen), 32};
        wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
        wmDelete = XInternAtom(display, "WM_DELETE_WINDOW", False);
        netWmName = XInternAtom(display, "_NET_WM_NAME", False);
        utf8String = XInternAtom(display, "UTF8_STRING", False);
        shm = XShmQueryExtension(display);
        Bool supported = False;
        // Without this a held key sends a release before each repeated press, and keysDown could
        // not tell a repeat from a new press.
        XkbSetDetectableAutoRepeat(display, True, &supported);
        numLockMask = findNumLockMask();
        return true;
    }

    // A window's title (UTF-8, as every window text) as window managers read it: itself in
    // _NET_WM_NAME, and in WM_NAME as Latin-1 where it can be, else as compound text.
    void name(Window xid, const std::string& title) {
        char* list[] = {const_cast<char*>(title.c_str())};
        XTextProperty text{};
        // A negative result is an error. Zero is a full conversion, and a positive one counts
        // characters that could not be converted, with the text still usable and owned by the
        // caller, hence the XFree.
        if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &text) >= Success) {
            XSetWMName(display, xid, &text);
            XFree(text.value);
        } else {
            // No conversion was possible, so WM_NAME gets the raw UTF-8 bytes, marked with the
            // UTF8_STRING type.
            XChangeProperty(display, xid, XA_WM_NAME, utf8String, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
        }
        XChangeProperty(display, xid, netWmName, utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    }

    // Finds which of the eight modifiers the server has bound Num Lock to, since that differs
    // between keyboards. If the key sits in row 4 of the map (Mod2), the mask is 1 << 4 = 16.
    // Without the key or a map it is 0, and handle() then treats Num Lock as off.
    unsigned findNumLockMask() {
        unsigned mask = 0;
        const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
        XModifierKeymap* map = XGetModifierMapping(display);
        if (!map) return 0;
        for (int modifier = 0; modifier < 8 && numLock != 0; ++modifier) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                if (map->modifiermap[modifier * map->max_keypermod + i] == numLock) mask = 1u << modifier;
            }
        }
        XFreeModifiermap(map);
        return mask;
    }

    // Frees the image and leaves the entry ready for a new one; calling it without an image does
    // nothing. A shared segment is detached on the server side first and unmapped here last, while
    // for a plain image XDestroyImage also frees the pixel buffer.
    void dropImage(Win& w) {
        if (!w.image) return;
        if (w.shmImage) {
            XShmDetach(display, &w.shmInfo);
            XDestroyImage(w.image);
            shmdt(w.shmInfo.shmaddr);
        } else {
            XDestroyImage(w.image);
        }
        w.image = nullptr;
        w.shmImage = false;
    }

    // An image the size of the surface; MIT-SHM when it attaches.
    bool makeImage(Win& w, int width, int height) {
        dropImage(w);
        if (width <= 0 || height <= 0) return false;
        if (shm) {
            w.image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &w.shmInfo,
                                      static_cast<unsigned>(width), static_cast<unsigned>(height));
            if (w.image) {
                w.shmInfo.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(w.image->bytes_per_line) * height,
                                         IPC_CREAT | 0600);
                void* address = w.shmInfo.shmid >= 0 ? shmat(w.shmInfo.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
                if (address != reinterpret_cast<void*>(-1)) {
                    w.shmInfo.shmaddr = w.image->data = static_cast<char*>(address);
                    w.shmInfo.readOnly = False;
                    gLastXError = 0;
                    XShmAttach(display, &w.shmInfo);
                    // The attach is only a queued request. Waiting for the server here brings any
                    // error back before gLastXError is read, and lets the server attach before the
                    // segment is marked for removal.
                    XSync(display, False);
                    // Marking it now does not take the memory away: the segment lives until the
                    // last process detaches, so it is not left behind if the program ends
                    // abruptly.
                    shmctl(w.shmInfo.shmid, IPC_RMID, nullptr);
                    if (gLastXError == 0) {
                        w.shmImage = true;
                        return true;
                    }
                    shmdt(address);
                } else if (w.shmInfo.shmid >= 0) {
                    shmctl(w.shmInfo.shmid, IPC_RMID, nullptr);
                }
                // The segment is already detached, or was never mapped, so the image must not keep
                // a pointer to it while it is destroyed.
                w.image->data = nullptr;
                XDestroyImage(w.image);
                w.image = nullptr;
            }
            shm = false;  // a remote server: plain images from now on
        }
        // Four bytes per pixel are enough for each depth accepted here, also where the image
        // itself packs pixels into two. On success the image owns the buffer; only the failure
        // path frees it directly.
        char* data = static_cast<char*>(std::calloc(static_cast<size_t>(width) * height, 4));
        if (!data) return false;
        w.image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, data,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (!w.image) {
            std::free(data);
            return false;
        }
        return true;
    }

    // Copies one rectangle from the surface to the window. The surface lock covers the size check
    // and the copy, so the owner can neither resize nor draw halfway through; it is released
    // before the X request is made.
    void push(Win& w, RECT r) {
        int width, height;
        {
            std::lock_guard<std::recursive_mutex> lock(w.surface->mutex());
            width = w.surface->width();
            height = w.surface->height();
            if (!w.image || w.image->width != width || w.image->height != height) {
                if (!makeImage(w, width, height)) return;
                // A fresh image has no earlier content to rely on, so the whole window is copied
                // instead of the asked part.
                r = RECT{0, 0, width, height};
            }
            // Callers' rectangles may reach past the surface, for instance after it shrank.
            // Clipping keeps the copy inside both buffers, which have the same size at this point.
            r = ZsRegion::intersect(r, RECT{0, 0, width, height});
            if (ZsRegion::isEmpty(r)) return;
            const uint32_t* pixels = w.surface->pixels();
            // When the image's layout equals the surface's 0xRRGGBB words, whole row parts are
            // copied. Otherwise each pixel goes through toVisual and XPutPixel, which is much
            // slower.
            bool direct = w.image->bits_per_pixel == 32 && w.image->byte_order == LSBFirst &&
                          visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
            for (int y = r.top; y < r.bottom; ++y) {
                const uint32_t* from = pixels + static_cast<size_t>(y) * width;
                if (direct) {
                    std::memcpy(w.image->data + static_cast<size_t>(y) * w.image->bytes_per_line + r.left * 4,
                                from + r.left, static_cast<size_t>(r.right - r.left) * 4);
                    continue;
                }
                for (int x = r.left; x < r.right; ++x) XPutPixel(w.image, x, y, toVisual(from[x]));
            }
        }
        GC gc = DefaultGC(display, screen);
        // The request carries no pixels, the server reads them from the shared segment later. No
        // completion event is asked for, so pushDirty waits with XSync instead.
        if (w.shmImage)
            XShmPutImage(display, w.xid, gc, w.image, r.left, r.top, r.left, r.top,
                         static_cast<unsigned>(r.right - r.left), static_cast<unsigned>(r.bottom - r.top), False);
        else
            XPutImage(display, w.xid, gc, w.image, r.left, r.top, r.left, r.top,
                      static_cast<unsigned>(r.right - r.left), static_cast<unsigned>(r.bottom - r.top));
    }

    // Scales each 8-bit channel to the width of the visual's mask, rounding to nearest, and shifts
    // it into place. With red mask 0xf800 the shift is 11 and max is 31, so red 128 gives (128 *
    // 31 + 127) / 255 = 16, placed as 0x8000.
    unsigned long toVisual(uint32_t rgb) const {
        auto channel = [](uint32_t value, unsigned long mask) -> unsigned long {
            if (!mask) return 0;
            int shift = __builtin_ctzl(mask);
            unsigned long max = mask >> shift;
            return ((value * max + 127) / 255) << shift;
        };
        return channel((rgb >> 16) & 0xff, visual->red_mask) | channel((rgb >> 8) & 0xff, visual->green_mask) |
               channel(rgb & 0xff, visual->blue_mask);
    }

    // Adds the window's position in the tree to an event's window coordinates: a window at (100,
    // 50) and an event at (7, 3) give (107, 53). If the window has left the tree, the point is
    // returned unchanged.
    POINT screenPoint(HWND window, int x, int y) {
        auto w = ZsWindowTree::get(window);
        if (!w) return POINT{x, y};
        std::lock_guard<std::recursive_mutex> lock(ZsWindowTree::mutex());
        return POINT{w->rect.left + x, w->rect.top + y};
    }

    // Routes one event. The menu is tested first because its X window is not in byX; events still
    // queued for a window destroyed meanwhile find no entry and are dropped. Pointer and key cases
    // fill a ZsRawInput for the router, the others act at once and return.
    void handle(XEvent& e) {
        if (menu && e.xany.window == menu->xid) {
            menuEvent(e);
            return;
        }
        auto it = byX.find(e.xany.window);
        if (it == byX.end()) return;
        HWND window = it->second;
        Win& w = windows[window];
        ZsRawInput in;
        switch (e.type) {
            case Expose: {
                RECT r{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height};
                std::lock_guard<std::mutex> lock(mutex);
                addDirty(window, r);
                return;
            }
            case ReparentNotify:
                // A window manager frames a window by giving it a new parent. Once that parent is
                // not the root, plain configure events hold positions inside the frame.
                w.framed = e.xreparent.parent != RootWindow(display, screen);
                return;
            case ConfigureNotify:
                // moveWindow stores its size before asking X for it, so the notice for the
                // program's own resize matches here and only other changes reach the router.
                if (e.xconfigure.width != w.xWidth || e.xconfigure.height != w.xHeight) {
                    w.xWidth = e.xconfigure.width;
                    w.xHeight = e.xconfigure.height;
                    ZsInputRouter::resizeByUser(window, w.xWidth, w.xHeight);
                }
                // Screen coordinates come unframed or from the window manager's own notice.
                if ((e.xconfigure.send_event || !w.framed) && (e.xconfigure.x != w.xX || e.xconfigure.y != w.xY)) {
                    w.xX = e.xconfigure.x;
                    w.xY = e.xconfigure.y;
                    ZsInputRouter::moveByUser(window, w.xX, w.xY);
                }
                return;
            case ClientMessage:
                if (e.xclient.message_type == wmProtocols && static_cast<Atom>(e.xclient.data.l[0]) == wmDelete)
                    ZsInputRouter::closeByUser(window);
                return;
            case MotionNotify:
                in.kind = ZsRawInput::Kind::Move;
                in.screen = screenPoint(window, e.xmotion.x, e.xmotion.y);
                break;
            case ButtonPress:
            case ButtonRelease: {
                unsigned b = e.xbutton.button;
                in.screen = screenPoint(window, e.xbutton.x, e.xbutton.y);
                if (b == Button4 || b == Button5) {
                    // X reports a wheel notch as a press and a release of button 4 or 5. Counting
                    // only the press gives one WHEEL_DELTA per notch.
                    if (e.type == ButtonRelease) return;
                    in.kind = ZsRawInput::Kind::Wheel;
                    in.wheel = b == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
                } else if (b >= Button1 && b <= Button3) {
                    in.kind = ZsRawInput::Kind::Button;
                    in.button = b == Button1 ? 0 : b == Button2 ? 1 : 2;
                    in.down = e.type == ButtonPress;
                } else {
                    return;
                }
                break;
            }
            case KeyPress:
            case KeyRelease: {
                const bool numLock = numLockMask != 0 && (e.xkey.state & numLockMask) != 0;
                const bool shift = (e.xkey.state & ShiftMask) != 0;
                int vk = ZsX11KeyMap::virtualKey(
                    ZsX11KeyMap::eventSymbol(XLookupKeysym(&e.xkey, 0), XLookupKeysym(&e.xkey, 1), numLock, shift));
                if (!vk) return;
                in.kind = ZsRawInput::Kind::Key;
                in.virtualKey = vk;
                in.down = e.type == KeyPress;
                in.screen = screenPoint(window, e.xkey.x, e.xkey.y);
                // With detectable auto-repeat a held key sends presses without releases.
                if (in.down)
                    in.repeat = !keysDown.insert(e.xkey.keycode).second;
                else
                    keysDown.erase(e.xkey.keycode);
                break;
            }
            default:
                return;
        }
        ZsInputRouter::deliver(in);
    }

    // The caller must hold mutex. Rectangles merge into their bounding box, so {0,0,10,10} and
    // {50,50,60,60} become {0,0,60,60}: more may be copied than was drawn, but never less.
    void addDirty(HWND window, const RECT& r) {
        auto it = dirty.find(window);
        if (it == dirty.end()) {
            dirty[window] = r;
            return;
        }
        RECT& d = it->second;
        d = RECT{std::min(d.left, r.left), std::min(d.top, r.top), std::max(d.right, r.right),
                 std::max(d.bottom, r.bottom)};
    }

    // Takes the whole map in one swap, so present() is not held up while pixels are copied.
    // Entries for windows already destroyed are skipped.
    void pushDirty() {
        std::map<HWND, RECT> toPush;
        {
            std::lock_guard<std::mutex> lock(mutex);
            toPush.swap(dirty);
        }
        for (auto& [window, rect] : toPush) {
            auto it = windows.find(window);
            if (it != windows.end()) push(it->second, rect);
        }
        // The server must be done reading shared images before they are refilled.
        if (!toPush.empty()) XSync(display, False);
    }

    // Makes the X window without mapping it; showWindow does that. The entry goes into windows,
    // byX and xids together, and destroy takes it out of the same three.
    void create(HWND window, const std::shared_ptr<ZsSurface>& surface, const RECT& screenRect,
                const std::string& title) {
        Win w;
        w.window = window;
        w.surface = surface;
        // X refuses windows without width or height, so an empty rectangle becomes one pixel.
        w.xWidth = std::max(1, static_cast<int>(screenRect.right - screenRect.left));
        w.xHeight = std::max(1, static_cast<int>(screenRect.bottom - screenRect.top));
        w.xX = screenRect.left;
        w.xY = screenRect.top;
        w.xid = XCreateSimpleWindow(display, RootWindow(display, screen), screenRect.left, screenRect.top,
                                    static_cast<unsigned>(w.xWidth), static_cast<unsigned>(w.xHeight), 0,
                                    BlackPixel(display, screen), BlackPixel(display, screen));
        // With no background the server does not paint exposed areas itself, which avoids a flash
        // before the surface's pixels arrive.
        XSetWindowBackgroundPixmap(display, w.xid, None);
        XSelectInput(display, w.xid,
                     ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                         ButtonReleaseMask | PointerMotionMask);
        // Asks the window manager for a close message instead of having it cut the connection.
        // handle() passes that message on as closeByUser.
        XSetWMProtocols(display, w.xid, &wmDelete, 1);
        XSizeHints hints{};
        // Marked as chosen by the user, so window managers tend to keep this position rather than
        // place the window themselves.
        hints.flags = USPosition | USSize;
        hints.x = screenRect.left;
        hints.y = screenRect.top;
        hints.width = w.xWidth;
        hints.height = w.xHeight;
        XSetWMNormalHints(display, w.xid, &hints);
        name(w.xid, title);
        if (shownCursor != None) XDefineCursor(display, w.xid, shownCursor);
        byX[w.xid] = window;
        {
            std::lock_guard<std::mutex> lock(xidMutex);
            xids[window] = w.xid;
        }
        // Copied while image is still null; the map's entry is the one that will own an image.
        windows[window] = w;
    }

    void destroy(HWND window) {
        auto it = windows.find(window);
        if (it == windows.end()) return;
        dropImage(it->second);
        XDestroyWindow(display, it->second.xid);
        byX.erase(it->second.xid);
        windows.erase(it);
        std::lock_guard<std::mutex> lock(xidMutex);
        xids.erase(window);
    }

    ::Cursor xCursorFor(const ZsCursor& cursor) {
        auto it = xCursors.find(cursor.serial);
        if (it != xCursors.end()) return it->second;
        ::Cursor made = None;
        if (cursor.isSystem()) {
            unsigned shape = XC_left_ptr;
            switch (cursor.id) {
                case 32513: shape = XC_xterm; break;
                case 32514: shape = XC_watch; break;
                case 32515: shape = XC_crosshair; break;
                case 32516: shape = XC_sb_up_arrow; break;
                case 32646: shape = XC_fleur; break;
                case 32648: shape = XC_X_cursor; break;
                case 32649: shape = XC_hand2; break;
                default: break;
            }
            made = XCreateFontCursor(display, shape);
        } else {
            // Two inks: opaque dark pixels are the foreground (black), other opaque ones the
            // background (white); bitmaps in X's own order, lowest bit first.
            const int w = cursor.width, h = cursor.height, stride = (w + 7) / 8;
            std::vector<char> ink(static_cast<size_t>(stride) * h, 0), mask(ink.size(), 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint32_t p = cursor.pixels[static_cast<size_t>(y) * w + x];
                    // An X cursor has no partial transparency, so alpha below 128 counts as clear
                    // and the pixel stays out of both bitmaps.
                    if ((p >> 24) < 128) continue;
                    // Weighted 3:6:1 for red, green and blue. Pure green gives 153 and becomes
                    // white, pure red gives 76 and becomes black.
                    const int luminance = (((p >> 16) & 0xff) * 3 + ((p >> 8) & 0xff) * 6 + (p & 0xff)) / 10;
                    const size_t at = static_cast<size_t>(y) * stride + x / 8;
                    // Pixel 10 of a row lands in byte 1, bit 2.
                    mask[at] = static_cast<char>(mask[at] | (1 << (x % 8)));
                    if (luminance < 128) ink[at] = static_cast<char>(ink[at] | (1 << (x % 8)));
                }
            const ::Window root = RootWindow(display, screen);
            Pixmap source = XCreateBitmapFromData(display, root, ink.data(), static_cast<unsigned>(w),
                                                  static_cast<unsigned>(h));
            Pixmap shape = XCreateBitmapFromData(display, root, mask.data(), static_cast<unsigned>(w),
                                                 static_cast<unsigned>(h));
            XColor black{}, white{};
            white.red = white.green = white.blue = 0xffff;
            black.flags = white.flags = DoRed | DoGreen | DoBlue;
            made = XCreatePixmapCursor(display, source, shape, &black, &white, static_cast<unsigned>(cursor.hotX),
                                       static_cast<unsigned>(cursor.hotY));
            // The cursor keeps its own copy, so the bitmaps can go as soon as it exists.
            XFreePixmap(display, source);
            XFreePixmap(display, shape);
        }
        xCursors[cursor.serial] = made;
        return made;
    }

    // Applies the cursor to each existing window and remembers it for those create makes later.
    // With no cursor the attribute is removed, and X shows the parent window's cursor.
    void showCursor(HCURSOR handle) {
        auto cursor = ZsCursor::of(handle);
        shownCursor = cursor ? xCursorFor(*cursor) : None;
        for (auto& [window, w] : windows) {
            if (shownCursor != None)
                XDefineCursor(display, w.xid, shownCursor);
            else
                XUndefineCursor(display, w.xid);
        }
    }

    // Runs on the X thread. It only creates and maps the menu window; drawing and grabbing wait
    // for MapNotify in menuEvent. If no image can be made, the tracker still gets its answer, -1,
    // or it would wait forever.
    void openMenu(const std::shared_ptr<ZsMenuPicture>& picture, POINT at, std::shared_ptr<std::promise<int>> chosen,
                  DWORD thread) {
        if (menu) endMenu(-1);  // one menu at a time
        auto m = std::make_unique<Menu>();
        m->picture = *picture;
        m->at = at;
        m->chosen = std::move(chosen);
        m->thread = thread;
        const int w = m->picture.width, h = m->picture.height;
        char* data = static_cast<char*>(std::calloc(static_cast<size_t>(w) * h, 4));
        m->image = data ? XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, data,
                                       static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0)
                        : nullptr;
        if (!m->image) {
            std::free(data);
            m->chosen->set_value(-1);
            PostThreadMessageA(m->thread, WM_NULL, 0, 0);
            return;
        }
        XSetWindowAttributes attributes{};
        // Keeps the window manager from framing, placing or focusing the menu. Keys therefore
        // reach it only through the keyboard grab.
        attributes.override_redirect = True;
        attributes.save_under = True;
        attributes.background_pixel = WhitePixel(display, screen);
        attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                                PointerMotionMask | KeyPressMask;
        m->xid = XCreateWindow(display, RootWindow(display, screen), at.x, at.y, static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWSaveUnder | CWBackPixel | CWEventMask, &attributes);
        // Stored before the window is mapped, so that handle() recognises the first events as the
        // menu's.
        menu = std::move(m);
        XMapRaised(display, menu->xid);
    }

    void drawMenu() {
        Menu& m = *menu;
        const ZsMenuPicture& p = m.picture;
        // Without a hovered item the rectangle is empty, so no pixel passes the test below and the
        // plain picture is drawn.
        const RECT lit = m.hover >= 0 ? p.items[static_cast<size_t>(m.hover)] : RECT{0, 0, 0, 0};
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const bool inLit = x >= lit.left && x < lit.right && y >= lit.top && y < lit.bottom;
                const size_t at = static_cast<size_t>(y) * p.width + x;
                XPutPixel(m.image, x, y, toVisual(inLit ? p.highlighted[at] : p.normal[at]));
            }
        XPutImage(display, m.xid, DefaultGC(display, screen), m.image, 0, 0, 0, 0, static_cast<unsigned>(p.width),
                  static_cast<unsigned>(p.height));
    }

    // Drives the menu from its events. endMenu destroys the Menu that m refers to, so each path
    // that calls it returns without touching m again.
    void menuEvent(XEvent& e) {
        Menu& m = *menu;
        const int count = static_cast<int>(m.picture.items.size());
        auto hoverAt = [&](int hover) {
            if (hover == m.hover) return;
            m.hover = hover;
            drawMenu();
        };
        switch (e.type) {
            case MapNotify: {
                const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
                // A grab fails on a window that is not yet viewable, which is why it waits for
                // MapNotify. If only the pointer grab succeeded, endMenu releases it again.
                const bool held = XGrabPointer(display, m.xid, False, mask, GrabModeAsync, GrabModeAsync, None, None,
                                               CurrentTime) == GrabSuccess &&
                                  XGrabKeyboard(display, m.xid, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                                      GrabSuccess;
                if (!held) {
                    // Another program holds the input: the menu could never be answered.
                    ZpLog::postTrace("X display: a popup menu cannot take the pointer and keyboard\n");
                    endMenu(-1);
                    return;
                }
                drawMenu();
                MenuShown shown;
                {
                    std::lock_guard<std::mutex> lock(hookMutex);
                    // Copied under the lock and called outside it, so the hook may itself call
                    // onMenuShown. It runs on the X thread and must not call createWindow or
                    // flush, which wait for this thread.
                    shown = menuShown;
                }
                if (shown) {
                    std::vector<RECT> items = m.picture.items;
                    for (RECT& r : items)
                        r = RECT{r.left + m.at.x, r.top + m.at.y, r.right + m.at.x, r.bottom + m.at.y};
                    shown(m.xid, items);
                }
                return;
            }
            case Expose:
                if (e.xexpose.count == 0) drawMenu();
                return;
            case MotionNotify:
                hoverAt(m.picture.itemAt(e.xmotion.x, e.xmotion.y));
                return;
            case ButtonPress:
                // The grab reports positions relative to the menu even outside it, so they can be
                // negative. A press outside dismisses the menu.
                if (e.xbutton.x < 0 || e.xbutton.y < 0 || e.xbutton.x >= m.picture.width ||
                    e.xbutton.y >= m.picture.height)
                    endMenu(-1);
                return;
            case ButtonRelease: {
                // A release over an item chooses it, also after a press that opened the menu.
                if (e.xbutton.button > Button3) return;
                const int item = m.picture.itemAt(e.xbutton.x, e.xbutton.y);
                if (item >= 0) endMenu(item);
                return;
            }
            case KeyPress: {
                const KeySym key = XLookupKeysym(&e.xkey, 0);
                if (key == XK_Escape) {
                    endMenu(-1);
                } else if (key == XK_Return || key == XK_KP_Enter) {
                    // With nothing hovered this passes -1, the same as dismissing the menu.
                    endMenu(m.hover);
                } else if (count > 0 && (key == XK_Down || key == XK_KP_Down)) {
                    // With three items, -1 goes to 0 and 2 wraps to 0; the upward step takes both
                    // -1 and 0 to 2.
                    hoverAt((m.hover + 1) % count);
                } else if (count > 0 && (key == XK_Up || key == XK_KP_Up)) {
                    hoverAt(m.hover <= 0 ? count - 1 : m.hover - 1);
                }
                return;
            }
            default:
                return;
        }
    }

    // Needs an open menu; callers that cannot be sure test menu first. Moving it out first leaves
    // menu null, so a new one can be opened, and the object is freed on return.
    void endMenu(int item) {
        std::unique_ptr<Menu> m = std::move(menu);
        XUngrabPointer(display, CurrentTime);
        XUngrabKeyboard(display, CurrentTime);
        XDestroyWindow(display, m->xid);
        XDestroyImage(m->image);
        XFlush(display);
        // The answer must be set before the message is posted. The tracker sleeps in GetMessageA
        // and tests the future when woken; the other way round it could find no answer and go back
        // to sleep.
        m->chosen->set_value(item);
        PostThreadMessageA(m->thread, WM_NULL, 0, 0);
    }

    // Body of the X thread. It reports through opened whether the display could be used, with a
    // non-empty text as the reason for failure, then loops until quit is set.
    void run(std::promise<std::string>& opened) {
        std::string why;
        if (!openDisplay(why)) {
            opened.set_value(why);
            return;
        }
        opened.set_value("");
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeRead, POLLIN, 0}};
        for (;;) {
            while (XPending(display)) {
                XEvent e;
                XNextEvent(display, &e);
                handle(e);
            }
            std::deque<std::function<void()>> work;
            bool stop;
            {
                std::lock_guard<std::mutex> lock(mutex);
                work.swap(commands);
                // Read under the same lock as the commands, so anything posted before the
                // destructor set quit still runs in this last round.
                stop = quit;
            }
            // mutex is free again here, which matters because the commands of showWindow,
            // moveWindow and flush lock it themselves.
            for (auto& command : work) command();
            pushDirty();
            XFlush(display);
            if (stop) break;
            // Xlib may have read events into its own queue during the calls above. The socket
            // would then show nothing to read, and poll would sleep with those events unhandled.
            if (XEventsQueued(display, QueuedAfterFlush) > 0) continue;
            if (poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents & POLLIN) {
                char buffer[64];
                // Empties the pipe, so many wakes cost one round. The read end does not block and
                // the loop stops once nothing is left.
                while (::read(wakeRead, buffer, sizeof buffer) > 0) {
                }
            }
        }
        // A tracker may still be waiting, so the menu is answered first. Windows, images and
        // cursors need the connection and go before it is closed.
        if (menu) endMenu(-1);
        while (!windows.empty()) destroy(windows.begin()->first);
        for (auto& [serial, cursor] : xCursors) XFreeCursor(display, cursor);
        xCursors.clear();
        XCloseDisplay(display);
        display = nullptr;
    }
};

ZsX11Display::ZsX11Display() : mImpl(std::make_unique<Impl>()) {}

// Never returns null. If the pipe or the display fails, the error is logged and the object stays
// not ready: its methods then return at once and nativeMode reports a 0 by 0 screen.
std::unique_ptr<ZsDisplay> ZsX11Display::open() {
    std::unique_ptr<ZsX11Display> d(new ZsX11Display());
    Impl& impl = *d->mImpl;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        ZpLog::postError(0xc0000050u, "X display cannot be used: no wake-up pipe");
        return d;
    }
    impl.wakeRead = fds[0];
    impl.wakeWrite = fds[1];
    std::promise<std::string> opened;
    std::future<std::string> result = opened.get_future();
    impl.thread = std::thread([&impl, &opened] { impl.run(opened); });
    // Waits until the X thread has opened the display or given up. The promise lives on this stack
    // frame, and the thread refers to it.
    std::string why = result.get();
    if (!why.empty()) {
        impl.thread.join();
        ZpLog::postError(0xc0000050u, "%s; top-level windows cannot be created", why.c_str());
        return d;
    }
    impl.ready = true;
    return d;
}

// Sets quit, wakes the thread and waits for it to finish its queue. The pipe is closed only after
// the join, since the thread polls and reads it until then.
ZsX11Display::~ZsX11Display() {
    if (mImpl->thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mImpl->mutex);
            mImpl->quit = true;
        }
        mImpl->wake();
        mImpl->thread.join();
    }
    if (mImpl->wakeRead >= 0) ::close(mImpl->wakeRead);
    if (mImpl->wakeWrite >= 0) ::close(mImpl->wakeWrite);
}

bool ZsX11Display::ready() const { return mImpl->ready; }

ZsScreenMode ZsX11Display::nativeMode() const { return mImpl->ready ? mImpl->native : ZsScreenMode{0, 0, 32}; }

void ZsX11Display::createWindow(HWND window, const std::shared_ptr<ZsSurface>& surface, const RECT& screen,
                                const std::string& title) {
    if (!mImpl->ready) return;
    // Made at once, so the X window exists when creation returns.
    std::promise<void> made;
    // The caller blocks until the X thread has run this, so it must not be that thread, nor hold a
    // lock the thread may need, such as the window tree's or a surface's.
    Impl* impl = mImpl.get();
    mImpl->post([impl, window, surface, screen, title, &made] {
        impl->create(window, surface, screen, title);
        made.set_value();
    });
    made.get_future().wait();
}

void ZsX11Display::destroyWindow(HWND window) {
    if (!mImpl->ready) return;
    Impl* impl = mImpl.get();
    mImpl->post([impl, window] { impl->destroy(window); });
}

// A shown window is marked dirty as a whole, since the server need not have kept its content while
// it was unmapped.
void ZsX11Display::showWindow(HWND window, bool shown) {
    if (!mImpl->ready) return;
    Impl* impl = mImpl.get();
    mImpl->post([impl, window, shown] {
        auto it = impl->windows.find(window);
        if (it == impl->windows.end()) return;
        if (shown) {
            XMapWindow(impl->display, it->second.xid);
            std::lock_guard<std::mutex> lock(impl->mutex);
            impl->addDirty(window, RECT{0, 0, it->second.xWidth, it->second.xHeight});
        } else {
            XUnmapWindow(impl->display, it->second.xid);
        }
    });
}

void ZsX11Display::moveWindow(HWND window, const RECT& screen) {
    if (!mImpl->ready) return;
    Impl* impl = mImpl.get();
    mImpl->post([impl, window, screen] {
        auto it = impl->windows.find(window);
        if (it == impl->windows.end()) return;
        Impl::Win& w = it->second;
        const int width = std::max(1, static_cast<int>(screen.right - screen.left));
        const int height = std::max(1, static_cast<int>(screen.bottom - screen.top));
        // Where X already has it (the user's own move or resize coming back) nothing is
        // asked: a framing window manager would place the frame there, not the window.
        const bool asIs = w.xX == screen.left && w.xY == screen.top && w.xWidth == width && w.xHeight == height;
        // Recorded before X answers, so the configure notice that follows matches and is not taken
        // for a move by the user.
        w.xWidth = width;
        w.xHeight = height;
        w.xX = screen.left;
        w.xY = screen.top;
        if (!asIs)
            XMoveResizeWindow(impl->display, w.xid, screen.left, screen.top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height));
        std::lock_guard<std::mutex> lock(impl->mutex);
        impl->addDirty(window, RECT{0, 0, w.xWidth, w.xHeight});
    });
}

void ZsX11Display::setTitle(HWND window, const std::string& title) {
    if (!mImpl->ready) return;
    Impl* impl = mImpl.get();
    mImpl->post([impl, window, title] {
        auto it = impl->windows.find(window);
        if (it != impl->windows.end()) impl->name(it->second.xid, title);
    });
}

// Returns without waiting. Calls that come faster than the X thread pushes merge into one
// rectangle and cost one copy.
void ZsX11Display::present(HWND window, const RECT& rect) {
    if (!mImpl->ready) return;
    {
        std::lock_guard<std::mutex> lock(mImpl->mutex);
        mImpl->addDirty(window, rect);
    }
    mImpl->wake();
}

// Returns once the server has processed everything presented so far. As with createWindow, the
// caller must not be the X thread or hold a surface lock, because pushDirty takes those.
void ZsX11Display::flush() {
    if (!mImpl->ready) return;
    std::promise<void> done;
    Impl* impl = mImpl.get();
    mImpl->post([impl, &done] {
        impl->pushDirty();
        XSync(impl->display, False);
        done.set_value();
    });
    done.get_future().wait();
}

void ZsX11Display::setCursor(HCURSOR cursor) {
    if (!mImpl->ready) return;
    Impl* impl = mImpl.get();
    mImpl->post([impl, cursor] { impl->showCursor(cursor); });
}

// Returns the chosen item's index, or -1 when the menu is dismissed, cannot be shown or has no
// items. The calling thread runs its own message loop meanwhile.
int ZsX11Display::trackMenu(const std::vector<ZsMenuItem>& items, int x, int y, unsigned flags) {
    if (!mImpl->ready || items.empty()) return -1;
    auto picture = std::make_shared<ZsMenuPicture>(ZsMenuPicture::draw(items, mImpl->native.width, mImpl->native.height));
    const POINT at = picture->place(x, y, flags, mImpl->native.width, mImpl->native.height);
    // A std::function must be copyable and a promise is not, so the command carries a shared
    // pointer to it.
    auto chosen = std::make_shared<std::promise<int>>();
    std::future<int> answer = chosen->get_future();
    Impl* impl = mImpl.get();
    const DWORD thread = GetCurrentThreadId();
    mImpl->post([impl, picture, at, chosen, thread] { impl->openMenu(picture, at, chosen, thread); });
    // Modal, as a tracked menu is: the caller's messages go on being dispatched meanwhile.
    MSG msg;
    while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
            // The quit message ends this inner loop but belongs to the caller's own loop, so it is
            // posted again. The menu is then closed through the queue, where openMenu has already
            // run, and get() below waits for its answer.
            PostQuitMessage(static_cast<int>(msg.wParam));
            mImpl->post([impl] {
                if (impl->menu) impl->endMenu(-1);
            });
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return answer.get();
}

void ZsX11Display::onMenuShown(MenuShown shown) {
    std::lock_guard<std::mutex> lock(mImpl->hookMutex);
    mImpl->menuShown = std::move(shown);
}

// Callable from any thread, and 0 for a window that has no X window. The popup menu's id is not in
// this map; it is passed to the onMenuShown hook instead.
unsigned long ZsX11Display::xWindow(HWND window) const {
    std::lock_guard<std::mutex> lock(mImpl->xidMutex);
    auto it = mImpl->xids.find(window);
    return it == mImpl->xids.end() ? 0 : it->second;
}
