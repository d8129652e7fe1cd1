#pragma once
// A device context: where drawing goes (a window's part of its top-level surface, a memory
// bitmap, or the screen, which only answers questions) and the objects and modes selected
// into it.
#include <memory>
#include <optional>

#include "ZsBitmap.h"
#include "ZsGdiObject.h"

class ZsDeviceContext : public ZsGdiObject {
public:
    static constexpr Kind kKind = Kind::DC;
    enum class Target { Window, Screen, Memory };

    // A new context with the default objects selected; its handle in handle().
    static std::shared_ptr<ZsDeviceContext> create(Target target, HWND window);
    ~ZsDeviceContext() override;

    HDC handle() const { return mHandle; }
    // Selects an object of its kind, answering the previous one of that kind (null when
    // the object cannot be selected here).
    void* select(void* handle, const std::shared_ptr<ZsGdiObject>& object);

    Target target;
    HWND window = nullptr;
    bool fromGetDC = false;
    std::optional<ZsRegion> paintClip;  // BeginPaint's update region, client coordinates
    std::optional<ZsRegion> clip;       // the selected clip region, client coordinates
    std::shared_ptr<ZsBitmap> bitmap;
    std::shared_ptr<ZsBrush> brush;
    std::shared_ptr<ZsPen> pen;
    std::shared_ptr<ZsFont> font;
    std::shared_ptr<ZsPaletteObject> palette;
    void* bitmapHandle = nullptr;
    void* brushHandle = nullptr;
    void* penHandle = nullptr;
    void* fontHandle = nullptr;
    void* paletteHandle = nullptr;
    POINT position{};
    int rop2 = R2_COPYPEN;
    int bkMode = OPAQUE;
    COLORREF bkColour = RGB(255, 255, 255);
    COLORREF textColour = RGB(0, 0, 0);

private:
    explicit ZsDeviceContext(Target target) : ZsGdiObject(kKind), target(target) {}
    HDC mHandle = nullptr;
};
