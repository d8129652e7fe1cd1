/*
 * Checks a WAVE parser against files whose every byte the test chooses, plus one recorded clip. A
 * test builds the bytes, passes them to openAndRead, which writes them to disk and leaves an
 * opened parser in the fixture, then reads samples back and compares them with the bytes that went
 * in. Reading, seeking and asking for the duration all act on that one parser, so openAndRead has
 * to come first, and calling it again replaces the parser. Header problems are expected as result
 * codes, not as exceptions.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "ZmAudioFormat.h"
#include "ZmAudioFrame.h"
#include "ZmWAVEParser.h"
#include "support/HeldFileSource.h"
#include "support/WaveFileBuilder.h"

namespace {

// Plain copies of what the format declared, so they can still be compared once the format itself
// has been released.
struct Layout {
    ZmSampleFormat_s sampleFormat;
    ZmAudioChannels_s channels;
    float rate;
};

// A parser over bytes written to a file of the test's own.
class ZmWAVEParserTest : public ::testing::Test {
protected:
    // Runs open and readHeader on a fresh source and parser, and returns the first result that is
    // not ZM_OK. The layout is filled only on success; after a refusal it keeps what the caller
    // put there. The parser stays in parser_ either way, which lets a test probe it after a
    // refused header.
    ZmResult openAndRead(const Bytes& file, Layout* layout = nullptr) {
        path_ = folder_.write("clip.wav", file);
        source_ = std::make_unique<HeldFileSource>(path_.c_str(), "audio/wav");
        parser_ = std::make_unique<ZmWAVEParser>();
        ZmResult opened = parser_->open(nullptr, source_.get());
        if (opened != ZM_OK) {
            return opened;
        }
        ZmFormat* format = nullptr;
        ZmResult result = parser_->readHeader(&format);
        if (result == ZM_OK) {
            EXPECT_NE(format, nullptr);
            auto* audio = static_cast<ZmAudioFormat*>(format);
            EXPECT_EQ(audio->getStreamStyle(), ZmFormat::STYLE_QUEUED);
            EXPECT_EQ(audio->getIsStreaming(), 0);
            if (layout) {
                *layout = {audio->getSampleFormat(), audio->getChannels(), audio->getSamplingRate()};
            }
            // readHeader handed over a reference that has to be given back here. The layout was
            // copied out just above, so nothing uses the format afterwards.
            format->unref();
        } else {
            // A refused header must leave the pointer null, since a caller would otherwise have a
            // format to release on the failure path.
            EXPECT_EQ(format, nullptr);
        }
        return result;
    }

    // Every sample byte the parser gives, in frames of capacity sample frames, until it
    // reports the end; fails rather than loops when the end never comes.
    Bytes readAll(long capacity, int* frames = nullptr) {
        // Binding the returned temporary to a const reference keeps it alive until the function
        // ends.
        const WaveFields& f = fields();
        // Bytes in one sample frame, one sample for each channel: 16 bits and 2 channels give 16 /
        // 8 * 2 = 4.
        long frameBytes = f.bitsPerSample / 8 * f.channels;
        Bytes out;
        int count = 0;
        // At least one read takes place, so a clip without samples still counts one frame.
        for (char end = 0; !end;) {
            ZmAudioFrame frame(capacity, frameBytes);
            EXPECT_EQ(parser_->readFrame(&frame, &end), ZM_OK);
            // Only the filled part is taken; the last frame is often shorter than its capacity.
            out.insert(out.end(), frame.getBuffer(), frame.getBuffer() + frame.getFilledCount() * frameBytes);
            if (++count > 100000) {
                ADD_FAILURE() << "no end of file";
                break;
            }
        }
        if (frames) {
            *frames = count;
        }
        return out;
    }

    // Copies just the three values the tests use from the parser's record; the remaining fields
    // keep the defaults of WaveFields.
    WaveFields fields() {
        const auto& r = parser_->getFormatRecord();
        WaveFields f;
        f.channels = r.channels;
        f.bitsPerSample = r.bitsPerSample;
        f.samplesPerSecond = r.samplesPerSecond;
        return f;
    }

    // Members are destroyed in reverse order: the parser goes first, then the source it was opened
    // on, and the folder last.
    TempFolder folder_;
    std::string path_;
    std::unique_ptr<HeldFileSource> source_;
    std::unique_ptr<ZmWAVEParser> parser_;
};

WaveFields pcm(uint16_t bits, uint16_t channels, uint32_t rate = 8000) {
    WaveFields f;
    f.bitsPerSample = bits;
    f.channels = channels;
    f.samplesPerSecond = rate;
    return f;
}

// Works on its own copy, so a shared value such as mono8 is unchanged for the cases after it. A
// plain function pointer is enough because the lambdas passed in capture nothing.
WaveFields with(WaveFields f, void (*change)(WaveFields&)) {
    change(f);
    return f;
}

struct HeaderCase {
    const char* what;
    Bytes file;
    ZmResult result;
};

TEST_F(ZmWAVEParserTest, HeadersAreCheckedAgainstThemselvesAndTheFile) {
    // 64 bytes make whole sample frames in both accepted layouts: 64 frames in 8-bit mono, 16
    // frames of 4 bytes in 16-bit stereo. Nothing is dropped at the end, so the output can be
    // compared with the full input.
    const Bytes samples = countingSamples(64);
    const WaveFields mono8 = pcm(8, 1);
    const HeaderCase cases[] = {
        {"plain", waveFile(mono8, samples), ZM_OK},
        {"LIST before fmt", WaveFileBuilder().list().fmt(mono8).data(samples).bytes(), ZM_OK},
        {"odd chunk before fmt", WaveFileBuilder().chunk("junk", {1, 2, 3}).fmt(mono8).data(samples).bytes(), ZM_OK},
        {"odd chunk before data", WaveFileBuilder().fmt(mono8).chunk("fact", {9, 9, 9, 9, 9}).data(samples).bytes(),
         ZM_OK},
        {"fmt with an extension", WaveFileBuilder().fmt(mono8, {0, 0}).data(samples).bytes(), ZM_OK},
        {"odd fmt length", WaveFileBuilder().fmt(mono8, {7}).data(samples).bytes(), ZM_OK},
        {"16-bit stereo", waveFile(pcm(16, 2, 44100), samples), ZM_OK},
        {"block align 4 for 16-bit mono",
         waveFile(with(pcm(16, 1), [](WaveFields& f) { f.blockAlign = 4; }), samples), ZM_NOT_WAVE_FILE},
        {"wrong average bytes per second",
         waveFile(with(mono8, [](WaveFields& f) { f.averageBytesPerSecond = 8001; }), samples), ZM_NOT_WAVE_FILE},
        {"24 bits", waveFile(pcm(24, 1), samples), ZM_NOT_WAVE_FILE},
        {"0 channels", waveFile(pcm(8, 0), samples), ZM_NOT_WAVE_FILE},
        {"3 channels", waveFile(pcm(8, 3), samples), ZM_NOT_WAVE_FILE},
        {"rate 0", waveFile(pcm(8, 1, 0), samples), ZM_NOT_WAVE_FILE},
        {"RIFX", WaveFileBuilder("RIFX").fmt(mono8).data(samples).bytes(), ZM_NOT_WAVE_FILE},
        {"no WAVE", WaveFileBuilder("RIFF", "AVI ").fmt(mono8).data(samples).bytes(), ZM_NOT_WAVE_FILE},
        {"no data chunk", WaveFileBuilder().fmt(mono8).list().bytes(), ZM_NOT_WAVE_FILE},
        {"no fmt chunk", WaveFileBuilder().data(samples).bytes(), ZM_NOT_WAVE_FILE},
        {"fmt shorter than 16 bytes", WaveFileBuilder().chunk("fmt ", Bytes(14, 1)).data(samples).bytes(),
         ZM_NOT_WAVE_FILE},
        {"chunk before data runs past the end",
         WaveFileBuilder().fmt(mono8).chunkDeclaring("LIST", 0x7ffffff0u, Bytes(10, 0)).data(samples).bytes(),
         ZM_NOT_WAVE_FILE},
        {"chunk before fmt runs past the end",
         WaveFileBuilder().chunkDeclaring("LIST", 0xffffffffu, Bytes(10, 0)).fmt(mono8).data(samples).bytes(),
         ZM_NOT_WAVE_FILE},
        {"fmt runs past the end", WaveFileBuilder().chunkDeclaring("fmt ", 4000, Bytes(16, 1)).bytes(),
         ZM_NOT_WAVE_FILE},
        {"format tag 2", waveFile(with(mono8, [](WaveFields& f) { f.formatTag = 2; }), samples), ZM_CANNOT_RENDER},
        {"empty file", Bytes{}, ZM_NOT_WAVE_FILE},
    };
    for (const HeaderCase& c : cases) {
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the label
        // tells which one failed.
        EXPECT_EQ(openAndRead(c.file), c.result) << c.what;
        // Reading the samples back shows that skipped chunks and padding left the parser at the
        // right byte; a result of ZM_OK alone would not.
        if (c.result == ZM_OK) {
            EXPECT_EQ(readAll(16), samples) << c.what;
        }
    }
}

TEST_F(ZmWAVEParserTest, AValidHeaderCutShortAnywhereIsRefused) {
    // Without samples the file is all header: 12 bytes of RIFF and WAVE, 8 + 16 for the fmt chunk
    // and 8 for the data chunk's own header, 44 in total. Each shorter length from 0 to 43 is then
    // tried.
    const Bytes file = waveFile(pcm(16, 2), {});
    ASSERT_EQ(file.size(), 44u);
    for (size_t length = 0; length < file.size(); ++length) {
        EXPECT_EQ(openAndRead(Bytes(file.begin(), file.begin() + long(length))), ZM_NOT_WAVE_FILE) << length;
    }
    // The whole header is a clip of no samples.
    EXPECT_EQ(openAndRead(file), ZM_OK);
    // parser_ now belongs to the complete file, the last one opened.
    EXPECT_TRUE(parser_->getDuration() == ZmTime::zero());
    int frames = 0;
    EXPECT_TRUE(readAll(16, &frames).empty());
    // The single read delivers no samples and reports the end at once.
    EXPECT_EQ(frames, 1);
}

TEST_F(ZmWAVEParserTest, TheLayoutIsDeclaredFromBitsAndChannels) {
    const struct {
        uint16_t bits, channels;
        ZmSampleFormat_s sampleFormat;
        ZmAudioChannels_s declared;
    } cases[] = {
        {8, 1, ZM_SAMPLE_8BIT, ZM_CHANNELS_MONO},
        {16, 2, ZM_SAMPLE_16BIT, ZM_CHANNELS_STEREO},
        {8, 2, ZM_SAMPLE_8BIT, ZM_CHANNELS_STEREO},
        {16, 1, ZM_SAMPLE_16BIT, ZM_CHANNELS_MONO},
    };
    for (const auto& c : cases) {
        Layout layout{};
        // The 8 bytes hold whole sample frames in all four layouts, from 8 frames in 8-bit mono to
        // 2 in 16-bit stereo.
        ASSERT_EQ(openAndRead(waveFile(pcm(c.bits, c.channels, 22050), countingSamples(8)), &layout), ZM_OK);
        EXPECT_EQ(layout.sampleFormat, c.sampleFormat) << c.bits << " bits " << c.channels << " channels";
        EXPECT_EQ(layout.channels, c.declared) << c.bits << " bits " << c.channels << " channels";
        EXPECT_EQ(layout.rate, 22050.0f);
    }
}

// Duration follows the whole sample frames really in the file, cut to the microsecond. One stereo
// 16-bit frame at rate 3 lasts 333333.3 us and gives 333333. A chunk declaring 10000 bytes but
// holding 3000 gives 3000 / 8000 s, or 375000 us. With 1001 bytes of 16-bit mono the odd byte is
// left out, so 500 frames at 8000 give 62500 us.
TEST_F(ZmWAVEParserTest, TheDurationIsThatOfTheSampleFramesPresent) {
    const struct {
        const char* what;
        Bytes file;
        ZmTime duration;
        // Counted in bytes, not in sample frames.
        size_t played;
    } cases[] = {
        {"one second", waveFile(pcm(8, 1), countingSamples(8000)), ZmTime(1, 0), 8000},
        {"a third, truncated", waveFile(pcm(16, 2, 3), countingSamples(4)), ZmTime(0, 333333), 4},
        {"data chunk longer than the file",
         WaveFileBuilder().fmt(pcm(8, 1)).chunkDeclaring("data", 10000, countingSamples(3000)).bytes(),
         ZmTime(0, 375000), 3000},
        {"half a sample frame at the end", waveFile(pcm(16, 1), countingSamples(1001)), ZmTime(0, 62500), 1000},
        {"trailing LIST chunk", WaveFileBuilder().fmt(pcm(8, 1)).data(countingSamples(800)).list(40).bytes(),
         ZmTime(0, 100000), 800},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(openAndRead(c.file), ZM_OK) << c.what;
        EXPECT_TRUE(parser_->getDuration() == c.duration)
            << c.what << ": " << parser_->getDuration().sec() << " s " << parser_->getDuration().usec() << " us";
        // The expected bytes are the beginning of what was written, so an odd last byte or a
        // following LIST chunk showing up as sound would fail here.
        EXPECT_EQ(readAll(100), countingSamples(c.played)) << c.what;
    }
}

TEST_F(ZmWAVEParserTest, SamplesMadeByAnotherProgramReadAsTheyAre) {
    const Bytes file = readFile(std::string(MEDIA_TEST_FILES) + "/sox-sine-stereo.wav");
    // 1644 bytes less the 44 of the header leave 1600, which is 400 frames of 4 bytes; at 8000 a
    // second they last the 50000 us expected below.
    ASSERT_EQ(file.size(), 1644u);
    Layout layout{};
    ASSERT_EQ(openAndRead(file, &layout), ZM_OK);
    EXPECT_EQ(layout.sampleFormat, ZM_SAMPLE_16BIT);
    EXPECT_EQ(layout.channels, ZM_CHANNELS_STEREO);
    EXPECT_EQ(layout.rate, 8000.0f);
    EXPECT_TRUE(parser_->getDuration() == ZmTime(0, 50000));
    EXPECT_EQ(readAll(64), Bytes(file.begin() + 44, file.end()));
}

TEST_F(ZmWAVEParserTest, FramesFillAfterWhatTheyHoldAndTheEndComesWithTheLastSamples) {
    const Bytes samples = countingSamples(40);
    ASSERT_EQ(openAndRead(waveFile(pcm(16, 2), samples)), ZM_OK);  // 10 sample frames

    // Room for 6 sample frames of 4 bytes. With 2 already counted as filled, the parser may add 4,
    // which land at bytes 8 to 24 of the buffer.
    ZmAudioFrame frame(6, 4);
    frame.setFilledCount(2);
    // Starts at 1 so that the check for 0 proves readFrame wrote the flag.
    char end = 1;
    ASSERT_EQ(parser_->readFrame(&frame, &end), ZM_OK);
    EXPECT_EQ(frame.getFilledCount(), 6);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(Bytes(frame.getBuffer() + 8, frame.getBuffer() + 24), Bytes(samples.begin(), samples.begin() + 16));

    // A full frame takes nothing.
    ASSERT_EQ(parser_->readFrame(&frame, &end), ZM_OK);
    EXPECT_EQ(frame.getFilledCount(), 6);
    EXPECT_EQ(end, 0);

    // The six frames left fill a frame exactly: the end is reported with them, not after.
    ZmAudioFrame last(6, 4);
    ASSERT_EQ(parser_->readFrame(&last, &end), ZM_OK);
    EXPECT_EQ(last.getFilledCount(), 6);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(Bytes(last.getBuffer(), last.getBuffer() + 24), Bytes(samples.begin() + 16, samples.end()));
}

TEST_F(ZmWAVEParserTest, SeeksLandOnWholeSampleFrames) {
    const Bytes samples = countingSamples(40);  // 10 frames of 4 bytes
    ASSERT_EQ(openAndRead(waveFile(pcm(16, 2), samples)), ZM_OK);
    const struct {
        // A byte offset into the sample data, not into the file. It is rounded down to a whole
        // 4-byte frame, so 6 and 7 both give 4 and 39 gives 36; anything beyond 40 bytes stops at
        // 40, and negative offsets are refused.
        long offset;
        ZmResult result;
        size_t from;
    } cases[] = {
        {0, ZM_OK, 0},   {4, ZM_OK, 4},    {6, ZM_OK, 4},           {7, ZM_OK, 4},
        {39, ZM_OK, 36}, {40, ZM_OK, 40},  {4000, ZM_OK, 40},       {LONG_MAX, ZM_OK, 40},
        {-1, ZM_FAIL, 40}, {LONG_MIN, ZM_FAIL, 40},
    };
    // One parser serves all the cases, so each seek after the first also starts from a file
    // already read to its end.
    for (const auto& c : cases) {
        if (c.result == ZM_FAIL) {
            // A refused seek leaves the file where it was, here at the end.
            ASSERT_EQ(parser_->seek(40), ZM_OK);
        }
        EXPECT_EQ(parser_->seek(c.offset), c.result) << c.offset;
        // Three frames to a read means 12 bytes at a time, so the 40 bytes never divide evenly.
        // Starting at 40 yields an empty result.
        EXPECT_EQ(readAll(3), Bytes(samples.begin() + long(c.from), samples.end())) << c.offset;
    }
}

TEST_F(ZmWAVEParserTest, NothingIsReadWithoutAFileOrAHeader) {
    // A local parser that never opens anything, kept through three failing opens: a null path, a
    // path with no file and no source at all.
    ZmWAVEParser parser;
    HeldFileSource noFile(nullptr, "audio/wav");
    EXPECT_EQ(parser.open(nullptr, &noFile), ZM_WAVE_OPEN_FAILED);
    HeldFileSource missing(folder_.path("missing.wav").c_str(), "audio/wav");
    EXPECT_EQ(parser.open(nullptr, &missing), ZM_WAVE_OPEN_FAILED);
    EXPECT_EQ(parser.open(nullptr, nullptr), ZM_WAVE_OPEN_FAILED);

    ZmFormat* format = nullptr;
    EXPECT_EQ(parser.readHeader(&format), ZM_FAIL);
    ZmAudioFrame frame(4, 1);
    char end = 0;
    EXPECT_EQ(parser.readFrame(&frame, &end), ZM_FAIL);
    EXPECT_EQ(parser.seek(0), ZM_FAIL);
    // Minus one second stands for an unknown duration, distinct from the zero of an empty clip.
    EXPECT_TRUE(parser.getDuration() == ZmTime(-1, 0));

    // Opened but refused: still no samples.
    ASSERT_EQ(openAndRead(waveFile(pcm(8, 0), countingSamples(4))), ZM_NOT_WAVE_FILE);
    // The open succeeded here, so it is the refused header alone that blocks reading and seeking.
    EXPECT_EQ(parser_->readFrame(&frame, &end), ZM_FAIL);
    EXPECT_EQ(parser_->seek(0), ZM_FAIL);
}

}  // namespace
