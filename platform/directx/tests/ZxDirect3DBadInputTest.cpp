// Bad input through the device interfaces: each case answers as decided, draws what it
// should (compared with a reference drawing or an empty frame) and never crashes.
#include <functional>
#include <limits>

#include "ZxDirect3DFixture.h"

namespace {

// Each test hands the device, viewport or transform calls something they must refuse or cope with,
// then checks the returned code and, where drawing is involved, the pixels. Draws mostly run
// through scene(), which opens a scene, clears, runs the draw and returns the finished frame, so
// one case's picture does not carry over into the next. Frames are judged against a triangle drawn
// first with good input, or against a frame of zeros. State calls are judged by reading the state
// back. The device, target and viewport come from the fixture and are shared by the steps of a
// test, so a render state set in one step stays set until it is put back.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class ZxDirect3DBadInputTest : public ZxDirect3DFixture {
protected:
    void SetUp() override {
        ZxDirect3DFixture::SetUp();
        makeDevice();
        // With culling off, winding cannot decide whether a triangle shows. hugeTri below runs
        // counter-clockwise and would otherwise vanish for a reason that has nothing to do with
        // its coordinates.
        ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
    }
    // The frame after a cleared scene in which body ran; result is what body's call gave.
    PngImage scene(const std::function<HRESULT()>& body, HRESULT& result) {
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that returns an image. The body's result goes out unjudged, since several callers expect
        // an error.
        EXPECT_EQ(mDevice->BeginScene(), DD_OK);
        clearAll();
        result = body();
        EXPECT_EQ(mDevice->EndScene(), DD_OK);
        return frame();
    }
    // Pointer and count are passed on as they are, so a null array or a count of 0 reaches the
    // device itself.
    HRESULT drawTriangles(D3DTLVERTEX* v, DWORD count) {
        return mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, v, count, 0);
    }
    HRESULT drawLit(D3DLVERTEX* v, DWORD count) {
        return mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_LVERTEX, v, count, 0);
    }
};

// Zero is the cleared background, so a triangle drawn in pure black would also count as empty.
// Cases that use this need visible vertex colours.
bool empty(const PngImage& image) {
    for (uint32_t p : image.pixels)
        if (p) return false;
    return true;
}

TEST_F(ZxDirect3DBadInputTest, DrawsAnswerAsDecided) {
    // The first three vertices are the white reference triangle. Vertices four and five are red
    // leftovers, so a list of five that drew more than one triangle would differ from the
    // reference. The zeroed sixth keeps a read of a full second triangle inside the array.
    D3DTLVERTEX tri[6] = {tl(4, 4, 0.5f, 0xFFFFFFFF),   tl(60, 4, 0.5f, 0xFFFFFFFF), tl(4, 60, 0.5f, 0xFFFFFFFF),
                          tl(60, 60, 0.5f, 0xFFFF0000), tl(30, 60, 0.5f, 0xFFFF0000), {}};
    HRESULT r;
    PngImage reference = scene([&] { return drawTriangles(tri, 3); }, r);
    ASSERT_EQ(r, DD_OK);
    // Without this check, an empty reference would let the Reference cases pass with nothing drawn
    // at all.
    ASSERT_FALSE(empty(reference));

    // Only one x of one vertex is NaN, yet the whole triangle has to disappear.
    D3DLVERTEX nanTri[3] = {lv(kNaN, 0, 0.5f, 0xFFFFFFFF), lv(1, 0, 0.5f, 0xFFFFFFFF), lv(0, 1, 0.5f, 0xFFFFFFFF)};
    // Halfway up, at y = 0, the sides are near x = -5e29 and 5e29, so the centre of the view lies
    // well inside and must be covered after clipping.
    D3DLVERTEX hugeTri[3] = {lv(-1e30f, -1e30f, 0.5f, 0xFFFFFFFF), lv(1e30f, -1e30f, 0.5f, 0xFFFFFFFF),
                             lv(0, 1e30f, 0.5f, 0xFFFFFFFF)};
    // The points lie on the line x = y: the edges (26, 26) and (52, 52) give 26 * 52 - 26 * 52 =
    // 0, which is no area.
    D3DTLVERTEX flat[3] = {tl(4, 4, 0.5f, 0xFFFFFFFF), tl(30, 30, 0.5f, 0xFFFFFFFF), tl(56, 56, 0.5f, 0xFFFFFFFF)};
    // A well-formed triangle, so the refusals that use it come from the vertex type and not from
    // the coordinates.
    D3DLVERTEX lit[3] = {lv(-1, 1, 0.5f, 0xFFFFFFFF), lv(1, 1, 0.5f, 0xFFFFFFFF), lv(-1, -1, 0.5f, 0xFFFFFFFF)};
    enum class Expect { Empty, Reference, Drawn };
    const struct {
        const char* name;
        std::function<HRESULT()> draw;
        HRESULT result;
        Expect picture;
    } cases[] = {
        {"NaN coordinate: dropped", [&] { return drawLit(nanTri, 3); }, DD_OK, Expect::Empty},
        {"1e30 coordinates: clipped", [&] { return drawLit(hugeTri, 3); }, DD_OK, Expect::Drawn},
        {"zero area", [&] { return drawTriangles(flat, 3); }, DD_OK, Expect::Empty},
        {"count 0", [&] { return drawTriangles(tri, 0); }, DD_OK, Expect::Empty},
        {"five vertices of a list: the rest ignored", [&] { return drawTriangles(tri, 5); }, DD_OK,
         Expect::Reference},
        {"D3DVT_VERTEX refused", [&] { return mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_VERTEX, lit, 3, 0); },
         DDERR_INVALIDPARAMS, Expect::Empty},
        {"unknown vertex type", [&] { return mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 9, lit, 3, 0); },
         D3DERR_INVALIDVERTEXTYPE, Expect::Empty},
        {"unknown primitive type", [&] { return mDevice->DrawPrimitive(7, D3DVT_TLVERTEX, tri, 3, 0); },
         D3DERR_INVALIDPRIMITIVETYPE, Expect::Empty},
        {"null vertices", [&] { return drawTriangles(nullptr, 3); }, DDERR_INVALIDPARAMS, Expect::Empty},
        {"unknown texture handle draws untextured",
         [&] {
             // This handle was not obtained from GetHandle. The draw's result is kept while the
             // state goes back to 0, so that the handle does not outlive the case.
             mDevice->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 12345);
             HRESULT result = drawTriangles(tri, 3);
             mDevice->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
             return result;
         },
         DD_OK, Expect::Reference},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PngImage picture = scene(c.draw, r);
        EXPECT_EQ(r, c.result);
        switch (c.picture) {
        case Expect::Empty:
            EXPECT_TRUE(empty(picture));
            break;
        case Expect::Reference:
            EXPECT_EQ(picture.pixels, reference.pixels);
            break;
        case Expect::Drawn:
            // Only the centre pixel (32, 32) is checked, with pixels stored row by row. The exact
            // outline after clipping such large coordinates is left open.
            EXPECT_EQ(picture.pixels[32 * kSize + 32], 0xFFFFFFu);
            break;
        }
    }
}

TEST_F(ZxDirect3DBadInputTest, ReleasedOrLostTextureHandleDrawsUntextured) {
    // Grey differs from the green texture whether the texture replaces the vertex colour or is
    // multiplied with it, so textured and untextured frames cannot look alike.
    D3DTLVERTEX tri[3] = {tl(4, 4, 0.5f, 0xFF808080), tl(60, 4, 0.5f, 0xFF808080), tl(4, 60, 0.5f, 0xFF808080)};
    HRESULT r;
    // Taken before any handle is set, this is the picture both passes must return to.
    PngImage untextured = scene([&] { return drawTriangles(tri, 3); }, r);
    DDPIXELFORMAT argb = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    for (bool lose : {false, true}) {
        SCOPED_TRACE(lose ? "lost" : "released");
        IDirectDrawSurface* surface =
            makeSurface(mDraw, 4, 4, DDSCAPS_VIDEOMEMORY | DDSCAPS_TEXTURE, &argb);
        fill(surface, [](int, int) { return 0xFF00FF00u; });
        IDirect3DTexture2* texture = nullptr;
        ASSERT_EQ(surface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<LPVOID*>(&texture)), DD_OK);
        D3DTEXTUREHANDLE handle = 0;
        ASSERT_EQ(texture->GetHandle(mDevice, &handle), DD_OK);
        ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, handle), DD_OK);
        PngImage textured = scene([&] { return drawTriangles(tri, 3); }, r);
        // Shows that the handle really took effect. Otherwise the comparison after the loss or
        // release would pass without testing anything.
        EXPECT_NE(textured.pixels, untextured.pixels);
        if (lose) {
            // Here the texture and surface objects stay referenced and only their contents are
            // lost, while the other branch gives up the references. The render state keeps the
            // handle in both.
            ZxMachine::loseSurfaces();
        } else {
            texture->Release();
            surface->Release();
        }
        PngImage after = scene([&] { return drawTriangles(tri, 3); }, r);
        EXPECT_EQ(r, DD_OK);
        EXPECT_EQ(after.pixels, untextured.pixels);
        // The released pass has already given up these two references, so only the lost pass may
        // do it here.
        if (lose) {
            texture->Release();
            surface->Release();
        }
        ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0), DD_OK);
    }
}

TEST_F(ZxDirect3DBadInputTest, RenderStatesRefuseUnknownStatesAndValuesAndChangeNothing) {
    const struct {
        DWORD state, value;
    } refused[] = {
        {200, 1},                                    // no such state
        {D3DRENDERSTATE_ANTIALIAS, 1},               // not taken
        {D3DRENDERSTATE_CULLMODE, 4},                // no such mode
        {D3DRENDERSTATE_ZFUNC, 0},                   // below the compares
        {D3DRENDERSTATE_WRAPU, 1},                   // wrapping takes false only
        {D3DRENDERSTATE_SRCBLEND, D3DBLEND_INVSRCCOLOR},
        {D3DRENDERSTATE_TEXTUREADDRESS, 7},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " value " << c.value);
        DWORD before = 0xDEAD;
        // For a state that cannot be read, the call itself may fail. The test therefore asks only
        // for the same answer before and after, and the equal 0xDEAD seeds make the values match
        // if nothing is written.
        HRESULT got = mDevice->GetRenderState(c.state, &before);
        EXPECT_EQ(mDevice->SetRenderState(c.state, c.value), DDERR_INVALIDPARAMS);
        DWORD after = 0xDEAD;
        EXPECT_EQ(mDevice->GetRenderState(c.state, &after), got);
        EXPECT_EQ(after, before);
    }
    DWORD value = 0;
    // The table tried to set this state to 0, so reading LESSEQUAL shows that the default survived
    // the refusal.
    ASSERT_EQ(mDevice->GetRenderState(D3DRENDERSTATE_ZFUNC, &value), DD_OK);
    EXPECT_EQ(value, D3DCMP_LESSEQUAL);
    // Setting the combined address state must also reach the separate V state, which is why a
    // different state is read back.
    ASSERT_EQ(mDevice->SetRenderState(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_MIRROR), DD_OK);
    ASSERT_EQ(mDevice->GetRenderState(D3DRENDERSTATE_TEXTUREADDRESSV, &value), DD_OK);
    EXPECT_EQ(value, D3DTADDRESS_MIRROR);
}

TEST_F(ZxDirect3DBadInputTest, SceneBracketsAreChecked) {
    D3DTLVERTEX tri[3] = {tl(4, 4, 0.5f, 0xFFFFFFFF), tl(60, 4, 0.5f, 0xFFFFFFFF), tl(4, 60, 0.5f, 0xFFFFFFFF)};
    EXPECT_EQ(drawTriangles(tri, 3), D3DERR_SCENE_NOT_IN_SCENE);
    EXPECT_EQ(mDevice->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
    ASSERT_EQ(mDevice->BeginScene(), DD_OK);
    // A refused second BeginScene does not nest: the first EndScene below closes the scene and the
    // next one is already an error.
    EXPECT_EQ(mDevice->BeginScene(), D3DERR_SCENE_IN_SCENE);
    EXPECT_EQ(mDevice->EndScene(), DD_OK);
    EXPECT_EQ(mDevice->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
    // The pixel (10, 10) lies inside the triangle, as 10 + 10 is below the slanted edge's 64, so a
    // draw let through outside the scene would show here.
    EXPECT_EQ(pixelAt(mTarget, 10, 10), 0u) << "nothing drawn outside the scene";
}

TEST_F(ZxDirect3DBadInputTest, ViewportsAndTransformsRefuseBadArguments) {
    D3DVIEWPORT2 v{};
    v.dwSize = sizeof v;
    v.dwWidth = 10;
    v.dwHeight = 10;
    v.dvClipWidth = 2.0f;
    // NaN compares false with everything, so a check such as "height <= 0" alone would let it
    // through.
    v.dvClipHeight = kNaN;
    v.dvMaxZ = 1.0f;
    EXPECT_EQ(mViewport->SetViewport2(&v), DDERR_INVALIDPARAMS);
    // The clip height is mended before the width is spoiled, so each refusal has a single cause.
    v.dvClipHeight = 2.0f;
    v.dwWidth = 0;
    EXPECT_EQ(mViewport->SetViewport2(&v), DDERR_INVALIDPARAMS);
    EXPECT_EQ(mViewport->SetViewport2(nullptr), DDERR_INVALIDPARAMS);
    D3DMATRIX m = identity();
    EXPECT_EQ(mDevice->SetTransform(4, &m), DDERR_INVALIDPARAMS);
    EXPECT_EQ(mDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(mDevice->AddViewport(mViewport), DDERR_INVALIDPARAMS) << "already added";
    // A valid viewport that is never added to the device, so the calls below fail for the missing
    // link and not for a bad pointer.
    IDirect3DViewport2* loose = nullptr;
    ASSERT_EQ(mD3D->CreateViewport(&loose, nullptr), DD_OK);
    EXPECT_EQ(mDevice->SetCurrentViewport(loose), DDERR_INVALIDPARAMS) << "not added";
    D3DRECT all{0, 0, 8, 8};
    EXPECT_EQ(loose->Clear(1, &all, D3DCLEAR_TARGET), D3DERR_VIEWPORTHASNODEVICE);
    EXPECT_EQ(mViewport->Clear(1, nullptr, D3DCLEAR_TARGET), DDERR_INVALIDPARAMS);
    EXPECT_EQ(mViewport->SetBackground(777), DDERR_INVALIDPARAMS);
    EXPECT_EQ(mDevice->DeleteViewport(loose), DDERR_INVALIDPARAMS);
    // Comes after the other uses of mViewport, because deleting the current viewport leaves the
    // device with none.
    ASSERT_EQ(mDevice->DeleteViewport(mViewport), DD_OK);
    IDirect3DViewport2* current = nullptr;
    EXPECT_EQ(mDevice->GetCurrentViewport(&current), D3DERR_NOCURRENTVIEWPORT);
    loose->Release();
}

} // namespace
