/*
 * Builds the chain from DirectDraw object to Direct3D device and viewport, and reads the drawn
 * result back as an image. SetUp goes only as far as the two root interfaces; a test calls
 * makeDevice itself, and must do so before setBackground, clearAll or frame, which use the objects
 * it makes. A typical test then clears, draws through mDevice and compares frame(). The static
 * helpers build matrices and vertices and need no device.
 */
#pragma once
// A Direct3D device on a 64x64 XRGB8888 system-memory back buffer with a 32-bit z-buffer,
// one current viewport over all of it (z from -1 to 1, as the back-end sets it) and a
// background material, made on the default machine for each test.
#include <cmath>

#include "ZxDirect3D.h"
#include "ZxDirectDrawFixture.h"
#include "PngImage.h"

class ZxDirect3DFixture : public ZxDirectDrawFixture {
protected:
    static constexpr DWORD kSize = 64;

    void SetUp() override {
        ZxDirectDrawFixture::SetUp();
        IDirectDraw* dd = makeDirectDraw();
        ASSERT_NE(dd, nullptr);
        // QueryInterface adds a reference of its own, so the first pointer can be released here
        // and mDraw keeps the object alive.
        ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw2, reinterpret_cast<LPVOID*>(&mDraw)), DD_OK);
        dd->Release();
        ASSERT_EQ(mDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<LPVOID*>(&mD3D)), DD_OK);
    }
    void TearDown() override {
        // The releases run before the base TearDown, which expects no live objects. Null members
        // are skipped, so this also works when makeDevice was not called or stopped at a failed
        // assertion.
        for (IUnknown* o : {static_cast<IUnknown*>(mViewport), static_cast<IUnknown*>(mBackground),
                            static_cast<IUnknown*>(mDevice), static_cast<IUnknown*>(mTarget),
                            static_cast<IUnknown*>(mZ), static_cast<IUnknown*>(mD3D), static_cast<IUnknown*>(mDraw)})
            if (o) o->Release();
        ZxDirectDrawFixture::TearDown();
    }

    // The back buffer, its z-buffer, the device and its viewport.
    void makeDevice(const DDPIXELFORMAT& format = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF)) {
        mTarget = makeSurface(mDraw, kSize, kSize, DDSCAPS_SYSTEMMEMORY | DDSCAPS_3DDEVICE | DDSCAPS_OFFSCREENPLAIN,
                              &format);
        ASSERT_NE(mTarget, nullptr);
        DDSURFACEDESC z{};
        z.dwSize = sizeof z;
        // A z-buffer is described by its bit depth instead of a pixel format, so describe() does
        // not fit here.
        z.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
        z.dwWidth = kSize;
        z.dwHeight = kSize;
        z.dwZBufferBitDepth = 32;
        z.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY | DDSCAPS_ZBUFFER;
        ASSERT_EQ(mDraw->CreateSurface(&z, &mZ, nullptr), DD_OK);
        // The z-buffer is attached before CreateDevice because the device finds its depth buffer
        // among the target's attachments. mZ keeps its own reference, which TearDown releases.
        ASSERT_EQ(mTarget->AddAttachedSurface(mZ), DD_OK);
        ASSERT_EQ(mD3D->CreateDevice(IID_IDirect3DRGBDevice, mTarget, &mDevice), DD_OK);
        ASSERT_EQ(mD3D->CreateViewport(&mViewport, nullptr), DD_OK);
        // The viewport has to belong to the device before it can be given its dimensions or be
        // made current.
        ASSERT_EQ(mDevice->AddViewport(mViewport), DD_OK);
        D3DVIEWPORT2 v{};
        v.dwSize = sizeof v;
        v.dwWidth = kSize;
        v.dwHeight = kSize;
        // The clip rectangle starts at its top left corner (-1, 1) and runs 2 right and 2 down, so
        // clip x 0 lands on pixel (0 + 1) / 2 * 64 = 32.
        v.dvClipX = -1.0f;
        v.dvClipY = 1.0f;
        v.dvClipWidth = 2.0f;
        v.dvClipHeight = 2.0f;
        v.dvMinZ = -1.0f;
        v.dvMaxZ = 1.0f;
        ASSERT_EQ(mViewport->SetViewport2(&v), DD_OK);
        ASSERT_EQ(mDevice->SetCurrentViewport(mViewport), DD_OK);
        ASSERT_EQ(mD3D->CreateMaterial(&mBackground, nullptr), DD_OK);
        setBackground(0.0f, 0.0f, 0.0f);
    }

    void setBackground(float r, float g, float b) {
        D3DMATERIAL m{};
        m.dwSize = sizeof m;
        // Clear paints with the diffuse colour of the background material, so the other colours
        // can stay zero.
        m.diffuse = D3DCOLORVALUE{r, g, b, 1.0f};
        m.dwRampSize = 1;
        ASSERT_EQ(mBackground->SetMaterial(&m), DD_OK);
        D3DMATERIALHANDLE handle = 0;
        ASSERT_EQ(mBackground->GetHandle(mDevice, &handle), DD_OK);
        ASSERT_EQ(mViewport->SetBackground(handle), DD_OK);
    }

    void clearAll() {
        D3DRECT all{0, 0, static_cast<LONG>(kSize), static_cast<LONG>(kSize)};
        ASSERT_EQ(mViewport->Clear(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), DD_OK);
    }

    // The back buffer as an XRGB image (locking it draws what is queued).
    PngImage frame() {
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        PngImage image;
        if (mTarget->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) return image;
        // The pixels are taken before Unlock, because lpSurface is valid only while the lock is
        // held.
        image = PngImage::fromPixels(d.lpSurface, d.dwWidth, d.dwHeight, d.lPitch);
        mTarget->Unlock(nullptr);
        // The top byte of an XRGB pixel carries no colour. With it cleared, 0xFF123456 and
        // 0x00123456 compare equal.
        for (uint32_t& p : image.pixels) p &= 0x00FFFFFF;
        return image;
    }

    static D3DMATRIX identity() { return D3DMATRIX{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
    // Left-handed perspective, row vectors: z from near to far maps to 0..w.
    static D3DMATRIX perspective(float fovY, float nearZ, float farZ) {
        // One scale serves x and y because the target is square. nearZ and farZ must differ. With
        // near 1 and far 5, q is 1.25: z 1 gives 1.25 - 1.25 = 0, and z 5 gives 6.25 - 1.25 = 5,
        // which equals w.
        float s = 1.0f / std::tan(fovY / 2.0f);
        float q = farZ / (farZ - nearZ);
        return D3DMATRIX{s, 0, 0, 0, 0, s, 0, 0, 0, 0, q, 1, 0, 0, -q * nearZ, 0};
    }
    static D3DLVERTEX lv(float x, float y, float z, D3DCOLOR color, float u = 0, float v = 0,
                         D3DCOLOR specular = 0xFF000000) {
        return D3DLVERTEX{x, y, z, 0, color, specular, u, v};
    }
    static D3DTLVERTEX tl(float x, float y, float z, D3DCOLOR color, float u = 0, float v = 0) {
        // Positions are already in pixels, and a reciprocal w of 1 at each vertex leaves texture
        // coordinates without perspective.
        return D3DTLVERTEX{x, y, z, 1.0f, color, 0xFF000000, u, v};
    }

    IDirectDraw2* mDraw = nullptr;
    IDirect3D2* mD3D = nullptr;
    IDirectDrawSurface* mTarget = nullptr;
    IDirectDrawSurface* mZ = nullptr;
    IDirect3DDevice2* mDevice = nullptr;
    IDirect3DViewport2* mViewport = nullptr;
    IDirect3DMaterial2* mBackground = nullptr;
};
