#pragma once
// A stand-in for the render view in the texture tests: it owns a device layer and selects
// a texture as the view does (filter, addressing, then the texture's registry slot).
#include <memory>

#include "KelD3DDeviceOwner.h"
#include "KelD3DRenderer.h"
#include "KelD3DTexture.h"
#include "KelTestObjects.h"

class KelStandInView : public keltest::RecordingView, public KelD3DDeviceOwner {
public:
    KelStandInView() : device_(std::make_unique<KelD3DRenderer>(this)) {}

    KelD3DRenderer* getDevice() const override { return device_.get(); }
    int init(KelWindowHandle window, int flag, int allowHardware) override {
        return device_->init(static_cast<HWND>(window), flag, allowHardware != 0);
    }
    void setTexture(KelTexture* texture) override {
        texture_ = texture;
        device_->setTextureFilter(D3DFILTER_NEAREST);
        if (auto* d3d = dynamic_cast<KelD3DTexture*>(texture)) {
            device_->setTextureRepeat(d3d->getRepeatS(), d3d->getRepeatT());
            device_->bindTexture(d3d->getRegistryIndex());
        }
    }

private:
    std::unique_ptr<KelD3DRenderer> device_;
};
