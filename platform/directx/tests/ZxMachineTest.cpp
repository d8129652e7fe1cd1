// The configurable machine: the DirectX 5 probe on the machines it must refuse, the video
// memory budget, forced failures, surface loss and restore, objects outliving their
// DirectDraw object, exclusive mode and the call log.
#include <functional>

#include "ZsModules.h"
#include "ZxDirectDrawFixture.h"

namespace {

// The workability probe as the render back-end runs it: no window, DirectX 5 required.
bool isWorkable() {
    // The size field must be filled in before the call, because GetVersionExA uses it to tell
    // which structure it was given.
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version)) return false;
    // The platform has to be tested along with the number: the Windows 95 family also reports
    // major version 4 and must pass.
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion <= 4) return false;
    // Loading the library at run time turns a missing DirectDraw into a plain false. From here on,
    // each way out has to free it.
    HMODULE library = LoadLibraryA("DDRAW.DLL");
    if (!library) return false;
    auto create = reinterpret_cast<ZxDirectDrawCreateEntry>(GetProcAddress(library, "DirectDrawCreate"));
    if (!create) {
        FreeLibrary(library);
        return false;
    }
    IDirectDraw* dd = nullptr;
    if (create(nullptr, &dd, nullptr) != DD_OK) {
        FreeLibrary(library);
        return false;
    }
    bool ok = false;
    if (dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL) == DD_OK) {
        DDSURFACEDESC desc{};
        desc.dwSize = kZxSurfaceDescSize32;
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        IDirectDrawSurface* primary = nullptr;
        if (dd->CreateSurface(&desc, &primary, nullptr) == DD_OK) {
            // IDirectDrawSurface3 arrived with DirectX 5, so being able to get it from a surface
            // is the version test. It is released at once, as only the answer matters.
            IDirectDrawSurface3* surface3 = nullptr;
            if (primary->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<LPVOID*>(&surface3)) == DD_OK) {
                surface3->Release();
                ok = true;
            }
            primary->Release();
        }
    }
    // The object goes before the library, whose code its Release runs.
    dd->Release();
    FreeLibrary(library);
    return ok;
}

class ZxMachineTest : public ZxDirectDrawFixture {};

TEST_F(ZxMachineTest, WorkabilityProbeNeedsDirectX5OnANewEnoughSystem) {
    // Each row changes one thing about the default machine and states whether the probe should
    // accept the result.
    const struct {
        const char* name;
        std::function<void()> configure;
        bool workable;
    } machines[] = {
        {"default machine", [] {}, true},
        {"library absent", [] { ZxMachine::setModuleAbsent(true); }, false},
        {"DirectX 3", [] { ZxMachine::setDirectX3(true); }, false},
        {"NT 4", [] { ZsVersion::set(4, 0, 1381, VER_PLATFORM_WIN32_NT); }, false},
        {"Windows 95 family", [] { ZsVersion::set(4, 10, 1998, VER_PLATFORM_WIN32_WINDOWS); }, true},
    };
    for (const auto& m : machines) {
        SCOPED_TRACE(m.name);
        // Both resets come before configure, so a setting from one row cannot carry over into the
        // next.
        ZxMachine::reset();
        ZsVersion::reset();
        m.configure();
        EXPECT_EQ(isWorkable(), m.workable);
        // Checked for refusals as well as successes, because the probe has to release what it made
        // on each path.
        EXPECT_EQ(ZxMachine::liveObjects(), 0);
    }
}

TEST_F(ZxMachineTest, VideoMemoryBudget) {
    IDirectDraw* dd = makeDirectDraw();
    IDirectDraw2* dd2 = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw2, reinterpret_cast<LPVOID*>(&dd2)), DD_OK);
    constexpr DWORD kSurface = 64 * 4 * 64;  // 64x64 X888
    // The budget is 3 * 16384 = 49152 bytes, set before any surface exists, so the three video
    // surfaces below use it up exactly.
    ZxMachine::setVideoMemory(3 * kSurface);
    DDPIXELFORMAT x888 = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
    DDSCAPS video{DDSCAPS_VIDEOMEMORY};
    DWORD total = 0, free = 0;

    IDirectDrawSurface* a = makeSurface(dd, 64, 64, DDSCAPS_VIDEOMEMORY, &x888);
    IDirectDrawSurface* b = makeSurface(dd, 64, 64, DDSCAPS_VIDEOMEMORY | DDSCAPS_OFFSCREENPLAIN, &x888);
    // A texture that allocates on load counts from its creation.
    IDirectDrawSurface* c =
        makeSurface(dd, 64, 64, DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD, &x888);
    ASSERT_EQ(dd2->GetAvailableVidMem(&video, &total, &free), DD_OK);
    EXPECT_EQ(total, 3 * kSurface);
    EXPECT_EQ(free, 0u);
    // The budget is spent, so one more surface must be refused and the pointer must stay null.
    EXPECT_EQ(makeSurface(dd, 64, 64, DDSCAPS_VIDEOMEMORY, &x888, DDERR_OUTOFVIDEOMEMORY), nullptr);
    // System memory is not counted; without a memory flag it goes where it fits.
    IDirectDrawSurface* system = makeSurface(dd, 64, 64, DDSCAPS_SYSTEMMEMORY, &x888);
    IDirectDrawSurface* anywhere = makeSurface(dd, 64, 64, DDSCAPS_OFFSCREENPLAIN, &x888);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    // The request named no memory type, so the surface is asked where it ended up.
    ASSERT_EQ(anywhere->GetSurfaceDesc(&d), DD_OK);
    EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);

    // Releasing one surface gives back its 16384 bytes at once, and GetAvailableVidMem and GetCaps
    // must agree on the figure.
    b->Release();
    ASSERT_EQ(dd2->GetAvailableVidMem(&video, &total, &free), DD_OK);
    EXPECT_EQ(free, kSurface);
    DDCAPS hardware{};
    hardware.dwSize = sizeof hardware;
    ASSERT_EQ(dd->GetCaps(&hardware, nullptr), DD_OK);
    EXPECT_EQ(hardware.dwVidMemFree, kSurface);
    // The freed space has to be usable again, not merely reported.
    IDirectDrawSurface* again = makeSurface(dd, 64, 64, DDSCAPS_VIDEOMEMORY, &x888);
    EXPECT_NE(again, nullptr);
    for (IDirectDrawSurface* s : {a, c, system, anywhere, again}) s->Release();
    // With the surfaces gone the whole budget is free again, so the two in system memory took
    // nothing from it.
    EXPECT_EQ(ZxMachine::videoMemoryFree(), 3 * kSurface);
    dd2->Release();
    dd->Release();
}

TEST_F(ZxMachineTest, ForcedFailuresFireOnTheirCallAndStopAfterTheirCount) {
    DDPIXELFORMAT x888 = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
    IDirectDraw* dd = makeDirectDraw();
    IDirectDrawSurface* video = makeSurface(dd, 8, 8, DDSCAPS_VIDEOMEMORY, &x888);
    IDirectDrawSurface* system = makeSurface(dd, 8, 8, DDSCAPS_SYSTEMMEMORY, &x888);
    // Releases what it creates, so repeated calls do not use up video memory and the only failures
    // are the forced ones.
    auto created = [&](DWORD caps) {
        DDSURFACEDESC d = describe(8, 8, caps, &x888);
        IDirectDrawSurface* s = nullptr;
        HRESULT r = dd->CreateSurface(&d, &s, nullptr);
        if (s) s->Release();
        return r;
    };
    // Unlocks only after a successful lock; otherwise the next round would find the surface still
    // locked.
    auto locked = [](IDirectDrawSurface* s) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        HRESULT r = s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
        if (r == DD_OK) s->Unlock(nullptr);
        return r;
    };
    // Each failure gives the call's name, a surface capability to match (0 where none is asked
    // for), the calls to let through first, the calls to fail and the code to answer. The
    // CreateSurface and Lock rows use the same call on system memory as their unaffected one,
    // which checks the capability match.
    const struct {
        ZxForcedFailure failure;
        std::function<HRESULT()> call;
        std::function<HRESULT()> unaffected;  // a call the failure must not reach
    } cases[] = {
        {{"CreateSurface", DDSCAPS_VIDEOMEMORY, 1, 2, DDERR_OUTOFVIDEOMEMORY},
         [&] { return created(DDSCAPS_VIDEOMEMORY); }, [&] { return created(DDSCAPS_SYSTEMMEMORY); }},
        {{"Lock", DDSCAPS_VIDEOMEMORY, 0, 1, DDERR_SURFACELOST}, [&] { return locked(video); },
         [&] { return locked(system); }},
        {{"Blt", 0, 2, 1, DDERR_GENERIC}, [&] { return video->Blt(nullptr, system, nullptr, DDBLT_WAIT, nullptr); },
         [&] { return dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr); }},
        {{"SetCooperativeLevel", 0, 0, 3, DDERR_EXCLUSIVEMODEALREADYSET},
         [&] { return dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL); }, [&] { return video->IsLost(); }},
        {{"Restore", 0, 0, 1, DDERR_WRONGMODE}, [&] { return video->Restore(); },
         [&] { return system->IsLost(); }},
        {{"GetCaps", 0, 1, 1, DDERR_GENERIC},
         [&] {
             DDCAPS caps{};
             caps.dwSize = sizeof caps;
             return dd->GetCaps(&caps, nullptr);
         },
         [&] { return video->Restore(); }},
        {{"DirectDrawCreate", 0, 0, 1, DDERR_NODIRECTDRAWHW},
         [] {
             IDirectDraw* other = nullptr;
             HRESULT r = DirectDrawCreate(nullptr, &other, nullptr);
             // The calls that are not forced to fail do create an object, which must not stay
             // alive.
             if (other) other->Release();
             return r;
         },
         [&] { return dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL); }},
        {{"QueryInterface", 0, 0, 1, E_NOINTERFACE},
         [&] {
             IDirectDrawSurface3* s3 = nullptr;
             HRESULT r = video->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<LPVOID*>(&s3));
             if (s3) s3->Release();
             return r;
         },
         [&] { return locked(video); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure.call);
        // Each failure is used up within its own loop. Later rows need that: the GetCaps row calls
        // Restore, which the row before it made fail.
        ZxMachine::forceFailure(c.failure);
        // Two calls beyond the failing ones show that it stops. With after 1 and times 2 there are
        // five calls: 0 succeeds, 1 and 2 fail, 3 and 4 succeed.
        for (int i = 0; i < c.failure.after + c.failure.times + 2; ++i) {
            bool fails = i >= c.failure.after && i < c.failure.after + c.failure.times;
            EXPECT_EQ(c.call(), fails ? c.failure.result : DD_OK) << "call " << i;
            // Run in each round, including those where the failure is active.
            EXPECT_EQ(c.unaffected(), DD_OK);
        }
    }
    // The log names the object, the call and what it answered.
    std::vector<ZxLoggedCall> log = ZxMachine::callLog();
    // The first Restore in the log is the failing one, since no earlier row calls it and its
    // failure lets no call through first.
    auto it = std::find_if(log.begin(), log.end(), [](const ZxLoggedCall& c) { return c.call == "Restore"; });
    ASSERT_NE(it, log.end());
    // This is video, the second object made here after dd, so creating something before it would
    // change the number.
    EXPECT_EQ(it->object, "Surface#2");
    EXPECT_EQ(it->result, DDERR_WRONGMODE);
    system->Release();
    video->Release();
    dd->Release();
}

TEST_F(ZxMachineTest, LostSurfacesRefuseUntilRestoredZeroFilled) {
    IDirectDraw* dd = makeDirectDraw();
    DDPIXELFORMAT x888 = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
    IDirectDrawSurface* primary = makePrimary(dd);
    IDirectDrawSurface* video = makeSurface(dd, 8, 8, DDSCAPS_VIDEOMEMORY, &x888);
    IDirectDrawSurface* system = makeSurface(dd, 8, 8, DDSCAPS_SYSTEMMEMORY, &x888);
    // Two different colours let the checks below tell kept contents from cleared ones.
    fill(video, [](int, int) { return 0x123456u; });
    fill(system, [](int, int) { return 0x654321u; });

    // Without an argument, only the primary and video memory surfaces are lost.
    ZxMachine::loseSurfaces();
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(video->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(system->IsLost(), DD_OK);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    EXPECT_EQ(video->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    // A blit is refused when either side is lost: the next three lines try video as destination,
    // video as source, and the primary as destination.
    EXPECT_EQ(video->Blt(nullptr, system, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(system->Blt(nullptr, video, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(primary->Blt(nullptr, system, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(video->GetSurfaceDesc(&d), DD_OK) << "a lost surface still describes itself";

    for (IDirectDrawSurface* s : {primary, video}) EXPECT_EQ(s->Restore(), DD_OK);
    EXPECT_EQ(video->IsLost(), DD_OK);
    // Restore gives back the memory but not the contents, so the 0x123456 written earlier is gone
    // while the system surface keeps its colour.
    EXPECT_EQ(pixelAt(video, 3, 3), 0u);
    EXPECT_EQ(pixelAt(system, 3, 3), 0x654321u);

    // With true, system memory surfaces are lost too. Primary and video are then released without
    // being restored.
    ZxMachine::loseSurfaces(true);
    EXPECT_EQ(system->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(system->Restore(), DD_OK);
    EXPECT_EQ(pixelAt(system, 3, 3), 0u);
    for (IDirectDrawSurface* s : {primary, video, system}) s->Release();
    dd->Release();
}

TEST_F(ZxMachineTest, ObjectsOutlivingTheirDirectDrawObjectAreSafeAndLost) {
    IDirectDraw* dd = makeDirectDraw();
    DDPIXELFORMAT x888 = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
    IDirectDrawSurface* surface = makeSurface(dd, 8, 8, DDSCAPS_SYSTEMMEMORY | DDSCAPS_3DDEVICE, &x888);
    DDSURFACEDESC zd{};
    zd.dwSize = sizeof zd;
    zd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
    zd.dwWidth = zd.dwHeight = 8;
    zd.dwZBufferBitDepth = 16;
    zd.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface* z = nullptr;
    ASSERT_EQ(dd->CreateSurface(&zd, &z, nullptr), DD_OK);
    ASSERT_EQ(surface->AddAttachedSurface(z), DD_OK);
    // Attaching the same z-buffer twice is refused, and so is attaching in the other direction,
    // with the z-buffer as the holder.
    EXPECT_EQ(surface->AddAttachedSurface(z), DDERR_SURFACEALREADYATTACHED);
    EXPECT_EQ(z->AddAttachedSurface(surface), DDERR_CANNOTATTACHSURFACE);
    z->Release();  // the attachment keeps it
    PALETTEENTRY entries[256] = {};
    IDirectDrawPalette* palette = nullptr;
    ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT, entries, &palette, nullptr), DD_OK);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    // The five are dd, the surface, its z-buffer, the palette and the clipper.
    EXPECT_EQ(ZxMachine::liveObjects(), 5);

    dd->Release();
    // Only dd has gone: the objects made from it do not keep it alive, nor does its release
    // destroy them.
    EXPECT_EQ(ZxMachine::liveObjects(), 4);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    // The surface is in system memory, yet it counts as lost once its DirectDraw object is gone.
    // Unlike an ordinary loss, Restore cannot undo this and even GetSurfaceDesc is refused.
    EXPECT_EQ(surface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(surface->Blt(nullptr, surface, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(surface->Restore(), DDERR_SURFACELOST);
    EXPECT_EQ(surface->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(surface->GetSurfaceDesc(&d), DDERR_SURFACELOST);
    EXPECT_EQ(surface->DeleteAttachedSurface(0, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(palette->SetEntries(0, 0, 1, entries), DDERR_SURFACELOST);
    HWND window = nullptr;
    EXPECT_EQ(clipper->GetHWnd(&window), DDERR_SURFACELOST);
    // This also frees the attached z-buffer, so three releases end four objects; the fixture's
    // TearDown checks that none is left.
    surface->Release();
    palette->Release();
    clipper->Release();
}

TEST_F(ZxMachineTest, CooperativeLevelsAndCaps) {
    HWND top = topLevel(0, 0, 200, 100);
    HWND inner = child(top, 0, 0, 50, 50);
    IDirectDraw* first = nullptr;
    IDirectDraw* second = nullptr;
    // Created directly, because makeDirectDraw would set the normal level and the first check
    // needs an object without one.
    ASSERT_EQ(DirectDrawCreate(nullptr, &first, nullptr), DD_OK);
    ASSERT_EQ(DirectDrawCreate(nullptr, &second, nullptr), DD_OK);
    DDSURFACEDESC d = describe(4, 4, DDSCAPS_SYSTEMMEMORY, nullptr);
    IDirectDrawSurface* s = nullptr;
    EXPECT_EQ(first->CreateSurface(&d, &s, nullptr), DDERR_NOCOOPERATIVELEVELSET);
    constexpr DWORD kFull = DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN;
    // Full-screen exclusive mode needs a top-level window. The four refusals are a child window,
    // no window, exclusive without full screen, and exclusive combined with normal.
    EXPECT_EQ(first->SetCooperativeLevel(inner, kFull), DDERR_INVALIDPARAMS);
    EXPECT_EQ(first->SetCooperativeLevel(nullptr, kFull), DDERR_INVALIDPARAMS);
    EXPECT_EQ(first->SetCooperativeLevel(top, DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
    EXPECT_EQ(first->SetCooperativeLevel(top, DDSCL_NORMAL | DDSCL_EXCLUSIVE), DDERR_INVALIDPARAMS);
    ASSERT_EQ(first->SetCooperativeLevel(top, kFull), DD_OK);
    // One object at a time can hold exclusive mode, though the other may still take the normal
    // level on the same window.
    EXPECT_EQ(second->SetCooperativeLevel(top, kFull), DDERR_EXCLUSIVEMODEALREADYSET);
    EXPECT_EQ(second->SetCooperativeLevel(top, DDSCL_NORMAL), DD_OK);
    // Going back to normal gives up exclusive mode, so second can take it while first still
    // exists.
    ASSERT_EQ(first->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    EXPECT_EQ(second->SetCooperativeLevel(top, kFull), DD_OK);
    first->Release();

    // The first argument sets the hardware's colour key bits and the second the emulation's, as
    // the two checks below show.
    ZxMachine::setColorKeyCaps(0, DDCKEYCAPS_SRCBLT);
    DDCAPS hardware{}, emulation{};
    hardware.dwSize = emulation.dwSize = sizeof(DDCAPS);
    ASSERT_EQ(second->GetCaps(&hardware, &emulation), DD_OK);
    EXPECT_FALSE(hardware.dwCKeyCaps & DDCKEYCAPS_SRCBLT);
    EXPECT_TRUE(emulation.dwCKeyCaps & DDCKEYCAPS_SRCBLT);
    // The default machine has 16 << 20 = 16777216 bytes of video memory.
    EXPECT_EQ(hardware.dwVidMemTotal, 16u << 20);
    // Either structure may be left out, but not both.
    EXPECT_EQ(second->GetCaps(nullptr, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(second->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
    // This GUID names no known driver; the null passed elsewhere selects the default one. The call
    // is refused, so third needs no release.
    GUID other{1, 2, 3, {4}};
    IDirectDraw* third = nullptr;
    EXPECT_EQ(DirectDrawCreate(&other, &third, nullptr), DDERR_INVALIDDIRECTDRAWGUID);
    second->Release();
}

}  // namespace
