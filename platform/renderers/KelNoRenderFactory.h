#pragma once
// The factory of the NoRender back-end, exported as StaticKelFactory: the last resort of
// renderer selection. It is always workable; its objects keep what picking, collision and
// the engine's bookkeeping need and draw nothing.
#include "KelFactory.h"

class KelNoRenderFactory final : public KelFactory {
public:
    static constexpr uint32_t kVersion = 0x160001;

    KelObject* create(int typeId) override;
    bool isSupported(int typeId) override;
    uint32_t getVersion() override { return kVersion; }
    bool isCompatible(uint32_t playerVersion) override;
    bool isWorkable() override { return true; }
    const char* getName() override { return "NoRender"; }
    const char* getDescription() override { return "Nonrendering Renderer "; }
    int reserved(int) override { return 0; }
};

extern "C" {
extern KelNoRenderFactory StaticKelFactory;
}
