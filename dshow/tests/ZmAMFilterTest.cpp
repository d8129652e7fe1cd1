/*
 * Exercises both renderer filters without a real graph, and then their registration. An upstream
 * filter offering one type makes the connection, samples from small private pools are handed
 * straight to the renderer, and a recording consumer supplies empty frames and keeps the filled
 * ones for comparison. Timing is driven by a hand-set clock, so nothing depends on how fast the
 * test runs. The last tests write to the class registry, read back the entries, and check that the
 * manager repairs those that name a different library.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CBaseOutputPin.h"
#include "CFilterMapper.h"
#include "CMemAllocator.h"
#include "ZcCom.h"
#include "ZptLibraryResolver.h"
#include "ZmAMAudio.h"
#include "ZmAMReferenceClock.h"
#include "ZmAMVideo.h"
#include "ZmAudioFrame.h"
#include "ZmAudioOutputConnectable.h"
#include "ZmManualTimeSource.h"
#include "ZmVideoFrame.h"
#include "ZmVideoOutputConnectable.h"
#include "ZsWin32.h"
#include "support/RecordingInput.h"
#include "support/TestManager.h"

extern "C" HRESULT DllRegisterServer();

namespace {

// Builds a wave type with consistent derived fields: 16-bit stereo gives a block of 4 bytes and
// 88200 bytes a second. A formatBytes below the structure's size leaves the fields unwritten, as
// they would not fit the block.
CMediaType waveType(WORD tag, WORD bits, WORD channels, ULONG formatBytes = sizeof(WAVEFORMATEX)) {
    CMediaType type(MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(formatBytes));
    if (formatBytes >= sizeof(WAVEFORMATEX)) {
        wave->wFormatTag = tag;
        wave->nChannels = channels;
        wave->nSamplesPerSec = 22050;
        wave->wBitsPerSample = bits;
        wave->nBlockAlign = static_cast<WORD>(channels * bits / 8);
        wave->nAvgBytesPerSec = 22050u * wave->nBlockAlign;
    }
    return type;
}

// The image size is stored as given, not computed, so a test can state one that does not match the
// picture.
CMediaType pictureType(LONG width, LONG height, WORD bits, DWORD imageSize, const GUID& subtype = MEDIASUBTYPE_RGB24) {
    CMediaType type(MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    info->bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, bits, BI_RGB, imageSize, 0, 0, 0, 0};
    return type;
}

// An upstream filter with one output pin offering a single type, to connect a renderer.
class OfferingFilter : public CBaseFilter {
public:
    explicit OfferingFilter(const CMediaType& type)
        : CBaseFilter("Offering", &lock_, CLSID_NULL), pin_(this, &lock_, type) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &pin_ : nullptr; }

private:
    class Pin : public CBaseOutputPin {
    public:
        Pin(CBaseFilter* filter, CCritSec* lock, const CMediaType& type)
            : CBaseOutputPin("Offering pin", filter, lock, nullptr, u"Output"), type_(type) {}
        // Only the exact type is accepted, so a renderer that refuses it cannot end up connected
        // with something else.
        HRESULT CheckMediaType(const CMediaType* type) override { return *type == type_ ? S_OK : E_FAIL; }
        // Position 0 is the whole list; the next position ends the enumeration.
        HRESULT GetMediaType(int position, CMediaType* type) override {
            if (position != 0) return VFW_S_NO_MORE_ITEMS;
            *type = type_;
            return S_OK;
        }
        HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) override {
            // One buffer of 65536 bytes without alignment or prefix. It only lets the connection
            // complete: the tests take their samples from sampleOf instead.
            ALLOCATOR_PROPERTIES wanted{1, 65536, 1, 0};
            ALLOCATOR_PROPERTIES actual{};
            return allocator->SetProperties(&wanted, &actual);
        }

    private:
        CMediaType type_;
    };

    // Declared before pin_, which is built with its address, so that the lock is constructed first
    // and destroyed last.
    CCritSec lock_;
    Pin pin_;
};

// The consumer end that makes frames of a fixed kind on request.
class FrameMaker : public RecordingInput {
public:
    explicit FrameMaker(std::function<ZmFrame*()> make) : make_(std::move(make)) {}
    // The wait time is ignored and a new frame made at each call, so a renderer under test neither
    // waits nor runs out of frames.
    ZmFrame* getEmptyFrame(const ZmTime&) override { return make_(); }

private:
    std::function<ZmFrame*()> make_;
};

// A sample of length bytes from a pool of its own, filled by fill.
IMediaSample* sampleOf(long length, const std::function<void(BYTE*)>& fill) {
    // The pool holds a single buffer of exactly the wanted length and has to be committed before a
    // buffer can be taken. The caller gets the sample with one reference, and releasing it lets
    // the pool go too.
    auto* pool = new CMemAllocator();
    pool->AddRef();
    ALLOCATOR_PROPERTIES wanted{1, length, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    pool->SetProperties(&wanted, &actual);
    pool->Commit();
    IMediaSample* sample = nullptr;
    pool->GetBuffer(&sample, nullptr, nullptr, 0);
    pool->Release();  // the sample holds the pool
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    fill(data);
    sample->SetActualDataLength(length);
    return sample;
}

// Creates a filter the way a class factory would and returns it with one reference, which the test
// must release.
template <class Filter>
Filter* makeFilter() {
    HRESULT hr = S_OK;
    IUnknown* made = Filter::CreateInstance(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    made->AddRef();
    // CreateInstance returned the IUnknown of the IBaseFilter base, so the way back goes through
    // the same base; a direct cast from IUnknown would be ambiguous or wrong.
    return static_cast<Filter*>(static_cast<IBaseFilter*>(made));
}

class ZmAMFilterTest : public ::testing::Test {
protected:
    // COM is entered and left around each test, as the fixture is built anew for every one.
    ZmAMFilterTest() { CoInitialize(nullptr); }
    ~ZmAMFilterTest() override { CoUninitialize(); }
};

TEST_F(ZmAMFilterTest, AudioTypesOutsideEightOrSixteenBitMonoOrStereoPcmAreRefused) {
    struct Case {
        const char* what;
        CMediaType type;
        HRESULT expected;
    };
    // Keeps a valid wave block under the wrong major type, so it passes the format checks and is
    // refused only by the last one, on the major type.
    CMediaType video = waveType(WAVE_FORMAT_PCM, 16, 2);
    video.SetType(&MEDIATYPE_Video);
    CMediaType noWave = waveType(WAVE_FORMAT_PCM, 16, 2);
    noWave.SetFormatType(&FORMAT_VideoInfo);
    // Each refused case differs from an accepted type in one respect, so the refusal can only come
    // from that. The short block has 16 bytes where WAVEFORMATEX needs 18, and must be refused
    // before its fields are read.
    const Case cases[] = {
        {"8-bit mono", waveType(WAVE_FORMAT_PCM, 8, 1), S_OK},
        {"16-bit stereo", waveType(WAVE_FORMAT_PCM, 16, 2), S_OK},
        {"tag 2", waveType(WAVE_FORMAT_ADPCM, 16, 2), E_FAIL},
        {"24-bit", waveType(WAVE_FORMAT_PCM, 24, 2), E_FAIL},
        {"6 channels", waveType(WAVE_FORMAT_PCM, 16, 6), E_FAIL},
        {"short block", waveType(WAVE_FORMAT_PCM, 16, 2, 16), E_FAIL},
        {"not wave format", noWave, E_INVALIDARG},
        {"not audio", video, E_INVALIDARG},
    };
    ZmAMAudio* audio = makeFilter<ZmAMAudio>();
    for (const Case& c : cases) EXPECT_EQ(audio->CheckMediaType(&c.type), c.expected) << c.what;
    audio->Release();
}

TEST_F(ZmAMFilterTest, VideoTypesOtherThanUncompressed24BitRgbAreRefused) {
    struct Case {
        const char* what;
        CMediaType type;
        HRESULT expected;
    };
    CMediaType compressed = pictureType(64, 48, 24, 0);
    reinterpret_cast<VIDEOINFOHEADER*>(compressed.pbFormat)->bmiHeader.biCompression = 0x32315659;
    CMediaType twoPlanes = pictureType(64, 48, 24, 0);
    reinterpret_cast<VIDEOINFOHEADER*>(twoPlanes.pbFormat)->bmiHeader.biPlanes = 2;
    CMediaType shortBlock = pictureType(64, 48, 24, 0);
    // Only the stated length shrinks, to 80 of the 88 bytes VIDEOINFOHEADER takes; the buffer
    // behind it stays whole.
    shortBlock.cbFormat = 80;
    // The 99-pixel cases tell padded from unpadded sizes: a row of 297 bytes counts as 300. The
    // RGB32 case has an accepted subtype and fails on its depth, and 2048 is tried on both sides
    // to show that the limit itself is still allowed.
    const Case cases[] = {
        {"24-bit, size 0", pictureType(64, 48, 24, 0), S_OK},
        {"24-bit odd width, padded size", pictureType(99, 75, 24, 300 * 75), S_OK},
        {"24-bit odd width, unpadded size", pictureType(99, 75, 24, 297 * 75), E_FAIL},
        {"32-bit", pictureType(64, 48, 32, 0, MEDIASUBTYPE_RGB32), E_FAIL},
        {"not an RGB subtype", pictureType(64, 48, 24, 0, MEDIASUBTYPE_PCM), E_INVALIDARG},
        {"width 0", pictureType(0, 48, 24, 0), E_FAIL},
        {"2048 x 2048, a texture's largest", pictureType(2048, 2048, 24, 0), S_OK},
        {"2049 wide, taken smaller instead", pictureType(2049, 16, 24, 0), E_FAIL},
        {"2049 high, taken smaller instead", pictureType(16, 2049, 24, 0), E_FAIL},
        {"compressed", compressed, E_FAIL},
        {"two planes", twoPlanes, E_FAIL},
        {"short block", shortBlock, E_FAIL},
    };
    ZmAMVideo* video = makeFilter<ZmAMVideo>();
    for (const Case& c : cases) EXPECT_EQ(video->CheckMediaType(&c.type), c.expected) << c.what;
    video->Release();
}

TEST_F(ZmAMFilterTest, AConnectionDescribesTheAgreedSoundToTheMediaCore) {
    ZmAMAudio* audio = makeFilter<ZmAMAudio>();
    auto* upstream = new OfferingFilter(waveType(WAVE_FORMAT_PCM, 8, 1));
    upstream->AddRef();
    // Connecting runs the renderer's CheckMediaType and then its CompleteConnect, which passes the
    // sound's properties to the connectable read below.
    ASSERT_EQ(upstream->GetPin(0)->Connect(audio->GetPin(0), nullptr), S_OK);
    audio->Connectable()->initConnectable(nullptr);
    ZmFormat** formats = nullptr;
    short count = 0;
    ASSERT_EQ(audio->Connectable()->listFormats(formats, &count), ZM_OK);
    ASSERT_EQ(count, 1);
    auto* format = static_cast<ZmAudioFormat*>(formats[0]);
    EXPECT_EQ(format->getSampleFormat(), ZM_SAMPLE_8BIT);
    EXPECT_EQ(format->getChannels(), ZM_CHANNELS_MONO);
    EXPECT_EQ(format->getSamplingRate(), 22050.0f);
    // Only the array is the caller's to delete; the format in it is left to the connectable.
    delete[] formats;
    // Both ends are disconnected, since each connected pin holds a reference to the other and
    // would keep the two filters alive.
    upstream->GetPin(0)->Disconnect();
    audio->GetPin(0)->Disconnect();
    upstream->Release();
    audio->Release();
}

// A sample larger than a frame's room goes downstream over several frames, in order.
TEST_F(ZmAMFilterTest, AnOversizeSoundSampleIsSplitOverFrames) {
    ZmAMAudio* audio = makeFilter<ZmAMAudio>();
    auto* upstream = new OfferingFilter(waveType(WAVE_FORMAT_PCM, 16, 1));
    upstream->AddRef();
    ASSERT_EQ(upstream->GetPin(0)->Connect(audio->GetPin(0), nullptr), S_OK);
    // Room for 100 sounds of 2 bytes, so 200 bytes a frame. The 1000 bytes below fill exactly
    // five, and the last one goes down without an end of stream because it is full.
    FrameMaker input([] { return new ZmAudioFrame(100, 2); });
    ASSERT_EQ(audio->Connectable()->connectTo(&input), ZM_OK);
    IMediaSample* sample = sampleOf(1000, [](BYTE* data) {
        // Neighbouring frames start with different bytes in this pattern: 200 bytes on, the value
        // has moved by 1400, which is 120 modulo 256. A frame lost, repeated or out of order would
        // therefore show.
        for (int i = 0; i < 1000; ++i) data[i] = static_cast<BYTE>(i * 7);
    });
    // Called directly, with neither a running state nor a clock, so only the splitting is tested.
    EXPECT_EQ(audio->DoRenderSample(sample), S_OK);
    sample->Release();
    std::vector<unsigned char> joined;
    int frames = 0;
    while (ZmFrame* frame = audio->Connectable()->getFrameForTime(ZmTime(), ZmTime())) {
        auto* sound = static_cast<ZmAudioFrame*>(frame);
        EXPECT_LE(sound->getFilledCount(), sound->getCapacity());
        joined.insert(joined.end(), sound->getBuffer(), sound->getBuffer() + sound->getFilledCount() * 2);
        ++frames;
        // A frame taken out of the connectable belongs to the test from then on.
        delete frame;
    }
    EXPECT_EQ(frames, 5);
    ASSERT_EQ(joined.size(), 1000u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(joined[i], static_cast<unsigned char>(i * 7)) << i;
    upstream->GetPin(0)->Disconnect();
    audio->GetPin(0)->Disconnect();
    upstream->Release();
    audio->Release();
}

// Padded sample rows are copied into unpadded frame rows one by one, never past the frame
// or the sample (a short sample leaves the rest of the frame as it was).
TEST_F(ZmAMFilterTest, PictureRowsAreCopiedWithTheSampleStride) {
    // 75 rows is the whole picture, 40 a sample that ends early.
    for (long sampleRows : {75L, 40L}) {
        ZmAMVideo* video = makeFilter<ZmAMVideo>();
        auto* upstream = new OfferingFilter(pictureType(99, 75, 24, 0));
        upstream->AddRef();
        ASSERT_EQ(upstream->GetPin(0)->Connect(video->GetPin(0), nullptr), S_OK);
        FrameMaker input([] {
            auto* frame = new ZmVideoFrame(99, 75, ZM_PIXEL_FORMAT_RGB24);
            // Marks bytes that were not written. Row numbers go from 0 to 74, so neither this
            // value nor the 0xAA of the padding can be mistaken for copied picture data.
            std::memset(frame->getPixelData(), 0xEE, 99 * 75 * 3);
            return frame;
        });
        ASSERT_EQ(video->Connectable()->connectTo(&input), ZM_OK);
        IMediaSample* sample = sampleOf(300 * sampleRows, [&](BYTE* data) {
            for (long r = 0; r < sampleRows; ++r)
                for (long x = 0; x < 300; ++x) data[r * 300 + x] = x < 297 ? static_cast<BYTE>(r) : 0xAA;
        });
        EXPECT_EQ(video->DoRenderSample(sample), S_OK);
        sample->Release();
        std::vector<ZmFrame*> filled = input.filled();
        ASSERT_EQ(filled.size(), 1u);
        const unsigned char* pixels = static_cast<ZmVideoFrame*>(filled[0])->getPixelData();
        // The frame is read with a stride of 297. If the padding had been copied along, each row
        // would start 3 bytes further off than the one before, and 0xAA would appear.
        for (long r = 0; r < 75; ++r)
            for (long x = 0; x < 297; ++x)
                ASSERT_EQ(pixels[r * 297 + x], r < sampleRows ? r : 0xEE) << sampleRows << " row " << r << " byte " << x;
        upstream->GetPin(0)->Disconnect();
        video->GetPin(0)->Disconnect();
        upstream->Release();
        video->Release();
    }
}

// A picture that comes too late for its time is dropped; the newest one dropped is shown
// at the end of the stream all the same, so that a stream late at its end shows its last.
TEST_F(ZmAMFilterTest, TheLastPictureIsShownAtTheEndOfTheStreamEvenWhenItCameLate) {
    ZmAMVideo* video = makeFilter<ZmAMVideo>();
    auto* upstream = new OfferingFilter(pictureType(4, 4, 24, 0));
    upstream->AddRef();
    ASSERT_EQ(upstream->GetPin(0)->Connect(video->GetPin(0), nullptr), S_OK);
    FrameMaker input([] { return new ZmVideoFrame(4, 4, ZM_PIXEL_FORMAT_RGB24); });
    ASSERT_EQ(video->Connectable()->connectTo(&input), ZM_OK);
    // The clock stands at 10 s and moves only when told to, so how late a picture is does not
    // depend on the machine.
    ZmManualTimeSource time(10.0);
    auto* clock = new ZmAMReferenceClock(&time);
    clock->AddRef();
    ASSERT_EQ(video->SetSyncSource(clock), S_OK);
    // Stream time 0 is 10 s ago: pictures of the stream's first second are all late.
    ASSERT_EQ(video->Run(0), S_OK);
    // The shade gives the time as well: 0x11 is 17, so that picture runs from 0.17 s to 0.21 s,
    // and 0x22 is 34, from 0.34 s to 0.38 s. Both are more than 9 s late. The 48 bytes are 4 rows
    // of 12, which need no padding.
    for (BYTE shade : {0x11, 0x22}) {
        IMediaSample* sample = sampleOf(48, [&](BYTE* data) { std::memset(data, shade, 48); });
        REFERENCE_TIME start = shade * 100000;
        REFERENCE_TIME end = start + 400000;
        sample->SetTime(&start, &end);
        // A dropped picture is still a successful delivery; an error here would tell the upstream
        // filter to stop.
        EXPECT_EQ(video->Receive(sample), S_OK);
        // The test's reference goes here, so what the renderer shows later lives on the reference
        // it took itself.
        sample->Release();
    }
    EXPECT_TRUE(input.filled().empty()) << "late pictures are dropped";
    EXPECT_EQ(video->EndOfStream(), S_OK);
    std::vector<ZmFrame*> filled = input.filled();
    ASSERT_EQ(filled.size(), 1u);
    // The second shade shows that the newer late picture took the place of the older one.
    EXPECT_EQ(static_cast<ZmVideoFrame*>(filled[0])->getPixelData()[0], 0x22);
    video->Stop();
    upstream->GetPin(0)->Disconnect();
    video->GetPin(0)->Disconnect();
    upstream->Release();
    video->Release();
    // Released after the filter, which was given it as its sync source.
    clock->Release();
}

TEST_F(ZmAMFilterTest, AFilterWithoutItsConnectableAnswersOutOfMemory) {
    // Derived so as to reach the protected connectable_ and bring about the state a failed
    // allocation leaves. Setting it to null also keeps the base destructor from deleting it again.
    // The null result pointer is allowed, as the constructor tests it before writing.
    struct AudioWithout : ZmAMAudio {
        AudioWithout() : ZmAMAudio(nullptr, nullptr) {
            delete connectable_;
            connectable_ = nullptr;
        }
    };
    struct VideoWithout : ZmAMVideo {
        VideoWithout() : ZmAMVideo(nullptr, nullptr) {
            delete connectable_;
            connectable_ = nullptr;
        }
    };
    char* name = nullptr;
    ZmOutputConnectable* out = nullptr;
    auto* audio = new AudioWithout();
    audio->AddRef();
    EXPECT_EQ(audio->GetOutputConnectable(nullptr, &name, &out), E_OUTOFMEMORY);
    audio->Release();
    auto* video = new VideoWithout();
    video->AddRef();
    EXPECT_EQ(video->GetOutputConnectable(nullptr, &name, &out), E_OUTOFMEMORY);
    video->Release();
    // Neither failed call may have written a name, or a caller would free something it was not
    // given.
    EXPECT_EQ(name, nullptr);

    ZmAMVideo* withOne = makeFilter<ZmAMVideo>();
    void* own = nullptr;
    // The counterpart with a connectable, asked for through the private interface as a player
    // would do it, so the forwarding to the filter is covered too.
    ASSERT_EQ(withOne->QueryInterface(IID_IZmRendererFilter, &own), S_OK);
    EXPECT_EQ(static_cast<IZmRendererFilter*>(own)->GetOutputConnectable(nullptr, &name, &out), S_OK);
    EXPECT_STREQ(name, "Video");
    EXPECT_EQ(out, withOne->Connectable());
    std::free(name);
    // This drops a reference of the filter itself, as the interface has no count of its own; the
    // filter goes with the Release that follows.
    static_cast<IZmRendererFilter*>(own)->Release();
    withOne->Release();
}

// Reads a string value under the classes root; a null value name means the key's default value.
// Failures come back as readable text, so a failed comparison prints whether the key or the value
// was absent.
std::string registryText(const std::string& path, const char* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    char text[512] = {};
    DWORD size = sizeof text;
    DWORD type = 0;
    LONG error = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
    RegCloseKey(key);
    return error == ERROR_SUCCESS ? std::string(text) : "<no value>";
}

// Opens the inherited constructors and the filter check to the tests, which call it directly.
class DshowCheckingManager : public TestManager {
public:
    using TestManager::TestManager;
    using ZmWin32Manager::verifyDshowFilters;
};

TEST_F(ZmAMFilterTest, RegistrationWritesBothServersAndTheFiltersAreFoundThen) {
    ASSERT_EQ(DllRegisterServer(), S_OK);
    struct Entry {
        CLSID clsid;
        const char* server;
        const char16_t* filter;
    };
    for (const Entry& e : {Entry{CLSID_ZmAMAudio, "Halvorn AudioRenderer5", u"Halvorn AudioRenderer5"},
                           Entry{CLSID_ZmAMVideo, "Halvorn VideoRenderer5", u"Halvorn VideoRenderer5"}}) {
        OLECHAR text[40];
        StringFromGUID2(e.clsid, text, 40);
        std::string key = "CLSID\\" + ZdsNarrow(text);
        EXPECT_EQ(registryText(key, nullptr), e.server);
        EXPECT_EQ(registryText(key + "\\InprocServer32", "ThreadingModel"), "Both");
        // The default value must hold the path of the loaded library in place of the %MODULE%
        // placeholder. Only the file name is compared, because the folder depends on where the
        // build was put.
        EXPECT_NE(registryText(key + "\\InprocServer32", nullptr).find("libhvm13_dshow.so"), std::string::npos);
        std::u16string name;
        DWORD merit = 0;
        ASSERT_TRUE(CFilterMapper::IsRegistered(e.clsid, &name, &merit));
        EXPECT_EQ(name, e.filter);
        // This is MERIT_DO_NOT_USE from the setup records, with which a graph does not pick the
        // filters by itself when it looks for a renderer.
        EXPECT_EQ(merit, 0x200000u);
    }
    ZmManualTimeSource time;
    auto* manager = new DshowCheckingManager(&time);
    EXPECT_TRUE(manager->verifyDshowFilters());
    manager->closeManager();
}


// Names library as the server of both filters, as another build or install of the player
// sharing the user's registry leaves it.
void registerServer(const std::string& library) {
    for (CLSID clsid : {CLSID_ZmAMAudio, CLSID_ZmAMVideo}) {
        OLECHAR text[40];
        StringFromGUID2(clsid, text, 40);
        HKEY key = nullptr;
        // Creates the key or opens the existing one, and only its default value is replaced below;
        // the threading model and the filter entries stay. A failed ASSERT leaves this helper
        // only, not the calling test.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ("CLSID\\" + ZdsNarrow(text) + "\\InprocServer32").c_str(), 0,
                                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                                 static_cast<DWORD>(library.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
}

// The registry is shared by every build of the player: filters it says come from another
// build's library, or from one that has gone, are registered again from the player's own
// copy; an entry that names the player's own copy, however spelled, is left as it is.
TEST_F(ZmAMFilterTest, FiltersRegisteredFromAnotherLibraryAreTakenFromThePlayersOwn) {
    // Starts from complete entries, so that in each case only the server's path is out of order.
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const std::string own = ZptLibraryResolver::installedCopy("hvm13_dshow");
    ASSERT_FALSE(own.empty()) << "the player's filter library is on the library path";
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "zm_other_build";
    std::filesystem::create_directories(folder / "lib");
    const std::filesystem::path copy = folder / "lib" / "libhvm13_dshow.so";
    // A real copy of the library, so the case differs from the player's own only in where the file
    // lies. Overwriting allows for a copy left by an earlier run.
    std::filesystem::copy_file(own, copy, std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path ownFolder = std::filesystem::path(own).parent_path();
    // Goes up and down again, as in lib/../lib, so the text differs while the file is the same.
    // Comparing paths as plain strings would take it for another library.
    const std::string ownSpelledOtherwise =
        (ownFolder / ".." / ownFolder.filename() / "libhvm13_dshow.so").string();
    const struct {
        const char* what;
        std::string named;
        bool kept;
    } cases[] = {
        {"another build's copy", copy.string(), false},
        {"a library that has gone", (folder / "gone" / "libhvm13_dshow.so").string(), false},
        {"its own copy spelled otherwise", ownSpelledOtherwise, true},
    };
    ZmManualTimeSource time;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes its own path first, so it does not depend on what the one before left.
        registerServer(c.named);
        auto* manager = new DshowCheckingManager(&time);
        EXPECT_TRUE(manager->verifyDshowFilters());
        manager->closeManager();
        for (CLSID clsid : {CLSID_ZmAMAudio, CLSID_ZmAMVideo}) {
            OLECHAR text[40];
            StringFromGUID2(clsid, text, 40);
            const std::string named = registryText("CLSID\\" + ZdsNarrow(text) + "\\InprocServer32", nullptr);
            // An entry to be kept must be the same text, which shows that it was not rewritten. A
            // repaired one is compared as a file, since its spelling is not fixed.
            if (c.kept)
                EXPECT_EQ(named, c.named);
            else
                EXPECT_TRUE(ZptLibraryResolver::sameLibrary(named, own)) << named << " is not " << own;
        }
    }
    // Taking the error code keeps a failed clean-up from throwing and failing the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
