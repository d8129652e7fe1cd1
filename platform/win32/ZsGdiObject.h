#pragma once
// GDI objects behind generation-checked handles: a handle kept after DeleteObject finds
// nothing. Brushes, pens, fonts, regions and palettes are plain records here; bitmaps and
// device contexts have their own classes.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "ZsRegion.h"
#include "ZsWin32Types.h"

class ZsFontFace;

class ZsGdiObject {
public:
    enum class Kind { Brush, Pen, Font, Region, Palette, Bitmap, DC };
    explicit ZsGdiObject(Kind kind) : kind(kind) {}
    virtual ~ZsGdiObject() = default;

    const Kind kind;
    bool stock = false;              // never deleted
    std::atomic<int> selections{0};  // device contexts it is selected into

    static void* add(const std::shared_ptr<ZsGdiObject>& object);
    // Null (last error ERROR_INVALID_HANDLE) for a stale handle or one of another kind.
    static std::shared_ptr<ZsGdiObject> get(const void* handle);
    template <class T>
    static std::shared_ptr<T> getAs(const void* handle) {
        auto object = get(handle);
        if (!object || object->kind != T::kKind) {
            SetLastErrorInvalidHandle();
            return nullptr;
        }
        return std::static_pointer_cast<T>(object);
    }
    static bool remove(const void* handle);
    static void* stockObject(int index);

private:
    static void SetLastErrorInvalidHandle();
};

class ZsBrush : public ZsGdiObject {
public:
    static constexpr Kind kKind = Kind::Brush;
    ZsBrush(COLORREF colour, bool hollow) : ZsGdiObject(kKind), colour(colour), hollow(hollow) {}
    COLORREF colour;
    bool hollow;
};

class ZsPen : public ZsGdiObject {
public:
    static constexpr Kind kKind = Kind::Pen;
    ZsPen(int style, int width, COLORREF colour) : ZsGdiObject(kKind), style(style), width(width), colour(colour) {}
    int style;
    int width;
    COLORREF colour;
};

// The request and the face it resolves to; stock fonts resolve at their first use.
class ZsFont : public ZsGdiObject {
public:
    static constexpr Kind kKind = Kind::Font;
    explicit ZsFont(const LOGFONTA& request) : ZsGdiObject(kKind), request(request) {}
    // Null when the request finds no face.
    std::shared_ptr<ZsFontFace> face();
    const LOGFONTA request;

private:
    std::mutex mFaceLock;
    bool mResolved = false;
    std::shared_ptr<ZsFontFace> mFace;
};

class ZsRegionObject : public ZsGdiObject {
public:
    static constexpr Kind kKind = Kind::Region;
    explicit ZsRegionObject(const ZsRegion& region) : ZsGdiObject(kKind), region(region) {}
    ZsRegion region;
};

class ZsPaletteObject : public ZsGdiObject {
public:
    static constexpr Kind kKind = Kind::Palette;
    explicit ZsPaletteObject(std::vector<PALETTEENTRY> entries) : ZsGdiObject(kKind), entries(std::move(entries)) {}
    std::vector<PALETTEENTRY> entries;
};
