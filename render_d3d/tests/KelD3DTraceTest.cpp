// Result names and the trace texts of the back-end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KelD3DTrace.h"
#include "ZsDebugOutput.h"

namespace {

// The buffer is filled with '#', so the returned string ends in the right place only if errorName
// writes the terminator itself. A result of 0 from errorName is shown as "<0>", to tell it from an
// empty name.
std::string nameOf(HRESULT result, int size = 64) {
    std::vector<char> buffer(static_cast<size_t>(size), '#');
    if (!errorName(result, buffer.data(), size)) return "<0>";
    return buffer.data();
}

TEST(KelD3DTraceTest, ErrorNames) {
    struct Case {
        uint32_t code;
        const char* name;
    };
    // An unknown code is reported by its low 16 bits in decimal: 0x88761234 gives 0x1234, which is
    // 4660.
    const Case cases[] = {
        {0, "DD_OK"},
        {0x887601C2u, "DDERR_SURFACELOST"},
        {0x8876017Cu, "DDERR_OUTOFVIDEOMEMORY"},
        {0x8007000Eu, "DDERR_OUTOFMEMORY"},
        {0x80004005u, "DDERR_GENERIC"},
        {0x887602F8u, "D3DERR_SCENE_IN_SCENE"},
        {0x887602DDu, "D3DERR_MAXTRIX_GETDATA_FAILED"},
        {0x88762711u, "APPERR_GENERIC"},
        {0x88762712u, "APPERR_INVALIDPARAMS"},
        {0x88762713u, "APPERR_NOT_INITIALIZED"},
        {0x88761234u, "Unknown Error #4660"},
        {0x1u, "Unknown Error #1"},
    };
    for (const Case& c : cases) EXPECT_EQ(nameOf(static_cast<HRESULT>(c.code)), c.name) << std::hex << c.code;
}

TEST(KelD3DTraceTest, NamesAreCutToTheBuffer) {
    // Six characters leave room for five letters and the terminator. A size of 1 still succeeds
    // with an empty name, while a size of 0 or a null buffer is refused with 0.
    EXPECT_EQ(nameOf(static_cast<HRESULT>(0x887601C2u), 6), "DDERR");
    EXPECT_EQ(nameOf(0, 1), "");
    EXPECT_EQ(nameOf(0, 0), "<0>");
    EXPECT_EQ(errorName(0, nullptr, 10), 0);
    EXPECT_EQ(errorName(0, nullptr, -1), 0);
}

TEST(KelD3DTraceTest, TracesGoToTheDebuggerOutput) {
    std::vector<std::string> lines;
    // The capture refers to the local vector, so it is removed below before that goes out of
    // scope.
    ZsDebugOutput::setCapture([&](const std::string& text) { lines.push_back(text); });
    traceD3D(0, "level %d is not above the threshold", 0);
    traceD3D(1, "value %d", 7);
    traceD3DError(0, "nothing for success");
    traceD3DFailure(static_cast<HRESULT>(0x887601C2u), "KelD3DTexture", 42);
    ZsDebugOutput::setCapture(nullptr);
    // Four calls leave two lines: level 0 is dropped, and so is the error trace for a result of
    // success.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "D3D: value 7\r\n");
    // The failure text ends in its own newline and the trace adds its usual line end, hence the
    // "\n\r\n".
    EXPECT_EQ(lines[1], "D3D: DD/D3D Error = DDERR_SURFACELOST\r\nFile = KelD3DTexture, Line = #42\n\r\n");
}

TEST(KelD3DTraceTest, WarningsAreSilentUnlessCaptured) {
    warnD3D("nobody hears this");
    std::vector<std::string> heard;
    // Warnings are heard between setting and clearing the capture, so of the three just the middle
    // one arrives.
    setD3DWarningCapture([&](const std::string& text) { heard.push_back(text); });
    warnD3D("EndScene with no BeginScene");
    setD3DWarningCapture(nullptr);
    warnD3D("nor this");
    EXPECT_EQ(heard, std::vector<std::string>{"EndScene with no BeginScene"});
}

}  // namespace
