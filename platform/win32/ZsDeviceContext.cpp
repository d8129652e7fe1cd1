/*
 * Keeps one selected object of each kind and counts, in the object's selections, the contexts that
 * hold it. create fills the slots with stock objects, adds a shared 1x1 bitmap for a memory
 * context, and then registers the context for its handle. select picks the slot by the object's
 * kind, and the destructor takes back the counts still held.
 */
#include "ZsDeviceContext.h"

#include "ZsWin32.h"

namespace {

// A memory context starts with a 1x1 bitmap that cannot be deleted.
void* defaultBitmap() {
    static void* handle = [] {
        auto bitmap = ZsBitmap::create(1, 1, 32, true, nullptr, {});
        bitmap->stock = true;
        return ZsGdiObject::add(bitmap);
    }();
    return handle;
}

// The old object's count goes down before the new one's goes up, so selecting the same object
// again leaves it unchanged. The cast is not checked: the caller must have matched object's kind
// to T, and handle must be that object's own.
template <class T>
void* swap(std::shared_ptr<T>& slot, void*& slotHandle, void* handle, const std::shared_ptr<ZsGdiObject>& object) {
    void* previous = slotHandle;
    if (slot) --slot->selections;
    slot = std::static_pointer_cast<T>(object);
    slotHandle = handle;
    if (slot) ++slot->selections;
    return previous;
}

}  // namespace

std::shared_ptr<ZsDeviceContext> ZsDeviceContext::create(Target target, HWND window) {
    std::shared_ptr<ZsDeviceContext> dc(new ZsDeviceContext(target));
    dc->window = window;
    for (int stock : {WHITE_BRUSH, BLACK_PEN, SYSTEM_FONT, DEFAULT_PALETTE}) {
        void* h = GetStockObject(stock);
        dc->select(h, ZsGdiObject::get(h));
    }
    if (target == Target::Memory) dc->select(defaultBitmap(), ZsGdiObject::get(defaultBitmap()));
    dc->mHandle = static_cast<HDC>(ZsGdiObject::add(dc));
    return dc;
}

ZsDeviceContext::~ZsDeviceContext() {
    for (ZsGdiObject* o : {static_cast<ZsGdiObject*>(bitmap.get()), static_cast<ZsGdiObject*>(brush.get()),
                           static_cast<ZsGdiObject*>(pen.get()), static_cast<ZsGdiObject*>(font.get()),
                           static_cast<ZsGdiObject*>(palette.get())})
        if (o) --o->selections;
}

void* ZsDeviceContext::select(void* handle, const std::shared_ptr<ZsGdiObject>& object) {
    if (!object) return nullptr;
    switch (object->kind) {
        case Kind::Brush:
            return swap(brush, brushHandle, handle, object);
        case Kind::Pen:
            return swap(pen, penHandle, handle, object);
        case Kind::Font:
            return swap(font, fontHandle, handle, object);
        case Kind::Palette:
            return swap(palette, paletteHandle, handle, object);
        // A refusal returns before anything is swapped, so the bitmap selected earlier stays.
        // Selecting the one already held here is allowed, although its count is above 0.
        case Kind::Bitmap:
            // A bitmap is in one context at a time; the shared default one is the exception.
            if (target != Target::Memory || (object->selections > 0 && object != bitmap && !object->stock))
                return nullptr;
            return swap(bitmap, bitmapHandle, handle, object);
        default:
            return nullptr;
    }
}
