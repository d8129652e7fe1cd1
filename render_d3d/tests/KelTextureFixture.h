#pragma once
// Textures on a stand-in view over the fake machine: helpers to make textures, read the
// texels packed into their surfaces and draw a textured quad over the whole window.
#include <cstring>
#include <functional>
#include <vector>

#include "KelD3DFixture.h"
#include "KelStandInView.h"

class KelTextureFixture : public KelD3DFixture {
protected:
    void TearDown() override {
        for (KelD3DTexture* t : textures)
            if (t) t->release();
        textures.clear();
        if (view) view->release();
        view = nullptr;
        KelD3DFixture::TearDown();
    }

    int startView(int width = 64, int height = 64, bool allowHardware = true) {
        window = topLevel(100, 100, width, height, WS_POPUP | WS_VISIBLE);
        view = new KelStandInView();
        device()->setErrorCallback(&owner);
        return view->init(window, 0, allowHardware ? 1 : 0);
    }
    KelD3DRenderer* device() const { return view->getDevice(); }

    // A texture holding the image; the fixture keeps the creator's reference.
    KelD3DTexture* makeTexture(int format, int width, int height, const std::vector<uint8_t>& data) {
        auto* t = new KelD3DTexture();
        KelTextureImage image;
        image.data = data.data();
        image.width = width;
        image.height = height;
        image.format = format;
        EXPECT_TRUE(t->setImage(image));
        textures.push_back(t);
        return t;
    }
    // A width x height RGB texture of one colour.
    KelD3DTexture* solidTexture(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
        std::vector<uint8_t> data;
        for (int i = 0; i < width * height; ++i) data.insert(data.end(), {r, g, b});
        return makeTexture(1, width, height, data);
    }

    // The packed texels of a surface, row by row.
    static std::vector<uint32_t> texels(IDirectDrawSurface* surface) {
        std::vector<uint32_t> out;
        DDSURFACEDESC d{};
        d.dwSize = sizeof d;
        if (!surface || surface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) return out;
        const DWORD bytes = d.ddpfPixelFormat.dwRGBBitCount / 8;
        for (DWORD y = 0; y < d.dwHeight; ++y)
            for (DWORD x = 0; x < d.dwWidth; ++x) {
                uint32_t v = 0;
                std::memcpy(&v, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * bytes, bytes);
                out.push_back(v);
            }
        surface->Unlock(nullptr);
        return out;
    }

    // Clears to the background colour, binds the texture and draws it over the whole back
    // buffer, then presents.
    void drawQuad(KelD3DTexture* texture, const float* background = nullptr) {
        static const float blue[3] = {0, 0, 1};
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        KelD3DRenderer* d = device();
        d->beginScene();
        d->setBackgroundColor(background ? background : blue);
        d->clear(KelD3DRenderer::kClearTarget | KelD3DRenderer::kClearDepth);
        d->setProjection(identity);
        if (texture) texture->bind(view);
        const D3DLVERTEX quad[4] = {{-1, 1, 0.5f, 0, 0xFFFFFFFF, 0, 0, 0},
                                    {1, 1, 0.5f, 0, 0xFFFFFFFF, 0, 1, 0},
                                    {-1, -1, 0.5f, 0, 0xFFFFFFFF, 0, 0, 1},
                                    {1, -1, 0.5f, 0, 0xFFFFFFFF, 0, 1, 1}};
        d->drawPrimitive(D3DPT_TRIANGLESTRIP, 4, quad);
        d->endScene();
        d->present();
    }
    // The window's pixel at (x, y) of its client area.
    uint32_t pixel(int x, int y) const {
        int w = 0, h = 0;
        std::vector<uint32_t> pixels = ZsTestDriver::readClient(window, w, h);
        if (x >= w || y >= h || pixels.empty()) return 0xDEADBEEF;
        return pixels[static_cast<size_t>(y * w + x)];
    }

    KelStandInView* view = nullptr;
    std::vector<KelD3DTexture*> textures;
};
