// Secondary buffers through the DirectSound calls: locking, cursors on the device clock,
// duplicates, refusals and injected loss.
#include <cstring>
#include <functional>

#include "ZdsMachine.h"
#include "ZdsSoundTest.h"
#include "ZdsTestClock.h"

namespace {

constexpr DWORD kControls = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;

// Gives each test its own device, with a clock attached to it. Sound time moves by clock.advance,
// so the cursor positions expected below are exact products of rate, frame size and seconds rather
// than estimates.
class ZdsBufferTest : public ZdsSoundTest {
protected:
    void SetUp() override {
        ZdsSoundTest::SetUp();
        ASSERT_EQ(DirectSoundCreate(nullptr, &sound, nullptr), DS_OK);
        clock.attach(sound);
    }
    void TearDown() override {
        // The device goes before the base fixture is torn down. The check covers a SetUp whose
        // DirectSoundCreate failed and left no object to release.
        if (sound) sound->Release();
        ZdsSoundTest::TearDown();
    }

    DWORD playCursor(IDirectSoundBuffer* buffer) {
        DWORD play = 0, write = 0;
        EXPECT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
        return play;
    }

    IDirectSound* sound = nullptr;
    ZdsTestClock clock;
};

TEST_F(ZdsBufferTest, LockGivesTwoRegionsAcrossTheRingsEnd) {
    // 500 frames of 16-bit mono: 1000 bytes.
    IDirectSoundBuffer* buffer = makeBuffer(sound, kControls, 22050, std::vector<int16_t>(500, 0));
    ASSERT_NE(buffer, nullptr);
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    // Bytes 900 to 999 form the first region, 100 bytes; the other 200 of the 300 wrap round to
    // bytes 0 to 199. Different fill values let the whole-buffer lock below tell which region
    // landed where.
    ASSERT_EQ(buffer->Lock(900, 300, &first, &firstBytes, &second, &secondBytes, 0), DS_OK);
    EXPECT_EQ(firstBytes, 100u);
    EXPECT_EQ(secondBytes, 200u);
    ASSERT_NE(second, nullptr);
    std::memset(first, 0x11, firstBytes);
    std::memset(second, 0x22, secondBytes);
    EXPECT_EQ(buffer->Unlock(first, firstBytes, second, secondBytes), DS_OK);

    // With DSBLOCK_ENTIREBUFFER the offset and length given do not count: 0 and 0 still yield all
    // 1000 bytes. Nothing wraps, so the second region comes back null and empty, and the unlock
    // passes null for it.
    ASSERT_EQ(buffer->Lock(0, 0, &first, &firstBytes, &second, &secondBytes, DSBLOCK_ENTIREBUFFER), DS_OK);
    ASSERT_EQ(firstBytes, 1000u);
    EXPECT_EQ(secondBytes, 0u);
    EXPECT_EQ(second, nullptr);
    auto* bytes = static_cast<const uint8_t*>(first);
    // Both edges of each region are probed: 199 and 200 around the end of the wrapped part, 899
    // and 900 around the start of the first. The zeros between them show that neither fill ran
    // over.
    EXPECT_EQ(bytes[0], 0x22);
    EXPECT_EQ(bytes[199], 0x22);
    EXPECT_EQ(bytes[200], 0);
    EXPECT_EQ(bytes[899], 0);
    EXPECT_EQ(bytes[900], 0x11);
    EXPECT_EQ(bytes[999], 0x11);
    EXPECT_EQ(buffer->Unlock(first, firstBytes, nullptr, 0), DS_OK);

    // Without a second pointer the lock stops at the end; unknown or oversized unlocks fail.
    ASSERT_EQ(buffer->Lock(900, 300, &first, &firstBytes, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(firstBytes, 100u);
    // A refused unlock leaves the region locked: the correct call two steps on still succeeds.
    // Repeating that call then fails, because an unlock is accepted once for each lock.
    EXPECT_EQ(buffer->Unlock(first, firstBytes + 1, nullptr, 0), DSERR_INVALIDPARAM);
    int elsewhere = 0;
    EXPECT_EQ(buffer->Unlock(&elsewhere, 4, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Unlock(first, firstBytes, nullptr, 0), DS_OK);
    EXPECT_EQ(buffer->Unlock(first, firstBytes, nullptr, 0), DSERR_INVALIDPARAM);
    buffer->Release();
}

TEST_F(ZdsBufferTest, CursorsAdvanceByFrequencyTimesBlockAlignPerSecondOfDeviceClock) {
    // Two seconds at 22050 Hz, 2 bytes a frame.
    IDirectSoundBuffer* looping = makeBuffer(sound, kControls, 22050, std::vector<int16_t>(44100, 0));
    IDirectSoundBuffer* once = makeBuffer(sound, kControls, 22050, std::vector<int16_t>(44100, 0));
    ASSERT_NE(looping, nullptr);
    ASSERT_NE(once, nullptr);
    ASSERT_EQ(looping->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(once->Play(0, 0, 0), DS_OK);
    clock.advance(1.0);
    EXPECT_EQ(playCursor(looping), 44100u);
    EXPECT_EQ(playCursor(once), 44100u);

    clock.advance(1.5);  // 2.5 s: the looping one has wrapped, the other has ended
    // After 2.5 s the voice has covered 110250 bytes; less one full turn of 88200, that is 22050.
    // The buffer played without looping reports no status bits at all once its end is passed.
    EXPECT_EQ(playCursor(looping), 22050u);
    DWORD status = 0;
    EXPECT_EQ(looping->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    EXPECT_EQ(once->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);

    // A new frequency applies from the present cursor onwards: a quarter second at 44100 frames of
    // 2 bytes adds 22050 bytes. DSBFREQUENCY_ORIGINAL then brings back the rate of the buffer's
    // format, which GetFrequency reports as a number and not as the constant.
    ASSERT_EQ(looping->SetFrequency(44100), DS_OK);
    clock.advance(0.25);
    EXPECT_EQ(playCursor(looping), 22050u + 22050u);
    ASSERT_EQ(looping->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    DWORD frequency = 0;
    EXPECT_EQ(looping->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(frequency, 22050u);

    // A stopped buffer keeps its cursor; the write cursor leads only while playing.
    ASSERT_EQ(looping->Stop(), DS_OK);
    clock.advance(1.0);
    DWORD play = 0, write = 0;
    EXPECT_EQ(looping->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 44100u);
    EXPECT_EQ(write, play);
    // Valid positions run from 0 to 88199, so the buffer's own size is already refused. An offset
    // inside a frame is accepted but rounded down to the frame's start: 1001 becomes 1000.
    EXPECT_EQ(looping->SetCurrentPosition(88200), DSERR_INVALIDPARAM);
    EXPECT_EQ(looping->SetCurrentPosition(1001), DS_OK);
    EXPECT_EQ(playCursor(looping), 1000u);
    looping->Release();
    once->Release();
}

TEST_F(ZdsBufferTest, ADuplicateSharesTheDataWithItsOwnCursorVolumeAndPan) {
    IDirectSoundBuffer* original = makeBuffer(sound, kControls, 22050, std::vector<int16_t>(22050, 0));
    ASSERT_NE(original, nullptr);
    ASSERT_EQ(original->SetVolume(-300), DS_OK);
    ASSERT_EQ(original->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Half a second moves the original to byte 22050 before it is duplicated. A copy that took
    // over the cursor or the playing state would thus show it below, while the volume of -300 is
    // expected to carry over.
    clock.advance(0.5);
    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(sound->DuplicateSoundBuffer(original, &copy), DS_OK);
    ASSERT_NE(copy, nullptr);

    LONG value = 0;
    EXPECT_EQ(copy->GetVolume(&value), DS_OK);
    EXPECT_EQ(value, -300) << "a duplicate starts with the original's settings";
    // Starts at 1 so that the 0 expected below must have been written by GetStatus. The same idea
    // is used for other results in these tests.
    DWORD status = 1;
    EXPECT_EQ(copy->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(playCursor(copy), 0u);

    ASSERT_EQ(copy->SetVolume(-1000), DS_OK);
    ASSERT_EQ(copy->SetPan(2000), DS_OK);
    EXPECT_EQ(original->GetVolume(&value), DS_OK);
    EXPECT_EQ(value, -300);
    EXPECT_EQ(original->GetPan(&value), DS_OK);
    EXPECT_EQ(value, 0);

    // Data written through the original is what the copy holds.
    void* first = nullptr;
    DWORD firstBytes = 0;
    // The original is still looping, so this is not the case in which Lock hands out the shared
    // bytes themselves. The copy is therefore read only after the Unlock has completed the write.
    ASSERT_EQ(original->Lock(100, 4, &first, &firstBytes, nullptr, nullptr, 0), DS_OK);
    std::memcpy(first, "\x01\x02\x03\x04", 4);
    ASSERT_EQ(original->Unlock(first, firstBytes, nullptr, 0), DS_OK);
    ASSERT_EQ(copy->Lock(100, 4, &first, &firstBytes, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(std::memcmp(first, "\x01\x02\x03\x04", 4), 0);
    ASSERT_EQ(copy->Unlock(first, firstBytes, nullptr, 0), DS_OK);

    ASSERT_EQ(copy->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(original->Stop(), DS_OK);
    clock.advance(0.2);
    // The copy played 0.2 s at 44100 bytes a second, which is 8820 bytes. The original kept the
    // 22050 it had reached when it was stopped, no clock time having passed since its half second.
    EXPECT_EQ(playCursor(copy), 8820u);
    EXPECT_EQ(playCursor(original), 22050u);

    // The sound data is held jointly by both voices, so releasing the original must neither stop
    // the copy nor free its samples: another 0.2 s takes it from 8820 to 17640.
    original->Release();
    clock.advance(0.2);
    EXPECT_EQ(playCursor(copy), 17640u) << "the copy outlives its original";
    copy->Release();
}

// One call that must fail. The flags are those the buffer is created with, so a row can leave out
// the very control its call needs; what names the row in failure messages.
struct Refusal {
    const char* what;
    DWORD flags;
    std::function<HRESULT(IDirectSoundBuffer*)> call;
    HRESULT expected;
};

// Every row gets a fresh buffer of 100 frames, 200 bytes, so no refusal can affect the next. Range
// rows lie one step outside the limits: volume -10000 to 0, pan -10000 to 10000, frequency 100 to
// 100000. The rows for missing controls pass values that are in range, which leaves the absent
// flag as the only ground for refusal.
TEST_F(ZdsBufferTest, OutOfRangeValuesAndMissingControlsAreRefused) {
    const Refusal refusals[] = {
        {"volume 1", kControls, [](IDirectSoundBuffer* b) { return b->SetVolume(1); }, DSERR_INVALIDPARAM},
        {"volume -10001", kControls, [](IDirectSoundBuffer* b) { return b->SetVolume(-10001); }, DSERR_INVALIDPARAM},
        {"pan 10001", kControls, [](IDirectSoundBuffer* b) { return b->SetPan(10001); }, DSERR_INVALIDPARAM},
        {"pan -10001", kControls, [](IDirectSoundBuffer* b) { return b->SetPan(-10001); }, DSERR_INVALIDPARAM},
        {"frequency 99", kControls, [](IDirectSoundBuffer* b) { return b->SetFrequency(99); }, DSERR_INVALIDPARAM},
        {"frequency 100001", kControls, [](IDirectSoundBuffer* b) { return b->SetFrequency(100001); },
         DSERR_INVALIDPARAM},
        {"pan without CTRLPAN", DSBCAPS_CTRLVOLUME, [](IDirectSoundBuffer* b) { return b->SetPan(0); },
         DSERR_CONTROLUNAVAIL},
        {"volume without CTRLVOLUME", DSBCAPS_CTRLPAN, [](IDirectSoundBuffer* b) { return b->SetVolume(0); },
         DSERR_CONTROLUNAVAIL},
        {"frequency without CTRLFREQUENCY", DSBCAPS_CTRLPAN,
         [](IDirectSoundBuffer* b) { return b->SetFrequency(22050); }, DSERR_CONTROLUNAVAIL},
        {"position without CTRL3D", kControls,
         [](IDirectSoundBuffer* b) {
             void* buffer3D = nullptr;
             return b->QueryInterface(IID_IDirectSound3DBuffer, &buffer3D);
         },
         E_NOINTERFACE},
        {"a secondary's format", kControls,
         [](IDirectSoundBuffer* b) {
             // A well-formed format, with 22050 × 2 = 44100 bytes a second, so the refusal
             // concerns setting a format on a secondary buffer and not the format itself.
             WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
             return b->SetFormat(&format);
         },
         DSERR_INVALIDCALL},
        {"lock beyond the end", kControls,
         [](IDirectSoundBuffer* b) {
             void* first = nullptr;
             DWORD bytes = 0;
             // The buffer is 200 bytes long, so 200 is the first offset outside it. Unlike a
             // length that runs over the end, which wraps, a start there is refused.
             return b->Lock(200, 4, &first, &bytes, nullptr, nullptr, 0);
         },
         DSERR_INVALIDPARAM},
        {"a play priority", kControls, [](IDirectSoundBuffer* b) { return b->Play(0, 1, 0); }, DSERR_INVALIDPARAM},
    };
    for (const Refusal& r : refusals) {
        IDirectSoundBuffer* buffer = makeBuffer(sound, r.flags, 22050, std::vector<int16_t>(100, 0));
        ASSERT_NE(buffer, nullptr) << r.what;
        EXPECT_EQ(r.call(buffer), r.expected) << r.what;
        // 5 is no legal volume, so reading 0 proves that GetVolume answered. Buffers made without
        // volume control are skipped, since they could not be asked.
        LONG volume = 5;
        if (r.flags & DSBCAPS_CTRLVOLUME) {
            EXPECT_EQ(buffer->GetVolume(&volume), DS_OK);
            EXPECT_EQ(volume, 0) << r.what << ": a refused value changes nothing";
        }
        buffer->Release();
    }
}

// Each row departs from a playable buffer in one respect, its other fields agreeing with one
// another. For 24-bit mono the block is 3 bytes and the rate 22050 × 3 = 66150 bytes a second; in
// the block align row, two 16-bit channels would need 4 bytes where 2 are given.
TEST_F(ZdsBufferTest, BuffersOfUnplayableFormatsOrSizesAreNotMade) {
    struct Case {
        const char* what;
        WAVEFORMATEX format;
        DWORD bytes;
        HRESULT expected;
    } cases[] = {
        {"24-bit", {WAVE_FORMAT_PCM, 1, 22050, 66150, 3, 24, 0}, 300, DSERR_BADFORMAT},
        {"three channels", {WAVE_FORMAT_PCM, 3, 22050, 132300, 6, 16, 0}, 600, DSERR_BADFORMAT},
        {"rate 99", {WAVE_FORMAT_PCM, 1, 99, 198, 2, 16, 0}, 200, DSERR_BADFORMAT},
        {"not PCM", {2, 1, 22050, 44100, 2, 16, 0}, 200, DSERR_BADFORMAT},
        {"wrong block align", {WAVE_FORMAT_PCM, 2, 22050, 88200, 2, 16, 0}, 200, DSERR_BADFORMAT},
        {"smaller than the minimum", {WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0}, 3, DSERR_INVALIDPARAM},
        {"larger than the maximum", {WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0}, DSBSIZE_MAX + 1, DSERR_INVALIDPARAM},
    };
    for (Case& c : cases) {
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), kControls, c.bytes, 0, &c.format, GUID_NULL};
        // A non-null start value shows that a failed creation clears the caller's pointer, so
        // callers may test the pointer as well as the result.
        IDirectSoundBuffer* buffer = reinterpret_cast<IDirectSoundBuffer*>(1);
        EXPECT_EQ(sound->CreateSoundBuffer(&desc, &buffer, nullptr), c.expected) << c.what;
        EXPECT_EQ(buffer, nullptr) << c.what;
    }
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    // The dwSize field tells the two descriptor layouts apart. A size matching neither is refused,
    // while the shorter DSBUFFERDESC1, which ends before the 3D algorithm GUID, is accepted under
    // its own size.
    DSBUFFERDESC wrongSize{sizeof(DSBUFFERDESC) + 4, kControls, 200, 0, &format, GUID_NULL};
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(sound->CreateSoundBuffer(&wrongSize, &buffer, nullptr), DSERR_INVALIDPARAM);
    DSBUFFERDESC1 older{sizeof(DSBUFFERDESC1), kControls, 200, 0, &format};
    ASSERT_EQ(sound->CreateSoundBuffer(reinterpret_cast<LPCDSBUFFERDESC>(&older), &buffer, nullptr), DS_OK);
    buffer->Release();
    // A primary buffer is described with no size and no format; the 200 bytes alone make this one
    // invalid.
    DSBUFFERDESC primaryWithSize{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 200, 0, nullptr, GUID_NULL};
    EXPECT_EQ(sound->CreateSoundBuffer(&primaryWithSize, &buffer, nullptr), DSERR_INVALIDPARAM);
}

TEST_F(ZdsBufferTest, AnInjectedLossAnswersTheNextLockOnly) {
    IDirectSoundBuffer* buffer = makeBuffer(sound, kControls, 22050, std::vector<int16_t>(100, 0));
    ASSERT_NE(buffer, nullptr);
    ZdsMachine::forceFailure({"Lock", 0, 0, 1, DSERR_BUFFERLOST});
    void* first = nullptr;
    DWORD bytes = 0;
    // The failed lock hands out no region, so no Unlock is owed for it. The same request then
    // succeeds, which shows that the injected failure is used up by one call.
    EXPECT_EQ(buffer->Lock(0, 10, &first, &bytes, nullptr, nullptr, 0), DSERR_BUFFERLOST);
    EXPECT_EQ(first, nullptr);
    ASSERT_EQ(buffer->Lock(0, 10, &first, &bytes, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(buffer->Unlock(first, bytes, nullptr, 0), DS_OK);
    buffer->Release();
}

TEST_F(ZdsBufferTest, ThePrimaryIsSharedTakesItsFormatAtPriorityAndOnlyPlaysLooping) {
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr, GUID_NULL};
    IDirectSoundBuffer* primary = nullptr;
    IDirectSoundBuffer* again = nullptr;
    ASSERT_EQ(sound->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    ASSERT_EQ(sound->CreateSoundBuffer(&desc, &again, nullptr), DS_OK);
    // Both creations return the one primary object, each with a reference of its own. Releasing
    // again therefore leaves primary usable for the rest of the test.
    EXPECT_EQ(primary, again);
    again->Release();

    WAVEFORMATEX wanted{WAVE_FORMAT_PCM, 2, 11025, 44100, 4, 16, 0};
    // The format is valid and is accepted further down; only the cooperative level is missing
    // here. Once priority is held, odd fails for its own fault: two 16-bit channels need a block
    // of 4 bytes, not 3.
    EXPECT_EQ(primary->SetFormat(&wanted), DSERR_PRIOLEVELNEEDED);
    int window = 0;
    EXPECT_EQ(sound->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
    // The address of a local variable serves as the window handle. Null is refused just above, but
    // this value passes although it names no real window.
    ASSERT_EQ(sound->SetCooperativeLevel(reinterpret_cast<HWND>(&window), DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX odd{WAVE_FORMAT_PCM, 2, 11025, 44100, 3, 16, 0};
    EXPECT_EQ(primary->SetFormat(&odd), DSERR_BADFORMAT);
    ASSERT_EQ(primary->SetFormat(&wanted), DS_OK);
    WAVEFORMATEX read{};
    DWORD written = 0;
    ASSERT_EQ(primary->GetFormat(&read, sizeof read, &written), DS_OK);
    // 18 is the packed size of WAVEFORMATEX, including its final cbSize field.
    EXPECT_EQ(written, 18u);
    EXPECT_EQ(read.nSamplesPerSec, 11025u);
    EXPECT_EQ(read.wBitsPerSample, 16);

    EXPECT_EQ(primary->Play(0, 0, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    void* first = nullptr;
    DWORD bytes = 0;
    // Priority is enough to set the format but not to reach the primary's bytes. SetFrequency
    // fails for another reason: the descriptor did not ask for frequency control.
    EXPECT_EQ(primary->Lock(0, 4, &first, &bytes, nullptr, nullptr, 0), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(primary->SetFrequency(22050), DSERR_CONTROLUNAVAIL);

    void* listener = nullptr;
    ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &listener), S_OK);
    auto* l = static_cast<IDirectSound3DListener*>(listener);
    EXPECT_EQ(l->SetRolloffFactor(10.5f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    // The new position goes into the pending copy only, so GetPosition still reads x as 0. The
    // commit copies pending over current, and z then reads 3.
    ASSERT_EQ(l->SetPosition(1, 2, 3, DS3D_DEFERRED), DS_OK);
    D3DVECTOR position{};
    EXPECT_EQ(l->GetPosition(&position), DS_OK);
    EXPECT_EQ(position.x, 0.0f) << "a deferred setting waits for the commit";
    ASSERT_EQ(l->CommitDeferredSettings(), DS_OK);
    EXPECT_EQ(l->GetPosition(&position), DS_OK);
    EXPECT_EQ(position.z, 3.0f);
    l->Release();
    primary->Release();

    // The primary is created with the same descriptor, CTRL3D included, so the missing listener
    // interface comes from this setting alone.
    ZdsMachine::setListenerRefused(true);
    ASSERT_EQ(sound->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    EXPECT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &listener), E_NOINTERFACE);
    primary->Release();
}

}  // namespace
