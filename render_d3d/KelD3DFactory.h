#pragma once
// The back-end's render-object factory, exported as the data symbol StaticKelFactory: the
// engine asks it whether the back-end runs here and makes every render object through it.
#include "KelFactory.h"

class KelD3DFactory final : public KelFactory {
public:
    static constexpr uint32_t kVersion = 0x160001;

    KelObject* create(int typeId) override;
    bool isSupported(int typeId) override;
    uint32_t getVersion() override { return kVersion; }
    bool isCompatible(uint32_t playerVersion) override;
    // DirectX 5 DirectDraw works here: probed without a window, leaving nothing behind.
    bool isWorkable() override;
    const char* getName() override { return "Software 8-24 bpp"; }
    const char* getDescription() override { return "256, High, and True Color software renderer of Halvorn Player"; }
    int reserved(int) override { return 0; }
};

extern "C" {
extern KelD3DFactory StaticKelFactory;
}
