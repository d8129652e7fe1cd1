/*
 * Keeps GDI objects in one process-wide handle table behind a single mutex, with a cache of stock
 * handles beside it. Callers get opaque handles from add, turn them back into shared pointers with
 * get, and drop the table's reference with remove. Stock objects are built on first request and
 * then live in the same table, so lookups treat them like the rest.
 */
#include "ZsGdiObject.h"

#include "ZsFontFace.h"

#include <mutex>

#include "ZsDisplay.h"
#include "ZsHandleTable.h"
#include "ZsWin32.h"

namespace {

struct State {
    std::mutex mutex;
    ZsHandleTable<ZsGdiObject> table;
    void* stock[18] = {};
};

State& state() {
    // Allocated once and not destroyed, so handles still resolve while other statics are torn down
    // at exit.
    static State* s = new State();
    return *s;
}

// Builds a new object on each call; stockObject does the caching. An index without a case gives
// null.
std::shared_ptr<ZsGdiObject> makeStock(int index) {
    switch (index) {
        case WHITE_BRUSH:
            return std::make_shared<ZsBrush>(RGB(255, 255, 255), false);
        case LTGRAY_BRUSH:
            return std::make_shared<ZsBrush>(RGB(192, 192, 192), false);
        case GRAY_BRUSH:
            return std::make_shared<ZsBrush>(RGB(128, 128, 128), false);
        case DKGRAY_BRUSH:
            return std::make_shared<ZsBrush>(RGB(64, 64, 64), false);
        case BLACK_BRUSH:
            return std::make_shared<ZsBrush>(RGB(0, 0, 0), false);
        case NULL_BRUSH:
            return std::make_shared<ZsBrush>(0, true);
        case WHITE_PEN:
            return std::make_shared<ZsPen>(PS_SOLID, 0, RGB(255, 255, 255));
        case BLACK_PEN:
            return std::make_shared<ZsPen>(PS_SOLID, 0, RGB(0, 0, 0));
        case NULL_PEN:
            return std::make_shared<ZsPen>(PS_NULL, 0, 0);
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT: {
            LOGFONTA fixed{};
            fixed.lfPitchAndFamily = static_cast<BYTE>(FIXED_PITCH | FF_MODERN);
            return std::make_shared<ZsFont>(fixed);
        }
        case ANSI_VAR_FONT:
        case SYSTEM_FONT:
        case DEFAULT_GUI_FONT:
            return std::make_shared<ZsFont>(LOGFONTA{});
        case DEFAULT_PALETTE: {
            // The twenty static colours: the first and last ten of the system palette.
            const PALETTEENTRY* system = ZsDisplay::systemPalette();
            // Entries 0 to 9, then 246 to 255, so the pointer must cover 256 entries.
            std::vector<PALETTEENTRY> entries(system, system + 10);
            entries.insert(entries.end(), system + 246, system + 256);
            return std::make_shared<ZsPaletteObject>(entries);
        }
        default:
            return nullptr;
    }
}

}  // namespace

// The first object gets generation 1 and slot 1: (1 << 24) | 1 = 0x1000001.
void* ZsGdiObject::add(const std::shared_ptr<ZsGdiObject>& object) {
    std::lock_guard<std::mutex> lock(state().mutex);
    return reinterpret_cast<void*>(state().table.add(object));
}

std::shared_ptr<ZsGdiObject> ZsGdiObject::get(const void* handle) {
    std::shared_ptr<ZsGdiObject> object;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        object = state().table.get(reinterpret_cast<uintptr_t>(handle));
    }
    if (!object) SetLastErrorInvalidHandle();
    return object;
}

// Drops only the table's reference: a caller still holding the shared pointer keeps the object
// alive.
bool ZsGdiObject::remove(const void* handle) {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().table.remove(reinterpret_cast<uintptr_t>(handle)) != nullptr;
}

void* ZsGdiObject::stockObject(int index) {
    if (index < 0 || index >= 18) return nullptr;
    State& s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.stock[index]) return s.stock[index];
    }
    // Built outside the lock, so two threads may both get here; the second check below keeps the
    // first one's handle and discards the other object.
    std::shared_ptr<ZsGdiObject> object = makeStock(index);
    if (!object) return nullptr;
    object->stock = true;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.stock[index]) s.stock[index] = reinterpret_cast<void*>(s.table.add(object));
    return s.stock[index];
}

void ZsGdiObject::SetLastErrorInvalidHandle() { SetLastError(ERROR_INVALID_HANDLE); }

std::shared_ptr<ZsFontFace> ZsFont::face() {
    std::lock_guard<std::mutex> lock(mFaceLock);
    // mResolved, not a null mFace, marks the work as done, so a failed lookup is not repeated.
    if (!mResolved) {
        mFace = ZsFontFace::open(request);
        mResolved = true;
    }
    return mFace;
}
