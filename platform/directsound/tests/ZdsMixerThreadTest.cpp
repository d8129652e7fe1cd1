// The mixer thread against callers on other threads: buffers made, written, played,
// changed and released while it mixes, on the steady clock and on a clock moved from
// another thread. What is checked is what must hold however the threads interleave.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "ZdsMachine.h"
#include "ZdsSoundTest.h"
#include "ZdsTestClock.h"

namespace {

constexpr DWORD kControls = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRL3D;

class ZdsMixerThreadTest : public ZdsSoundTest {
protected:
    // Rounds of buffer work of every kind the mixer reads.
    void churn(IDirectSound* sound, int rounds) {
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr, GUID_NULL};
        IDirectSoundBuffer* primary = nullptr;
        ASSERT_EQ(sound->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
        IDirectSound3DListener* listener = nullptr;
        ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)), S_OK);
        // 0.2 s at 22050 Hz are 4410 samples, 8820 bytes, which is the bound for the play position
        // checked below.
        IDirectSoundBuffer* voice = makeBuffer(sound, kControls, 22050, sine(440, 8000, 22050, 0.2));
        ASSERT_NE(voice, nullptr);
        ASSERT_EQ(voice->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        IDirectSound3DBuffer* voice3D = nullptr;
        ASSERT_EQ(voice->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&voice3D)), S_OK);
        // Stopped, so that Lock hands out its own bytes, which a duplicate then plays.
        IDirectSoundBuffer* still = makeBuffer(sound, kControls, 22050, sine(220, 8000, 22050, 0.1));
        ASSERT_NE(still, nullptr);
        for (int i = 0; i < rounds; ++i) {
            {
                // A duplicate starts on bytes that are still held, the bytes are overwritten, then
                // given back, and the duplicate is released while looping. Each round thus takes
                // the mixer through the wait for Unlock and the loss of a playing voice.
                DWORD heldBytes = 0;
                void* const held = lockWhole(still, &heldBytes);
                ASSERT_NE(held, nullptr);
                IDirectSoundBuffer* player = nullptr;
                ASSERT_EQ(sound->DuplicateSoundBuffer(still, &player), DS_OK);
                ASSERT_EQ(player->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
                std::memset(held, i & 0xFF, heldBytes);
                ASSERT_EQ(still->Unlock(held, heldBytes, nullptr, 0), DS_OK);
                player->Release();
            }
            IDirectSoundBuffer* copy = nullptr;
            ASSERT_EQ(sound->DuplicateSoundBuffer(voice, &copy), DS_OK);
            // Odd rounds loop and even rounds play once, so copies both outlast their round and
            // may run out by themselves.
            ASSERT_EQ(copy->Play(0, 0, i % 2 ? DSBPLAY_LOOPING : 0), DS_OK);
            void* first = nullptr;
            void* second = nullptr;
            DWORD firstBytes = 0, secondBytes = 0;
            ASSERT_EQ(voice->Lock(static_cast<DWORD>(i * 97 % 8000), 1000, &first, &firstBytes, &second,
                                  &secondBytes, DSBLOCK_FROMWRITECURSOR),
                      DS_OK);
            std::memset(first, i & 0xFF, firstBytes);
            // Counted from the write cursor, the 1000 bytes can run past the end and wrap to the
            // start. Only then is there a second region.
            if (second) std::memset(second, i & 0xFF, secondBytes);
            ASSERT_EQ(voice->Unlock(first, firstBytes, second, secondBytes), DS_OK);
            // The remainders keep volume within -2999 to 0 and frequency within 11025 to 41024,
            // legal values however many rounds are asked for.
            ASSERT_EQ(voice->SetVolume(-(i % 3000)), DS_OK);
            ASSERT_EQ(voice->SetFrequency(11025 + i % 30000), DS_OK);
            // Even rounds move the source at once; odd rounds leave the move pending until the
            // commit below.
            ASSERT_EQ(voice3D->SetPosition(i % 7 - 3.0f, 0, 1, i % 2 ? DS3D_DEFERRED : DS3D_IMMEDIATE), DS_OK);
            ASSERT_EQ(listener->SetOrientation(0, 0, 1, 0, 1, 0, DS3D_DEFERRED), DS_OK);
            ASSERT_EQ(listener->CommitDeferredSettings(), DS_OK);
            DWORD play = 0, write = 0;
            ASSERT_EQ(copy->GetCurrentPosition(&play, &write), DS_OK);
            // The exact position depends on how the threads interleave, so only its range is
            // checked. The copy is as long as voice.
            ASSERT_LT(play, 8820u);
            // Every fifth copy is stopped before its release; the others are released without a
            // Stop, perhaps in the middle of a mix.
            if (i % 5 == 0) {
                ASSERT_EQ(copy->Stop(), DS_OK);
            }
            copy->Release();
        }
        still->Release();
        voice3D->Release();
        voice->Release();
        listener->Release();
        primary->Release();
    }
};

TEST_F(ZdsMixerThreadTest, CallersAndTheRealTimeMixerThreadShareTheBuffers) {
    // Set before the device is opened, because the output is chosen then. With no test clock
    // attached, the device keeps its own real-time clock while both threads work on it.
    setOutput("null");
    IDirectSound* sound = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &sound, nullptr), DS_OK);
    std::thread other([&] { churn(sound, 300); });
    churn(sound, 300);
    // Both threads must be done before the device goes. A failed ASSERT inside churn() only leaves
    // churn(), so the join is still reached.
    other.join();
    sound->Release();
    // Checked here because TearDown() resets the machine. A reference lost in any round would
    // leave the count above 0.
    EXPECT_EQ(ZdsMachine::liveObjects(), 0);
}

TEST_F(ZdsMixerThreadTest, AClockMovedFromAnotherThreadMixesExactlyTheTimeThatPassed) {
    IDirectSound* sound = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &sound, nullptr), DS_OK);
    ZdsTestClock clock;
    clock.attach(sound);
    std::atomic<bool> started{false};
    std::thread mover([&] {
        started = true;
        // The 200 steps make 0.2 s, 8820 frames. One step is 44.1 frames, so the fraction must
        // carry over: cutting each step to 44 would end at 8800. advance() loads and stores the
        // time separately, so just this one thread may move the clock.
        for (int i = 0; i < 200; ++i) clock.advance(0.001);
    });
    while (!started) std::this_thread::yield();
    churn(sound, 200);
    // The count is final only once the mover has made its last step.
    mover.join();
    IZdsDevice* device = nullptr;
    ASSERT_EQ(sound->QueryInterface(IID_IZdsDevice, reinterpret_cast<void**>(&device)), S_OK);
    uint64_t frames = 0;
    ASSERT_EQ(device->GetMixedFrames(&frames), DS_OK);
    EXPECT_EQ(frames, 8820u);
    // QueryInterface added this reference; kept, it would show up in the count of live objects.
    device->Release();
    sound->Release();
    EXPECT_EQ(ZdsMachine::liveObjects(), 0);
}

}  // namespace
