// Resources of loaded modules, and bitmaps made from the PNG images among them.
#include <png.h>

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "ZsBitmap.h"
#include "ZsResources.h"
#include "ZsWin32.h"

namespace {

// Pointer values below 0x10000 are numbers, not addresses, and must not be read as text: 101
// becomes "#101". A caller passing the string "#101" therefore finds the same entry.
std::string resourceName(LPCSTR name) {
    const auto value = reinterpret_cast<uintptr_t>(name);
    if (value < 0x10000) return "#" + std::to_string(value);
    return name;
}

// An empty colours means 32-bit pixels; bitmapFrom() chooses the bitmap's depth by it.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;    // BGRA, or indices with colours
    std::vector<RGBQUAD> colours;
};

// Gives rows packed without padding, top row first. indexed is only a wish: an image without a
// colour map is still decoded to BGRA.
bool decodePng(const unsigned char* data, size_t size, bool indexed, Decoded& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return false;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    if (indexed && (image.format & PNG_FORMAT_FLAG_COLORMAP)) {
        // Set before the buffers are sized, because the size macros work from the format.
        image.format = PNG_FORMAT_BGR_COLORMAP;
        std::vector<uint8_t> map(PNG_IMAGE_COLORMAP_SIZE(image));
        out.pixels.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, map.data())) return false;
        out.colours.resize(image.colormap_entries);
        // The map has three bytes an entry in the order blue, green, red, so entry 2 is at bytes
        // 6, 7 and 8.
        for (size_t i = 0; i < out.colours.size(); ++i)
            out.colours[i] = RGBQUAD{map[3 * i], map[3 * i + 1], map[3 * i + 2], 0};
        return true;
    }
    image.format = PNG_FORMAT_BGRA;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

HBITMAP bitmapFrom(HINSTANCE instance, LPCSTR name, bool indexed) {
    HRSRC found = FindResourceA(static_cast<HMODULE>(instance), name, RT_BITMAP);
    if (!found) return nullptr;
    const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(static_cast<HMODULE>(instance), found)));
    Decoded decoded;
    if (!data || !decodePng(data, SizeofResource(static_cast<HMODULE>(instance), found), indexed, decoded)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const bool palette = !decoded.colours.empty();
    auto bitmap = ZsBitmap::create(decoded.width, decoded.height, palette ? 8 : 32, true, nullptr, decoded.colours);
    if (!bitmap) return nullptr;
    // The decoded rows are packed: a width of 5 takes 5 bytes with a palette and 20 without. Each
    // row is copied to where row(y) puts it, so the bitmap's own row spacing does not matter.
    const size_t rowBytes = static_cast<size_t>(decoded.width) * (palette ? 1 : 4);
    for (int y = 0; y < decoded.height; ++y)
        std::memcpy(bitmap->row(y), decoded.pixels.data() + rowBytes * static_cast<size_t>(y), rowBytes);
    return static_cast<HBITMAP>(ZsGdiObject::add(bitmap));
}

}  // namespace

// The handle returned is the address of the entry in the module's own table, so it is valid only
// while that table is. Names and types match without case, and the first match wins.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    auto table = module ? reinterpret_cast<ZsResourceTableProc>(GetProcAddress(module, "ZsResourceTable")) : nullptr;
    size_t count = 0;
    const ZsResourceEntry* entries = table ? table(&count) : nullptr;
    const std::string wantedName = resourceName(name);
    const std::string wantedType = resourceName(type);
    for (size_t i = 0; entries && i < count; ++i) {
        if (strcasecmp(entries[i].name, wantedName.c_str()) == 0 && strcasecmp(entries[i].type, wantedType.c_str()) == 0)
            return reinterpret_cast<HRSRC>(const_cast<ZsResourceEntry*>(&entries[i]));
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

// The handle is the data pointer itself, which LockResource() passes on; nothing is copied. A null
// resource stays null through both calls, which bitmapFrom() checks.
HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    if (!resource) return nullptr;
    return const_cast<unsigned char*>(reinterpret_cast<ZsResourceEntry*>(resource)->data);
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    return resource ? static_cast<DWORD>(reinterpret_cast<ZsResourceEntry*>(resource)->size) : 0;
}

LPVOID LockResource(HGLOBAL data) { return data; }

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) { return bitmapFrom(instance, name, false); }

// The requested width and height are ignored, so the bitmap has the image's own size.
// LR_CREATEDIBSECTION keeps a palette image at 8 bits; without it the result is 32-bit, as with
// LoadBitmapA().
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int, int, UINT flags) {
    if (type != IMAGE_BITMAP) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return bitmapFrom(instance, name, (flags & LR_CREATEDIBSECTION) != 0);
}
