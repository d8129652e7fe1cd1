// Frames drawn through the device interfaces and compared with golden PNGs: a lit
// triangle in perspective, a textured quad through a handle and Load, clears of colour and
// depth; and the queue: a Lock, Blt or texture release lands queued draws first.
#include <thread>

#include "GoldenFrame.h"
#include "ZxDirect3DFixture.h"

namespace {

// These tests draw small scenes through the device and check the pixels that reach the target,
// either against a golden image or at single points. Textures follow one path: a surface is
// filled, queried for its texture interface, asked for a handle, and that handle is set as a
// render state before the draw. Draws may wait in a queue, so several tests read, copy or release
// something in the middle of a scene and expect the earlier draws to have landed. Each test calls
// makeDevice first, since the drawing and state calls need the device it creates.
class ZxDirect3DDrawTest : public ZxDirect3DFixture {
protected:
    // A system-memory texture of size x size; value(x, y) gives each texel.
    template <class F>
    IDirectDrawSurface* makeTexture(DWORD size, const DDPIXELFORMAT& format, F value) {
        // A failed creation comes back as null without being filled. Otherwise the caller owns the
        // surface and must release it.
        IDirectDrawSurface* t = makeSurface(mDraw, size, size, DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE, &format);
        if (t) fill(t, value);
        return t;
    }
    // QueryInterface adds a reference of its own, so callers release the texture as well as the
    // surface it came from.
    static IDirect3DTexture2* textureOf(IDirectDrawSurface* surface) {
        IDirect3DTexture2* t = nullptr;
        EXPECT_EQ(surface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<LPVOID*>(&t)), DD_OK);
        return t;
    }
    void drawQuad(DWORD color, float z = 0.5f, float left = 8, float top = 8, float right = 56, float bottom = 56) {
        // Strip order is top left, top right, bottom left, bottom right, giving two triangles that
        // share the diagonal from top right to bottom left. The texture coordinates run from 0 to
        // 1, so one whole texture covers the quad whatever its size.
        D3DTLVERTEX quad[4] = {tl(left, top, z, color, 0, 0), tl(right, top, z, color, 1, 0),
                               tl(left, bottom, z, color, 0, 1), tl(right, bottom, z, color, 1, 1)};
        // A failed ASSERT here leaves only this helper. The calling test is marked failed but goes
        // on.
        ASSERT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_TLVERTEX, quad, 4, D3DDP_WAIT), DD_OK);
    }
};

TEST_F(ZxDirect3DDrawTest, LitTriangleInPerspective) {
    makeDevice();
    setBackground(0.1f, 0.1f, 0.2f);
    D3DMATRIX world = identity();
    // The vertices' z values 0, 1 and -0.5 become 3, 4 and 2.5, so each corner has its own depth
    // and the colours have to be interpolated in perspective.
    world._43 = 3.0f;  // pushed away from the eye
    D3DMATRIX projection = perspective(1.0f, 1.0f, 10.0f);
    ASSERT_EQ(mDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &world), DD_OK);
    ASSERT_EQ(mDevice->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection), DD_OK);
    D3DMATRIX back{};
    ASSERT_EQ(mDevice->GetTransform(D3DTRANSFORMSTATE_WORLD, &back), DD_OK);
    EXPECT_EQ(back._43, 3.0f);
    // Counter-clockwise on screen with y up: not culled under the default CCW culling...
    // so wound clockwise as seen.
    D3DLVERTEX tri[3] = {lv(0.0f, 1.0f, 0.0f, 0xFFFF0000, 0, 0, 0xFF202020),
                         lv(1.0f, -1.0f, 1.0f, 0xFF00FF00, 0, 0, 0xFF000000),
                         lv(-1.0f, -1.0f, -0.5f, 0xFF0000FF, 0, 0, 0xFF000000)};
    // Vertex specular counts only while this state is on. Only the top vertex has a specular
    // colour other than black, so the brightening fades away from that corner.
    ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 1), DD_OK);
    ASSERT_EQ(mDevice->BeginScene(), DD_OK);
    clearAll();
    ASSERT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, tri, 3, D3DDP_WAIT), DD_OK);
    ASSERT_EQ(mDevice->EndScene(), DD_OK);
    EXPECT_TRUE(GoldenFrame::matchesExactly(ZX_GOLDEN_FOLDER, "d3d_lit_triangle", frame()));
}

TEST_F(ZxDirect3DDrawTest, TexturedQuadThroughHandleAndLoad) {
    makeDevice();
    DDPIXELFORMAT argb = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    IDirectDrawSurface* source = makeTexture(8, argb, [](int x, int y) {
        return ((x + y) & 1) ? 0xFFFFC000u : 0xFF2040A0u;
    });
    // Magenta appears in neither the source checkerboard nor the expected picture, so it would
    // show up if Load copied nothing.
    IDirectDrawSurface* device = makeTexture(8, argb, [](int, int) { return 0xFFFF00FFu; });
    IDirect3DTexture2* sourceTexture = textureOf(source);
    IDirect3DTexture2* deviceTexture = textureOf(device);
    ASSERT_EQ(deviceTexture->Load(sourceTexture), DD_OK);
    D3DTEXTUREHANDLE handle = 0;
    ASSERT_EQ(deviceTexture->GetHandle(mDevice, &handle), DD_OK);
    D3DTEXTUREHANDLE again = 0;
    ASSERT_EQ(deviceTexture->GetHandle(mDevice, &again), DD_OK);
    EXPECT_EQ(handle, again) << "one handle per device";

    ASSERT_EQ(mDevice->BeginScene(), DD_OK);
    clearAll();
    ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, handle), DD_OK);
    // Modulate multiplies texel and vertex colour. The upper white quad shows the texture
    // unchanged, while the lower one halves red and blue and keeps green.
    ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE), DD_OK);
    ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
    drawQuad(0xFFFFFFFF, 0.5f, 8, 8, 56, 32);
    drawQuad(0xFF80FF80, 0.5f, 8, 32, 56, 56);
    ASSERT_EQ(mDevice->EndScene(), DD_OK);
    EXPECT_TRUE(GoldenFrame::matchesExactly(ZX_GOLDEN_FOLDER, "d3d_textured_quad", frame()));

    // Same size and depth as the source but no alpha mask, which leaves the format as the only
    // reason for Load to fail.
    DDPIXELFORMAT xrgb = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
    IDirectDrawSurface* other = makeTexture(8, xrgb, [](int, int) { return 0u; });
    IDirect3DTexture2* otherTexture = textureOf(other);
    EXPECT_EQ(otherTexture->Load(sourceTexture), D3DERR_TEXTURE_LOAD_FAILED) << "formats differ";
    // Each surface and each texture interface holds its own reference, so all six are released.
    for (IUnknown* o : {static_cast<IUnknown*>(sourceTexture), static_cast<IUnknown*>(deviceTexture),
                        static_cast<IUnknown*>(otherTexture), static_cast<IUnknown*>(source),
                        static_cast<IUnknown*>(device), static_cast<IUnknown*>(other)})
        o->Release();
}

TEST_F(ZxDirect3DDrawTest, ClearFillsRectanglesWithBackgroundAndResetsDepth) {
    makeDevice();
    ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
    ASSERT_EQ(mDevice->BeginScene(), DD_OK);
    clearAll();
    drawQuad(0xFF00FF00, 0.2f);  // near: fills the depth buffer with 0.2 over the quad
    // Changes the colour for later clears only; the frame cleared above keeps the earlier
    // background.
    setBackground(0.0f, 0.0f, 1.0f);
    D3DRECT left{0, 0, 32, 64};
    // Resets depth in the left half and leaves the green there. Afterwards the red quad at 0.6
    // passes at (20, 20), where depth was reset, but fails at (40, 20) against the stored 0.2.
    ASSERT_EQ(mViewport->Clear(1, &left, D3DCLEAR_ZBUFFER), DD_OK);
    D3DRECT band{0, 40, 64, 48};
    // Colour only: rows 40 to 47 turn blue across the full width while their depth stays. The red
    // quad ends at row 36 and does not touch them.
    ASSERT_EQ(mViewport->Clear(1, &band, D3DCLEAR_TARGET), DD_OK);
    // Farther: shows only where the depth was cleared.
    drawQuad(0xFFFF0000, 0.6f, 4, 4, 60, 36);
    ASSERT_EQ(mDevice->EndScene(), DD_OK);
    EXPECT_TRUE(GoldenFrame::matchesExactly(ZX_GOLDEN_FOLDER, "d3d_clear", frame()));
}

TEST_F(ZxDirect3DDrawTest, LockBltAndTextureReleaseDrawQueuedPrimitivesFirst) {
    makeDevice();
    ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
    ASSERT_EQ(mDevice->BeginScene(), DD_OK);
    clearAll();
    drawQuad(0xFF00FF00);
    EXPECT_EQ(pixelAt(mTarget, 30, 30) & 0xFFFFFF, 0x00FF00u) << "Lock inside the scene sees the queued quad";

    // Same depth as the green quad before it. It still replaces green because the default compare,
    // LESSEQUAL, accepts equal depth.
    drawQuad(0xFFFF0000);
    DDPIXELFORMAT xrgb = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
    IDirectDrawSurface* copy = makeSurface(mDraw, kSize, kSize, DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN, &xrgb);
    ASSERT_EQ(copy->Blt(nullptr, mTarget, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(pixelAt(copy, 30, 30) & 0xFFFFFF, 0xFF0000u) << "a Blt from the target sees the queued quad";

    // A texture released while a draw using it is queued: drawn first, then untextured.
    DDPIXELFORMAT argb = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    IDirectDrawSurface* surface = makeTexture(4, argb, [](int, int) { return 0xFF0000FFu; });
    IDirect3DTexture2* texture = textureOf(surface);
    D3DTEXTUREHANDLE handle = 0;
    ASSERT_EQ(texture->GetHandle(mDevice, &handle), DD_OK);
    ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, handle), DD_OK);
    // Decal shows the texel instead of the vertex colour, so the white quad comes out blue if it
    // was drawn with its texture, and white if the texture was gone by then.
    ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_DECAL), DD_OK);
    drawQuad(0xFFFFFFFF, 0.4f);
    // The render state still names the handle after this, so the next quad is drawn with a handle
    // whose texture is gone.
    texture->Release();
    surface->Release();
    // Nearer than the 0.4 quad and limited to the corner up to 20, so (10, 10) shows the later
    // draw and (30, 30) still shows the earlier one.
    drawQuad(0xFFFFFF00, 0.3f, 8, 8, 20, 20);
    ASSERT_EQ(mDevice->EndScene(), DD_OK);
    EXPECT_EQ(pixelAt(mTarget, 30, 30) & 0xFFFFFF, 0x0000FFu) << "textured before the release";
    EXPECT_EQ(pixelAt(mTarget, 10, 10) & 0xFFFFFF, 0xFFFF00u) << "untextured after it";
    copy->Release();
}

TEST_F(ZxDirect3DDrawTest, SameSceneInto565Target) {
    makeDevice(rgbFormat(16, 0xF800, 0x07E0, 0x001F));
    ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
    ASSERT_EQ(mDevice->BeginScene(), DD_OK);
    clearAll();
    D3DTLVERTEX tri[3] = {tl(32, 4, 0.5f, 0xFFFF0000), tl(60, 60, 0.5f, 0xFF00FF00), tl(4, 60, 0.5f, 0xFF0000FF)};
    ASSERT_EQ(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, tri, 3, 0), DD_OK);
    ASSERT_EQ(mDevice->EndScene(), DD_OK);
    uint32_t top = pixelAt(mTarget, 32, 8) & 0xFFFF;
    // Red occupies the top five bits, at most 31. Row 8 is 4 of 56 rows below the red vertex, so
    // red keeps about 93 percent, near 29, while blue is near 1.
    EXPECT_GT(top >> 11, 24u) << "red near the red vertex";
    EXPECT_LT(top & 0x1F, 8u);
    EXPECT_EQ(pixelAt(mTarget, 2, 2) & 0xFFFF, 0u);
}

TEST_F(ZxDirect3DDrawTest, DevicesOnTwoThreadsLockTheirOwnTargets) {
    makeDevice();
    DDPIXELFORMAT xrgb = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
    IDirectDrawSurface* target2 =
        makeSurface(mDraw, kSize, kSize, DDSCAPS_SYSTEMMEMORY | DDSCAPS_3DDEVICE | DDSCAPS_OFFSCREENPLAIN, &xrgb);
    IDirect3DDevice2* device2 = nullptr;
    ASSERT_EQ(mD3D->CreateDevice(IID_IDirect3DRGBDevice, target2, &device2), DD_OK);
    // Each thread draws into its own target and locks it; the other's locks look at this
    // device's queue.
    auto run = [](IDirect3DDevice2* device, IDirectDrawSurface* target, D3DCOLOR color, uint32_t& seen) {
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        // With the depth test off, what earlier rounds left behind cannot affect a later draw.
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
        for (int i = 0; i < 20; ++i) {
            D3DTLVERTEX tri[3] = {tl(0, 0, 0.5f, color), tl(64, 0, 0.5f, color), tl(0, 64, 0.5f, color)};
            device->BeginScene();
            device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, tri, 3, 0);
            // Read before EndScene, so the lock has to bring the queued triangle out first. Each
            // round overwrites the value, and the test judges the last one.
            seen = pixelAt(target, 5, 5) & 0xFFFFFF;
            device->EndScene();
        }
    };
    uint32_t seen1 = 0, seen2 = 0;
    // std::thread copies its arguments, so std::ref is needed to let the thread write the caller's
    // variable. Each thread has its own variable, read only after the joins.
    std::thread first(run, mDevice, mTarget, 0xFFFF0000u, std::ref(seen1));
    std::thread second(run, device2, target2, 0xFF0000FFu, std::ref(seen2));
    first.join();
    second.join();
    EXPECT_EQ(seen1, 0xFF0000u);
    EXPECT_EQ(seen2, 0x0000FFu);
    device2->Release();
    target2->Release();
}

} // namespace
