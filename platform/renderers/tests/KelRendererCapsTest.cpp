// The capability probe as renderer selection calls it: loaded by name, read without a
// window, leaving nothing loaded or alive.
#include <functional>
#include <memory>

#include "KelRendererEntries.h"
#include "ZptLibrary.h"
#include "ZsModules.h"
#include "ZxDeviceCatalog.h"
#include "ZxDirectDrawFixture.h"

namespace {

// Copies the default device and changes its name and the last GUID byte, so that software entries
// with different tags can be told apart.
ZxDeviceEntry software(const char* name, uint8_t tag) {
    ZxDeviceEntry entry = ZxDeviceCatalog::defaultDevice();
    entry.name = entry.description = name;
    entry.guid.Data4[7] = tag;
    return entry;
}

// Moves the software capabilities to the hardware side and blanks the software description. The
// HAL identifier replaces the tagged GUID.
ZxDeviceEntry hardware(const char* name, uint8_t tag) {
    ZxDeviceEntry entry = software(name, tag);
    entry.guid = IID_IDirect3DHALDevice;
    entry.hardware = entry.software;
    entry.software = D3DDEVICEDESC{};
    return entry;
}

class KelRendererCapsTest : public ZxDirectDrawFixture {
protected:
    void SetUp() override {
        ZxDirectDrawFixture::SetUp();
        library.reset(ZptLibrary::open("kel11_d3dCaps"));
        ASSERT_NE(library, nullptr);
        probe = reinterpret_cast<KelRendererCapsEntry>(library->symbol("GetRendererCaps"));
        ASSERT_NE(probe, nullptr);
    }
    // The probe address points into the library and must not be called after this reset.
    void TearDown() override {
        library.reset();
        ZxDirectDrawFixture::TearDown();
    }

    std::unique_ptr<ZptLibrary> library;
    KelRendererCapsEntry probe = nullptr;
};

TEST_F(KelRendererCapsTest, AnswersFromTheDeviceList) {
    // One capability bit is cleared and the rest stay, so a sufficient value of 0 can only come
    // from that bit. The texture alpha entry works the same way.
    ZxDeviceEntry noFog = hardware("No fog", 3);
    noFog.hardware.dpcTriCaps.dwShadeCaps &= ~D3DPSHADECAPS_FOGGOURAUD;
    ZxDeviceEntry noTextureAlpha = hardware("No texture alpha", 4);
    noTextureAlpha.hardware.dpcTriCaps.dwTextureCaps &= ~D3DPTEXTURECAPS_ALPHA;
    // A hardware device limited to the mono colour model is expected not to count at all, so even
    // usable is 0.
    ZxDeviceEntry ramp = hardware("Ramp", 5);
    ramp.hardware.dcmColorModel = D3DCOLOR_MONO;
    // Only the name and tag set this apart from the default software device, yet the case expects
    // it to be passed over.
    ZxDeviceEntry mmx = software("MMX Emulation", 6);

    // The arrange step runs after the machine is reset, so a case states only how it differs from
    // the default machine.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int32_t usable, hardware, sufficient;
    };
    const Case cases[] = {
        {"default machine", [] {}, 1, 0, 0},
        {"capable hardware", [] { ZxMachine::setDevices({software("Soft", 1), hardware("Hard", 2)}); }, 1, 1, 1},
        {"hardware without fog", [&] { ZxMachine::setDevices({software("Soft", 1), noFog}); }, 1, 1, 0},
        {"hardware without texture alpha", [&] { ZxMachine::setDevices({noTextureAlpha}); }, 1, 1, 0},
        {"ramp hardware only", [&] { ZxMachine::setDevices({ramp}); }, 0, 0, 0},
        {"MMX emulation only", [&] { ZxMachine::setDevices({mmx}); }, 0, 0, 0},
        {"no devices", [] { ZxMachine::setDevices({}); }, 0, 0, 0},
        {"no DirectDraw", [] { ZxMachine::setModuleAbsent(true); }, 0, 0, 0},
        {"DirectX 3", [] { ZxMachine::setDirectX3(true); }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZxMachine::reset();
        c.arrange();
        // Starting from -1 shows that the probe writes all four outputs, including those whose
        // answer is 0.
        int32_t usable = -1, hw = -1, sufficient = -1, unused = -1;
        probe(&usable, &hw, &sufficient, &unused);
        EXPECT_EQ(usable, c.usable);
        EXPECT_EQ(hw, c.hardware);
        EXPECT_EQ(sufficient, c.sufficient);
        EXPECT_EQ(unused, 0);
        // Checked for failing cases too: the probe must release its objects and its hold on
        // DDRAW.DLL whichever way it ends.
        EXPECT_EQ(ZxMachine::liveObjects(), 0);
        EXPECT_EQ(ZsModules::loadsHeld("DDRAW.DLL"), 0);
    }
    // Null outputs are skipped.
    probe(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace
