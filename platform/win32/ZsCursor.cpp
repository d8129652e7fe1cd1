// Cursor handles: the system's cursors are their numbers, the others point at their
// ZsCursor. Resource cursors are loaded once per module and number and kept, as shared
// cursors are; CreateCursor's go with DestroyCursor. SetCursor hands the cursor to the
// display.
#include "ZsCursor.h"

#include <png.h>

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "ZsDisplay.h"
#include "ZsWin32.h"

namespace {

constexpr uintptr_t kFirstSystem = 32512;
constexpr uintptr_t kLastSystem = 32651;

// Guards gCursors and gLoaded. It is not recursive, so keep, which expects it to be held, must not
// take it again.
std::mutex gLock;
std::map<HCURSOR, std::shared_ptr<ZsCursor>> gCursors;
std::map<std::pair<HMODULE, uintptr_t>, HCURSOR> gLoaded;
std::atomic<uint64_t> gSerial{0};
std::atomic<HCURSOR> gCurrent{nullptr};

// Stores the cursor under its own address, which becomes the handle. An address can come up again
// after DestroyCursor but a serial does not, so the serial is what tells two cursors apart.
HCURSOR keep(std::shared_ptr<ZsCursor> cursor) {
    cursor->serial = ++gSerial;
    auto handle = reinterpret_cast<HCURSOR>(cursor.get());
    gCursors[handle] = std::move(cursor);
    return handle;
}

}  // namespace

// The shared pointer keeps the picture alive for the caller even if DestroyCursor drops the map's
// own reference meanwhile.
std::shared_ptr<const ZsCursor> ZsCursor::of(HCURSOR cursor) {
    std::lock_guard<std::mutex> guard(gLock);
    auto it = gCursors.find(cursor);
    return it == gCursors.end() ? nullptr : it->second;
}

std::shared_ptr<ZsCursor> ZsCursor::fromResource(int id, const unsigned char* data, size_t size) {
    if (!data || size < 4) return nullptr;
    auto cursor = std::make_shared<ZsCursor>();
    cursor->id = id;
    // Low byte first, so the bytes 0x10 0x00 mean 16. The range is checked at the end, once the
    // picture's size is known.
    cursor->hotX = data[0] | data[1] << 8;
    cursor->hotY = data[2] | data[3] << 8;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data + 4, size - 4)) return nullptr;
    // Cursors are small; anything else is not one.
    if (image.width == 0 || image.height == 0 || image.width > 256 || image.height > 256) {
        // png_image_finish_read is not reached on this path, so what the begin call allocated has
        // to be freed here.
        png_image_free(&image);
        return nullptr;
    }
    image.format = PNG_FORMAT_BGRA;  // little-endian words of 0xAARRGGBB
    cursor->width = static_cast<int>(image.width);
    cursor->height = static_cast<int>(image.height);
    cursor->pixels.resize(static_cast<size_t>(cursor->width) * cursor->height);
    if (!png_image_finish_read(&image, nullptr, cursor->pixels.data(), 0, nullptr)) return nullptr;
    if (cursor->hotX >= cursor->width || cursor->hotY >= cursor->height) return nullptr;
    return cursor;
}

// Tries the system range first, then the module's numbered resources. A name given as a string, or
// a resource that does not decode, ends at the error below.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    const auto id = reinterpret_cast<uintptr_t>(name);
    if (!instance && id >= kFirstSystem && id <= kLastSystem) {
        auto handle = reinterpret_cast<HCURSOR>(id);
        std::lock_guard<std::mutex> guard(gLock);
        // Made on first use and without pixels, which is what isSystem() goes by.
        if (!gCursors.count(handle)) {
            auto cursor = std::make_shared<ZsCursor>();
            cursor->id = static_cast<int>(id);
            cursor->serial = ++gSerial;
            gCursors[handle] = std::move(cursor);
        }
        return handle;
    }
    auto module = static_cast<HMODULE>(instance);
    if (module && id < 0x10000) {
        {
            // The lock is let go before the resource is read, so two threads may decode the same
            // cursor. The second look below makes both answer the handle stored first.
            std::lock_guard<std::mutex> guard(gLock);
            auto it = gLoaded.find({module, id});
            if (it != gLoaded.end()) return it->second;
        }
        if (HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(1))) {
            const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
            if (auto cursor = ZsCursor::fromResource(static_cast<int>(id), data, SizeofResource(module, found))) {
                std::lock_guard<std::mutex> guard(gLock);
                auto it = gLoaded.find({module, id});
                if (it != gLoaded.end()) return it->second;  // another thread was first
                HCURSOR handle = keep(std::move(cursor));
                gLoaded[{module, id}] = handle;
                return handle;
            }
        }
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HCURSOR CreateCursor(HINSTANCE, int hotX, int hotY, int width, int height, const void* andPlane,
                     const void* xorPlane) {
    if (width <= 0 || height <= 0 || width > 256 || height > 256 || hotX < 0 || hotY < 0 || hotX >= width ||
        hotY >= height || !andPlane || !xorPlane) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto cursor = std::make_shared<ZsCursor>();
    cursor->width = width;
    cursor->height = height;
    cursor->hotX = hotX;
    cursor->hotY = hotY;
    cursor->pixels.resize(static_cast<size_t>(width) * height);
    // Rows of bits, first pixel in the high bit, each row a whole number of 16-bit words.
    const size_t stride = static_cast<size_t>((width + 15) / 16) * 2;
    const auto* andBits = static_cast<const uint8_t*>(andPlane);
    const auto* xorBits = static_cast<const uint8_t*>(xorPlane);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // For a width of 17 the stride is 32 / 16 * 2 = 4 bytes. Pixel x = 10 is then in byte
            // 1 of its row, under the bit 0x80 >> 2 = 0x20.
            const size_t at = y * stride + x / 8;
            const int bit = 0x80 >> (x % 8);
            const bool keepScreen = andBits[at] & bit;
            const bool white = xorBits[at] & bit;
            // Screen kept and not inverted: see-through; an inverting pixel shows as black.
            uint32_t& p = cursor->pixels[static_cast<size_t>(y) * width + x];
            // AND 1 with XOR 0 gives a clear pixel, AND 0 with XOR 1 opaque white, and the other
            // two pairs opaque black.
            p = keepScreen && !white ? 0 : (white && !keepScreen ? 0xffffffffu : 0xff000000u);
        }
    std::lock_guard<std::mutex> guard(gLock);
    return keep(std::move(cursor));
}

// A shared cursor is left in place and still answers TRUE; an unknown handle answers FALSE.
BOOL DestroyCursor(HCURSOR cursor) {
    std::lock_guard<std::mutex> guard(gLock);
    auto it = gCursors.find(cursor);
    // Shared cursors (system and resource ones) stay.
    if (it == gCursors.end() || it->second->id != 0) return it != gCursors.end();
    // A destroyed cursor must not stay current: a later one could get the same address, and
    // SetCursor would take it for unchanged and not tell the display.
    if (gCurrent.load() == cursor) gCurrent.store(nullptr);
    gCursors.erase(it);
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    // exchange reads the old cursor and sets the new one in a single step, so two threads cannot
    // both be given the same previous cursor.
    HCURSOR previous = gCurrent.exchange(cursor);
    if (previous != cursor) ZsDisplay::current().setCursor(cursor);
    return previous;
}

HCURSOR GetCursor() { return gCurrent.load(); }
