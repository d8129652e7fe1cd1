// The support report when the process's first opening fails and its enumeration found no
// card, on a machine without DirectShow: it is there at once, without the 5 s wait.
#include "ZdsMachine.h"
#include "ZdsSoundTest.h"
#include "ZmDiagnostics.h"
#include "ZptGateLock.h"
#include "support/TestMixer.h"

namespace {

using ZmWin32MixerFailedOpeningDiagnosticsTest = ZdsSoundTest;

TEST_F(ZmWin32MixerFailedOpeningDiagnosticsTest, AFailedOpeningStillOpensTheReport) {
    setOutput("null");
    int window = 0;
    TestMixer mixer(nullptr, 0x501, 0);
    ASSERT_EQ(mixer.initMixer(&window), ZM_OK);
    EXPECT_FALSE(ZmWin32Mixer::enumLock->isOpen());
    ZdsMachine::forceFailure({"DirectSoundEnumerateA", 0, 0, 1, DSERR_GENERIC});
    ZdsMachine::forceFailure({"SetCooperativeLevel", 0, 0, 1, DSERR_GENERIC});
    ASSERT_EQ(mixer.initDirectSound(), ZM_SOUND_COOPERATIVE_LEVEL_FAILED);
    EXPECT_TRUE(ZmWin32Mixer::enumLock->isOpen());

    ZmDiagnostics report;
    ASSERT_EQ(mixer.getDiagnostics(report), ZM_OK);
    EXPECT_STREQ(report.soundLibraryName, "DirectX");
    EXPECT_STREQ(report.decoderName, "None");
    EXPECT_EQ(report.decoderVersion, 0);
    EXPECT_EQ(report.cardName, nullptr);
    mixer.closeMixer();
}

}  // namespace
