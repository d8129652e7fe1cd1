/*
 * Answers the engine's questions about this back-end and makes its objects by type number. Array
 * and picker types are passed to the shared utility objects, while textures are made here. The
 * probe for DirectDraw loads the library itself, tries a primary surface and releases everything
 * it obtained, so it can run before any device exists.
 */
#include "KelD3DFactory.h"

#include <new>

#include "KelD3DTexture.h"
#include "KelObject.h"
#include "KelUtilityObjects.h"
#include "ZsWin32.h"
#include "ZxDirectDraw.h"

extern "C" {
// C linkage keeps the symbol name unmangled, so it can be looked up by its plain name.
KelD3DFactory StaticKelFactory;
}

namespace {

bool isArrayOrPicker(int typeId) {
    switch (static_cast<KelObjectType>(typeId)) {
        case KelObjectType::Coordinates:
        case KelObjectType::Normals:
        case KelObjectType::TexCoords:
        case KelObjectType::Colors:
        case KelObjectType::Picker: return true;
        default: return false;
    }
}

}  // namespace

// Null means an id outside 1 to 19, a type not made here, or no memory for a texture; callers must
// check.
KelObject* KelD3DFactory::create(int typeId) {
    if (typeId < 1 || typeId > 19) return nullptr;
    if (isArrayOrPicker(typeId)) return kelCreateUtilityObject(typeId);
    switch (static_cast<KelObjectType>(typeId)) {
        case KelObjectType::Texture: return new (std::nothrow) KelD3DTexture();
        default: return nullptr;
    }
}

bool KelD3DFactory::isSupported(int typeId) {
    switch (typeId) {
        case 1: case 2: case 3: case 5: case 6: case 7: case 9: case 11:
        case 12: case 13: case 14: case 15: case 16: case 18: case 19: return true;
        default: return false;
    }
}

// The high half must match exactly and the low half may be 0 or 1: 0x160000 and 0x160001 pass,
// 0x160002 and 0x170000 do not.
bool KelD3DFactory::isCompatible(uint32_t playerVersion) {
    return (playerVersion >> 16) == 0x0016 && (playerVersion & 0xFFFF) <= 1;
}

bool KelD3DFactory::isWorkable() {
    OSVERSIONINFOA version{};
    // GetVersionExA fails unless the structure's size is filled in first.
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version)) return false;
    // Windows NT 4 and older are refused.
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion <= 4) return false;

    // Loaded at run time, so a system without the library gets false here.
    HMODULE library = LoadLibraryA("DDRAW.DLL");
    if (!library) return false;
    auto create = reinterpret_cast<ZxDirectDrawCreateEntry>(GetProcAddress(library, "DirectDrawCreate"));
    bool workable = false;
    IDirectDraw* directDraw = nullptr;
    if (create && SUCCEEDED(create(nullptr, &directDraw, nullptr))) {
        IDirectDrawSurface* primary = nullptr;
        DDSURFACEDESC d{};
        d.dwSize = kZxSurfaceDescSize32;
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        // CreateSurface needs a cooperative level first; the normal level accepts a null window,
        // so none has to be made.
        if (SUCCEEDED(directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL)) &&
            SUCCEEDED(directDraw->CreateSurface(&d, &primary, nullptr))) {
            // Only DirectX 5 surfaces answer IDirectDrawSurface3.
            IDirectDrawSurface3* surface3 = nullptr;
            if (SUCCEEDED(primary->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<LPVOID*>(&surface3)))) {
                // The answer alone matters, so the reference the query added is given back at
                // once.
                surface3->Release();
                workable = true;
            }
            primary->Release();
        }
        directDraw->Release();
    }
    // Comes after the releases, because the interfaces' code lives in the library and calling them
    // once it is unloaded would crash.
    FreeLibrary(library);
    return workable;
}
