// The render-state cache, read through the DirectX layer's call log: what reaches the
// device, when, and what is sent again after a rebuild.
#include <bit>
#include <cmath>

#include "KelD3DFixture.h"

namespace {

using KelD3DStateCacheTest = KelD3DFixture;
using States = std::vector<std::pair<DWORD, DWORD>>;

// The default device with its triangle caps changed.
ZxDeviceEntry deviceWith(void (*change)(D3DPRIMCAPS&)) {
    // Starts from a copy of the default entry and changes only the software triangle caps. The
    // parameter is a plain function pointer, so the lambdas passed in cannot capture anything.
    ZxDeviceEntry entry = ZxDeviceCatalog::defaultDevice();
    change(entry.software.dpcTriCaps);
    return entry;
}

TEST_F(KelD3DStateCacheTest, InitialStatesInOrder) {
    ASSERT_EQ(start(), 0);
    // Start-up makes calls of its own, so the log is emptied to leave just those of
    // applyInitialStates.
    ZxMachine::clearLog();
    renderer->applyInitialStates();
    // The default device: vertex fog, alpha blending, no colour-keyed textures.
    const States expected = {{9, 2},  {8, 3},  {22, 1}, {7, 1},  {14, 1}, {26, 1}, {15, 0},
                             {25, 5}, {24, 32768},      {41, 0}, {29, 1}, {19, 5}, {20, 6},
                             {28, 0}, {34, 0}, {35, 0}, {27, 0}, {21, 2}, {4, 1},  {44, 1},
                             {45, 1}, {5, 0},  {6, 0},  {18, 1}, {17, 1}};
    // The pairs are state number and value, compared in order. The alpha reference is fixed point
    // with 65536 as one, so the starting 0.5 is sent as 32768.
    EXPECT_EQ(allSent(), expected);
    std::vector<std::string> transforms;
    for (const ZxLoggedCall& call : ZxMachine::callLog())
        if (call.call == "SetTransform") transforms.push_back(call.arguments);
    ASSERT_EQ(transforms.size(), 2u);
}

TEST_F(KelD3DStateCacheTest, TableFogSendsItsRangeAndNaNIsNoChange) {
    // Table fog takes the place of vertex fog; having both would not show which path is taken.
    ZxMachine::setDevices({deviceWith([](D3DPRIMCAPS& c) {
        c.dwRasterCaps = (c.dwRasterCaps & ~D3DPRASTERCAPS_FOGVERTEX) | D3DPRASTERCAPS_FOGTABLE;
    })});
    ASSERT_EQ(start(), 0);
    ZxMachine::clearLog();
    renderer->applyInitialStates();
    const States all = allSent();
    // State 37 is the end of the fog table range. SetRenderState takes a DWORD, so a float travels
    // as its bit pattern, 0x3F800000 for 1.0f, and not as the number 1.
    EXPECT_NE(std::find(all.begin(), all.end(), std::pair<DWORD, DWORD>{37, std::bit_cast<DWORD>(1.0f)}), all.end());

    ZxMachine::clearLog();
    // NaN compares unequal even to itself, so a plain "has it changed" check would send it. The
    // 0.0f and 1.0f here are the values already held, and nothing goes out for them either.
    renderer->setFogStart(NAN);
    renderer->setFogStart(0.0f);
    renderer->setFogEnd(NAN);
    renderer->setFogDensity(1.0f);
    EXPECT_TRUE(allSent().empty());
    renderer->setFogStart(0.25f);
    renderer->setFogTableMode(D3DFOG_LINEAR);
    renderer->setFogTableMode(D3DFOG_LINEAR);
    renderer->setFogEnable(true);
    // The second setFogTableMode repeats the first and is dropped. With table fog, enabling sends
    // state 28 alone.
    EXPECT_EQ(allSent(), (States{{36, std::bit_cast<DWORD>(0.25f)}, {35, 3}, {28, 1}}));
}

TEST_F(KelD3DStateCacheTest, VertexFogResendsTheTableModeEveryTime) {
    ASSERT_EQ(start(), 0);
    ZxMachine::clearLog();
    renderer->setFogTableMode(D3DFOG_LINEAR);  // no table fog here
    renderer->setFogStart(0.5f);
    renderer->setFogEnable(true);
    renderer->setFogEnable(true);
    renderer->setFogColor(0x112233);
    renderer->setFogColor(0x112233);
    // The table mode and the start send nothing on this device. The first enable sends 28 and then
    // 35 with 0; the second finds 28 unchanged but sends 35 again. The repeated colour goes out
    // once.
    EXPECT_EQ(allSent(), (States{{28, 1}, {35, 0}, {35, 0}, {34, 0x112233}}));
}

TEST_F(KelD3DStateCacheTest, AlphaFunctionSendsOnlyWhatChanged) {
    ASSERT_EQ(start(), 0);
    ZxMachine::clearLog();
    // Function 5 and reference 0.5 are the initial values, so there is nothing to send.
    renderer->setAlphaFunc(5, 0.5f);
    EXPECT_TRUE(allSent().empty());
    renderer->setAlphaFunc(5, 0.25f);
    // 0.25 * 65536 = 16384. The function is still 5 and is left out.
    EXPECT_EQ(allSent(), (States{{24, 16384}}));
    ZxMachine::clearLog();
    renderer->setAlphaFunc(5, NAN);
    renderer->setAlphaFunc(5, 0.25f);
    EXPECT_TRUE(allSent().empty());
    EXPECT_FLOAT_EQ(renderer->getAlphaRefValue(), 0.25f);
    renderer->setAlphaFunc(7, 1e30f);
    // 1e30 is far outside the fixed-point range and is held at the largest DWORD. A direct
    // conversion of such a float to an integer is undefined in C++.
    EXPECT_EQ(allSent(), (States{{25, 7}, {24, 0xFFFFFFFFu}}));
}

TEST_F(KelD3DStateCacheTest, AlphaTestWithoutCompareIsCachedAndResent) {
    ZxMachine::setDevices({deviceWith([](D3DPRIMCAPS& c) { c.dwAlphaCmpCaps = 0; })});
    ASSERT_EQ(start(), 0);
    ZxMachine::clearLog();
    renderer->setAlphaTest(true);
    renderer->setAlphaFunc(7, 0.75f);
    // Without compare caps the setters only store the values; applyInitialStates sends them
    // regardless, with 0.75 as 49152.
    EXPECT_TRUE(allSent().empty());
    renderer->applyInitialStates();
    EXPECT_EQ(sent(D3DRENDERSTATE_ALPHATESTENABLE), std::vector<DWORD>{1});
    EXPECT_EQ(sent(D3DRENDERSTATE_ALPHAFUNC), std::vector<DWORD>{7});
    EXPECT_EQ(sent(D3DRENDERSTATE_ALPHAREF), std::vector<DWORD>{49152});
}

TEST_F(KelD3DStateCacheTest, TransparencyStatesFollowTheDevice) {
    struct Case {
        const char* name;
        void (*change)(D3DPRIMCAPS&);
        States expected;  // setTransparency(true), setMaterialTransparency(true), stipple pattern
    };
    auto noBlend = [](D3DPRIMCAPS& c) { c.dwShadeCaps &= ~(D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_ALPHAFLATBLEND); };
    States stipple = {{39, 1}};
    // Each of the 32 rows has its own state from 64 up and only its low byte is expected.
    // 0x1234500 ends in a zero byte, so row i is sent as i, and the higher digits prove that the
    // rest is cut off.
    for (DWORD i = 0; i < 32; ++i) stipple.emplace_back(64 + i, (0x1234500u + i) & 0xFF);
    const Case cases[] = {
        {"blending", [](D3DPRIMCAPS&) {}, {{27, 1}}},
        {"blending and stippled alpha",
         [](D3DPRIMCAPS& c) { c.dwShadeCaps |= D3DPSHADECAPS_ALPHAGOURAUDSTIPPLED; }, {{27, 1}, {33, 1}}},
        {"stippled alpha only",
         [](D3DPRIMCAPS& c) {
             c.dwShadeCaps = (c.dwShadeCaps & ~D3DPSHADECAPS_ALPHAGOURAUDBLEND) | D3DPSHADECAPS_ALPHAGOURAUDSTIPPLED;
         },
         {{33, 1}}},
        {"stipple only",
         [](D3DPRIMCAPS& c) {
             c.dwShadeCaps &= ~D3DPSHADECAPS_ALPHAGOURAUDBLEND;
             c.dwRasterCaps |= D3DPRASTERCAPS_STIPPLE;
         },
         stipple},
        {"nothing", noBlend, {}},
    };
    uint32_t rows[32];
    for (uint32_t i = 0; i < 32; ++i) rows[i] = 0x1234500u + i;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZxMachine::reset();
        ZxMachine::setDevices({deviceWith(c.change)});
        ASSERT_EQ(start(), 0);
        ZxMachine::clearLog();
        renderer->setTransparency(true);
        renderer->setMaterialTransparency(true);
        renderer->setStipplePattern(rows);
        // One list covers all three calls, so it also shows what stays silent: a device that
        // blends or has stippled alpha gets no pattern rows.
        EXPECT_EQ(allSent(), c.expected);
        renderer.reset();
    }
}

TEST_F(KelD3DStateCacheTest, UnsupportedTransparencyIsNotEvenCached) {
    ZxMachine::setDevices({deviceWith([](D3DPRIMCAPS& c) { c.dwShadeCaps &= ~D3DPSHADECAPS_ALPHAGOURAUDBLEND; })});
    ASSERT_EQ(start(), 0);
    renderer->setTransparency(true);
    // Unlike the alpha test, which is stored even when the device cannot do it, this request is
    // dropped. Had it been kept, the states sent below could turn on something the device lacks.
    EXPECT_FALSE(renderer->getStates().getTransparency());
    ZxMachine::clearLog();
    renderer->applyInitialStates();
    EXPECT_EQ(sent(D3DRENDERSTATE_STIPPLEDALPHA), std::vector<DWORD>{0});
}

TEST_F(KelD3DStateCacheTest, SettersSendOnlyChanges) {
    ASSERT_EQ(start(), 0);
    ZxMachine::clearLog();
    // These three match the initial states, so the cache swallows them.
    renderer->setFlatShading(false);
    renderer->setWireframe(false);
    renderer->setDepthTest(true);
    EXPECT_TRUE(allSent().empty());
    renderer->setFlatShading(true);
    renderer->setWireframe(true);
    renderer->setDepthTest(false);
    renderer->setDepthWrite(false);
    renderer->setDepthWrite(true);
    renderer->setTexturing(true);
    renderer->setTexturing(false);
    renderer->setTexturing(false);
    // Turning texturing on sends nothing by itself. Turning it off sends state 1 with 0 on each
    // call, even when it is already off.
    EXPECT_EQ(allSent(), (States{{9, 1}, {8, 2}, {7, 0}, {14, 0}, {14, 1}, {1, 0}, {1, 0}}));
}

TEST_F(KelD3DStateCacheTest, AddressingAndFilteringAlwaysSendAndSurviveAResize) {
    ASSERT_EQ(start(), 0);
    ZxMachine::clearLog();
    EXPECT_TRUE(renderer->setTextureRepeat(true, false));
    EXPECT_TRUE(renderer->setTextureFilter(2));
    // U was already repeating, yet 44 and 5 are sent again. V changes to clamping, which is value
    // 3.
    EXPECT_EQ(allSent(), (States{{44, 1}, {5, 0}, {45, 3}, {18, 2}, {17, 2}}));
    renderer->setFogColor(0x445566);

    ZxMachine::clearLog();
    // A resize builds a new device that knows none of the earlier settings, so they have to come
    // from the cache. Each is expected exactly once.
    ASSERT_TRUE(renderer->resize(320, 240));
    EXPECT_EQ(sent(D3DRENDERSTATE_TEXTUREADDRESSV), std::vector<DWORD>{3});
    EXPECT_EQ(sent(D3DRENDERSTATE_TEXTUREMIN), std::vector<DWORD>{2});
    EXPECT_EQ(sent(D3DRENDERSTATE_TEXTUREMAG), std::vector<DWORD>{2});
    EXPECT_EQ(sent(D3DRENDERSTATE_FOGCOLOR), std::vector<DWORD>{0x445566});
}

TEST_F(KelD3DStateCacheTest, AFailingStateStopsAndIsTraced) {
    ASSERT_EQ(start(), 0);
    traces.clear();
    // One SetRenderState passes and the next fails: U is accepted and V is refused.
    ZxMachine::forceFailure({"SetRenderState", 0, 1, 1, DDERR_SURFACELOST});
    EXPECT_FALSE(renderer->setTextureRepeat(false, false));
    ZxMachine::clearLog();
    // The failed V addressing was not cached: the rebuild sends the accepted U only.
    renderer->applyInitialStates();
    EXPECT_EQ(sent(D3DRENDERSTATE_TEXTUREADDRESSU), std::vector<DWORD>{3});
    EXPECT_EQ(sent(D3DRENDERSTATE_TEXTUREADDRESSV), std::vector<DWORD>{1});
    ASSERT_EQ(traces.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The text stops before the line number, which changes with the source.
    EXPECT_EQ(traces[0].rfind("D3D: DD/D3D Error = DDERR_SURFACELOST\r\nFile = KelD3DRenderer, Line = #", 0), 0u);
    EXPECT_EQ(traces[0].substr(traces[0].size() - 3), "\n\r\n");
}

}  // namespace
