// The support report of the process's first mixer, which opens its device: the libraries
// it found, and the card the enumeration named, at once after the opening.
#include <cstring>

#include "ZdsSoundTest.h"
#include "ZmDiagnostics.h"
#include "ZptGateLock.h"
#include "support/TestMixer.h"

namespace {

using ZmWin32MixerDiagnosticsTest = ZdsSoundTest;

TEST_F(ZmWin32MixerDiagnosticsTest, TheFirstOpeningNamesTheLibrariesAndTheCard) {
    ASSERT_NE(ZmWin32Mixer::enumLock, nullptr);
    EXPECT_FALSE(ZmWin32Mixer::enumLock->isOpen()) << "closed until a mixer tries to open its device";
    int window = 0;
    TestMixer mixer(nullptr, 0x501, 1);
    ASSERT_EQ(mixer.initMixer(&window), ZM_OK);
    ASSERT_EQ(mixer.initDirectSound(), ZM_OK);
    EXPECT_TRUE(ZmWin32Mixer::enumLock->isOpen());
    mixer.setMidiCapable(1);

    ZmDiagnostics report;
    ASSERT_EQ(mixer.getDiagnostics(report), ZM_OK);
    ASSERT_NE(report.soundLibraryName, nullptr);
    EXPECT_STREQ(report.soundLibraryName, "DirectX");
    EXPECT_EQ(report.soundLibraryVersion, 0x501);
    ASSERT_NE(report.decoderName, nullptr);
    EXPECT_STREQ(report.decoderName, "DirectShow");
    EXPECT_EQ(report.decoderVersion, 1);
    ASSERT_NE(report.cardName, nullptr);
    EXPECT_EQ(std::string(report.cardName), "WAVE file " + wavePath());
    EXPECT_EQ(report.cardDescription, nullptr);
    EXPECT_EQ(report.midiCapable, 1);
    EXPECT_NE(report.cardName, ZmWin32Mixer::diagnostics.cardName) << "the caller gets copies";

    // A later mixer on another DirectX level leaves the first one's report as it is.
    TestMixer later(nullptr, 0x200, 0);
    ASSERT_EQ(later.initMixer(&window), ZM_OK);
    ASSERT_EQ(later.getDiagnostics(report), ZM_OK);
    EXPECT_EQ(report.soundLibraryVersion, 0x501);
    EXPECT_STREQ(report.decoderName, "DirectShow");
    later.closeMixer();
    mixer.closeMixer();
}

}  // namespace
