/*
 * Works out the DirectX level, the Windows platform and whether a DirectShow filter graph can be
 * made, by trying the system's own libraries. GetDXAndWin32Version asks one static probe object,
 * whose get() runs probe() on the first call and hands out the cached answer afterwards. probe()
 * reads the Windows version first, since that decides whether the helpers for DirectInput and
 * DirectDraw are needed at all.
 */
#include "ZmDXVersionProbe.h"

#include "ZcCom.h"
#include "ZsWin32.h"
#include "ZxDirectDraw.h"

namespace {

// The filter graph's class and interface identifiers.
constexpr CLSID kClsidFilterGraph{0xE436EBB3, 0x524F, 0x11CE,
                                  {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr IID kIidGraphBuilder{0x56A868A9, 0x0AD4, 0x11CE,
                               {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

// Tries to make the object instead of looking for a file or version. A thread on which
// CoInitialize fails, for instance because it already uses another threading model, gets 0.
unsigned long directShowPresent() {
    if (FAILED(CoInitialize(nullptr))) {
        return 0;
    }
    IUnknown* graph = nullptr;
    unsigned long present = 0;
    if (SUCCEEDED(CoCreateInstance(kClsidFilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                   kIidGraphBuilder, reinterpret_cast<void**>(&graph))) &&
        graph) {
        graph->Release();
        present = 1;
    }
    // Balances the successful CoInitialize above, and comes after Release because the graph must
    // not outlive COM on this thread.
    CoUninitialize();
    return present;
}

bool hasDirectInput() {
    HMODULE library = LoadLibraryA("DINPUT.DLL");
    if (!library) {
        return false;
    }
    bool found = GetProcAddress(library, "DirectInputCreateA") != nullptr;
    FreeLibrary(library);
    return found;
}

// The 95 family from DirectX 3 on: a primary surface that answers the DirectX 5 surface
// interface means DirectX 5; a DirectDraw that cannot make one means none usable.
unsigned long directDrawLevel() {
    // The answer that stands when DDRAW.DLL or its entry point is missing or DirectDrawCreate
    // fails; only the later steps change it, to 0 or 0x500.
    unsigned long version = 0x300;
    HMODULE library = LoadLibraryA("DDRAW.DLL");
    if (!library) {
        return version;
    }
    auto create =
        reinterpret_cast<ZxDirectDrawCreateEntry>(GetProcAddress(library, "DirectDrawCreate"));
    IDirectDraw* directDraw = nullptr;
    if (create && create(nullptr, &directDraw, nullptr) == DD_OK && directDraw) {
        IDirectDrawSurface* primary = nullptr;
        if (directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL) != DD_OK) {
            version = 0;
        } else {
            DDSURFACEDESC desc{};
            desc.dwSize = kZxSurfaceDescSize32;
            desc.dwFlags = DDSD_CAPS;
            desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
            if (directDraw->CreateSurface(&desc, &primary, nullptr) != DD_OK || !primary) {
                version = 0;
                primary = nullptr;
            } else {
                IDirectDrawSurface3* surface3 = nullptr;
                if (primary->QueryInterface(IID_IDirectDrawSurface3,
                                            reinterpret_cast<LPVOID*>(&surface3)) == DD_OK &&
                    surface3) {
                    surface3->Release();
                    version = 0x500;
                }
                primary->Release();
            }
        }
        directDraw->Release();
    }
    // Last, because the code behind the released interfaces lives in this library.
    FreeLibrary(library);
    return version;
}

}  // namespace

ZmDXVersionProbe::Answer ZmDXVersionProbe::get() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!probed_) {
        answer_ = probe();
        probed_ = true;
        ++probeCount_;
    }
    return answer_;
}

int ZmDXVersionProbe::probeCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return probeCount_;
}

ZmDXVersionProbe::Answer ZmDXVersionProbe::probe() {
    Answer answer;
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    // On failure all three values stay 0, which reads as an unsupported platform.
    if (!GetVersionExA(&version)) {
        return answer;
    }
    answer.directShow = directShowPresent();
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        answer.platform = 2;
        if (version.dwMajorVersion < 4) {
            answer.platform = 0;
            answer.dxVersion = 0;
        } else if (version.dwMajorVersion == 4) {
            // NT 4 is judged by DirectInput alone: 0x300 with DirectInputCreateA, 0x200 without
            // it.
            answer.dxVersion = hasDirectInput() ? 0x300 : 0x200;
        } else {
            answer.dxVersion = 0x501;
        }
        return answer;
    }
    answer.platform = 1;
    // On the 95 family the high word of the build number repeats the major and minor version, so
    // only the low word is compared.
    if ((version.dwBuildNumber & 0xFFFF) > 1353) {
        answer.dxVersion = 0x501;
        return answer;
    }
    answer.dxVersion = 0x100;
    // Without DirectInputCreateA the level stays 0x100 and DirectDraw is not tried.
    if (!hasDirectInput()) {
        return answer;
    }
    answer.dxVersion = directDrawLevel();
    return answer;
}

void GetDXAndWin32Version(unsigned long* dxVersion, unsigned long* platform,
                          unsigned long* directShow) {
    static ZmDXVersionProbe processProbe;
    ZmDXVersionProbe::Answer answer = processProbe.get();
    *dxVersion = answer.dxVersion;
    *platform = answer.platform;
    *directShow = answer.directShow;
}
