/*
 * Puts the emulated machine and the system version back to their defaults around each test, and
 * offers helpers that make surfaces and read or write their pixels. A test gets its DirectDraw
 * object from makeDirectDraw, passes it to makeSurface or makePrimary, and owns one reference to
 * each object it receives. TearDown counts what is still alive, so a forgotten release fails the
 * test.
 */
#pragma once
// A headless screen, a default machine and a DirectDraw object at the normal level for each
// test; every object must be released by the end of it.
#include <gtest/gtest.h>

#include <cstring>

#include "ZsVersion.h"
#include "ZsWindowFixture.h"
#include "ZxDirectDraw.h"
#include "ZxMachine.h"
#include "ZxSurfaceFormat.h"

class ZxDirectDrawFixture : public ZsWindowFixture {
protected:
    void SetUp() override {
        ZsWindowFixture::SetUp();
        ZxMachine::reset();
        ZsVersion::reset();
    }
    void TearDown() override {
        // The count is read before the reset below. EXPECT instead of ASSERT lets the resets and
        // the base teardown run even after a leak.
        EXPECT_EQ(ZxMachine::liveObjects(), 0) << "objects left alive";
        ZxMachine::reset();
        ZsVersion::reset();
        ZsWindowFixture::TearDown();
    }

    // ASSERT needs a void function, so the checks here are EXPECTs and a failed creation comes
    // back as null. A null window is accepted at the normal level.
    static IDirectDraw* makeDirectDraw(HWND window = nullptr) {
        IDirectDraw* dd = nullptr;
        EXPECT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
        if (dd) {
            EXPECT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
        }
        return dd;
    }

    static DDPIXELFORMAT rgbFormat(DWORD bits, DWORD red, DWORD green, DWORD blue, DWORD alpha = 0) {
        return ZxSurfaceFormat::rgb(bits, red, green, blue, alpha);
    }
    static DDPIXELFORMAT indexed8() {
        // The colour masks stay zero because a pixel is a palette index, not a set of channels.
        DDPIXELFORMAT f{};
        f.dwSize = sizeof f;
        f.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
        f.dwRGBBitCount = 8;
        return f;
    }

    static DDSURFACEDESC describe(DWORD width, DWORD height, DWORD caps, const DDPIXELFORMAT* format) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        // The flags tell DirectDraw which fields to read, so a null format leaves its choice to
        // DirectDraw.
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (format ? DDSD_PIXELFORMAT : 0);
        d.dwWidth = width;
        d.dwHeight = height;
        d.ddsCaps.dwCaps = caps;
        if (format) d.ddpfPixelFormat = *format;
        return d;
    }
    static IDirectDrawSurface* makeSurface(IDirectDraw* dd, DWORD width, DWORD height, DWORD caps,
                                           const DDPIXELFORMAT* format, HRESULT expected = DD_OK) {
        // A test that wants a refusal passes its code in expected; s starts as null, so it can
        // then check that no surface came back.
        DDSURFACEDESC d = describe(width, height, caps, format);
        IDirectDrawSurface* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), expected);
        return s;
    }
    static IDirectDrawSurface* makePrimary(IDirectDraw* dd) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        // No size is given, since a primary surface takes it from the display mode.
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        IDirectDrawSurface* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
        return s;
    }

    // Writes value(x, y) into every pixel of a 16- or 32-bit (or 8-bit) surface.
    template <class F>
    static void fill(IDirectDrawSurface* s, F value) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        int bytes = static_cast<int>(d.ddpfPixelFormat.dwRGBBitCount / 8);
        for (DWORD y = 0; y < d.dwHeight; ++y)
            for (DWORD x = 0; x < d.dwWidth; ++x) {
                uint32_t v = value(static_cast<int>(x), static_cast<int>(y));
                // Rows are stepped by the pitch, which may exceed width * bytes. The low bytes of
                // v are copied, so a 16-bit surface takes the lower half of the value on this
                // little-endian platform.
                std::memcpy(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * bytes, &v, bytes);
            }
        ASSERT_EQ(s->Unlock(nullptr), DD_OK);
    }
    static uint32_t pixelAt(IDirectDrawSurface* s, int x, int y) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        if (s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) return 0xDEADBEEF;
        // Starting from zero keeps the upper bytes clear when the pixel is narrower than 32 bits.
        uint32_t v = 0;
        std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * (d.ddpfPixelFormat.dwRGBBitCount / 8),
                    d.ddpfPixelFormat.dwRGBBitCount / 8);
        s->Unlock(nullptr);
        return v;
    }
};
