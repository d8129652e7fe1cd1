/*
 * Checks how ZmWin32MidiParser turns a MIDI file into the event words of a stream buffer.
 * Conversion puts the bytes in a TempFile, opens a converter on it and lends it one buffer; next()
 * converts into that buffer, and events() reads back what the latest next() wrote. The first
 * next() passes reset as true, and later calls go on from where the last one stopped, until kDone.
 * Tests steer tempo and gain through the shared controls, which may change between calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "MidiFileBuilder.h"
#include "ZmWin32MidiParser.h"

namespace {

// One event read back from the buffer: the ticks since the event before it, and the event word.
// The word's top byte is the kind of event. A MIDI message lies below it with its status lowest,
// so 90 3C 40 reads 0x403C90.
struct StreamEvent {
    uint32_t delta;
    uint32_t word;
};

// A converter over an in-memory file, with one stream buffer of its own.
class Conversion {
public:
    explicit Conversion(const Bytes& bytes) : file_(bytes), converter_(&controls) {
        // Sized before its address goes into the header: a later resize could move the bytes and
        // leave lpData dangling.
        data_.resize(ZmMidiStreamBuffer::kSize);
        buffer.header.lpData = data_.data();
        buffer.header.dwBufferLength = ZmMidiStreamBuffer::kSize;
        opened = converter_.open(file_.path());
    }
    int32_t next(bool reset = false) {
        buffer.resetConversion();
        return converter_.convertToBuffer(reset, &buffer);
    }
    std::vector<StreamEvent> events() const {
        std::vector<StreamEvent> found;
        // An event takes three 32-bit words: delta, stream id and event word. The stream id is
        // dropped, and the bound of at + 12 keeps the copy inside the recorded bytes.
        for (uint32_t at = 0; at + 12 <= buffer.bytesRecorded; at += 12) {
            uint32_t words[3];
            std::memcpy(words, data_.data() + at, 12);
            found.push_back({words[0], words[2]});
        }
        return found;
    }
    ZmWin32MidiParser& converter() { return converter_; }

    // Declared before converter_, which is given its address, so that it is built first and
    // destroyed last.
    ZmMidiStreamControls controls;
    ZmMidiStreamBuffer buffer;
    int opened = 0;

private:
    TempFile file_;
    ZmWin32MidiParser converter_;
    std::vector<char> data_;
};

// The tempo has the low 24 bits to itself; a larger value would run into the kind byte.
constexpr uint32_t tempoWord(uint32_t tempo) {
    return static_cast<uint32_t>(MEVT_TEMPO) << 24 | tempo;
}

TEST(ZmWin32MidiParserTest, RunningStatusGivesCompleteNoteOns) {
    Conversion c(midiFile(0, 96, {Bytes{0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E, 0x40} + kEndOfTrack}));
    ASSERT_EQ(c.opened, 1);
    ASSERT_EQ(c.next(true), 0);
    auto events = c.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].word, 0x403C90u);
    EXPECT_EQ(events[1].word, 0x403E90u);
    EXPECT_EQ(events[1].delta, 0u);
    EXPECT_EQ(c.next(), ZmWin32MidiParser::kDone);
}

TEST(ZmWin32MidiParserTest, ADataByteWithoutStatusMakesTheConverterStuckUntilReset) {
    Conversion c(midiFile(0, 96, {Bytes{0x00, 0x3C, 0x40} + kEndOfTrack}));
    ASSERT_EQ(c.opened, 1);
    EXPECT_EQ(c.next(true), ZmWin32MidiParser::kCorrupt);
    EXPECT_EQ(c.next(), ZmWin32MidiParser::kStuck);
}

TEST(ZmWin32MidiParserTest, TempoSetsTheBufferSpanAndIsDividedByTheTempoScale) {
    Conversion c(midiFile(0, 480, {tempoEvent(0, 500000) + Bytes{0x00, 0x90, 0x3C, 0x40} + kEndOfTrack}));
    c.controls.tempoScale = 2.0f;
    ASSERT_EQ(c.next(true), 0);
    EXPECT_EQ(c.converter().getTicksPerBuffer(), 57u);
    EXPECT_EQ(c.converter().getCurrentTempo(), 500000u);
    ASSERT_FALSE(c.events().empty());
    EXPECT_EQ(c.events()[0].word, tempoWord(250000));
}

TEST(ZmWin32MidiParserTest, ATempoChangeRequestRewritesTheCurrentTempoOnlyOnceOneIsKnown) {
    Bytes notes;
    for (int i = 0; i < 200; ++i) {
        notes = notes + Bytes{0x10, 0x90, 0x3C, 0x40};
    }
    // The first 200 notes, 16 ticks apart, keep the tempo event out of the first buffer. The notes
    // after it leave something to convert once the tempo is known.
    Conversion c(midiFile(0, 480, {notes + tempoEvent(0, 400000) + notes + kEndOfTrack}));
    c.controls.tempoChange = true;
    ASSERT_EQ(c.next(true), 0);
    for (const StreamEvent& e : c.events()) {
        EXPECT_NE(e.word >> 24, MEVT_TEMPO) << "no tempo is known yet";
    }
    while (c.converter().getCurrentTempo() == 0) {
        ASSERT_EQ(c.next(), 0);
    }
    // Dividing by the scale gives 400000 / 0.5 = 800000, written ahead of the buffer's notes with
    // no delta of its own.
    c.controls.tempoScale = 0.5f;
    c.controls.tempoChange = true;
    ASSERT_EQ(c.next(), 0);
    ASSERT_FALSE(c.events().empty());
    EXPECT_EQ(c.events()[0].word, tempoWord(800000));
    EXPECT_EQ(c.events()[0].delta, 0u);
}

// The buffer gets 100 * 0.5 = 50, while the control keeps 100, so that a later gain can be applied
// to the file's own value.
TEST(ZmWin32MidiParserTest, ChannelVolumeIsScaledByTheGainAndStoredUnscaled) {
    Conversion c(midiFile(0, 96, {Bytes{0x00, 0xB3, 0x07, 100} + kEndOfTrack}));
    c.controls.gain = 0.5f;
    ASSERT_EQ(c.next(true), 0);
    ASSERT_EQ(c.events().size(), 1u);
    EXPECT_EQ(c.events()[0].word, 0xB3u | 7u << 8 | 50u << 16);
    EXPECT_EQ(c.controls.channelVolumes[3].load(), 100u);
}

// The deltas of the skipped events add up: 10 for the sysex, 3 for the text, 2 for the short tempo
// and the note off's own 5 make 20. Dropping them would play the note off early.
TEST(ZmWin32MidiParserTest, SkippedEventsCarryTheirTimeIntoTheNextDelta) {
    Bytes track = Bytes{0x00, 0x90, 0x3C, 0x40, 0x0A, 0xF0, 0x01, 0xF7, 0x03, 0xFF, 0x01, 0x01, 0x41} +
                  Bytes{0x02, 0xFF, 0x51, 0x02, 0x07, 0xA1} + Bytes{0x05, 0x80, 0x3C, 0x00} + kEndOfTrack;
    Conversion c(midiFile(0, 96, {track}));
    ASSERT_EQ(c.next(true), 0);
    auto events = c.events();
    ASSERT_EQ(events.size(), 2u) << "sysex, text and a short tempo write nothing";
    EXPECT_EQ(events[1].delta, 20u);
    EXPECT_EQ(c.converter().getCurrentTempo(), 0u);
}

// The channels run 1, 2, 0 so that an order by channel would differ from the order by track.
TEST(ZmWin32MidiParserTest, EqualTicksGoLowerTrackFirst) {
    Conversion c(midiFile(1, 96, {Bytes{0x00, 0x91, 0x3C, 0x40} + kEndOfTrack,
                                  Bytes{0x00, 0x92, 0x3C, 0x40} + kEndOfTrack,
                                  Bytes{0x00, 0x90, 0x3C, 0x40} + kEndOfTrack}));
    ASSERT_EQ(c.next(true), 0);
    auto events = c.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].word & 0xFF, 0x91u);
    EXPECT_EQ(events[1].word & 0xFF, 0x92u);
    EXPECT_EQ(events[2].word & 0xFF, 0x90u);
}

TEST(ZmWin32MidiParserTest, ABufferHoldsAboutSixtyMillisecondsAndNothingIsLostBetweenBuffers) {
    Bytes notes = tempoEvent(0, 500000);
    for (int i = 0; i < 100; ++i) {
        notes = notes + Bytes{0x0A, 0x90, static_cast<uint8_t>(i), 0x40};
    }
    Conversion c(midiFile(0, 480, {notes + kEndOfTrack}));
    std::vector<uint32_t> keys;
    bool first = true;
    int buffers = 0;
    while (true) {
        int32_t result = c.next(first);
        first = false;
        if (result == ZmWin32MidiParser::kDone) {
            break;
        }
        ASSERT_EQ(result, 0);
        ++buffers;
        uint32_t span = 0;
        for (const StreamEvent& e : c.events()) {
            span += e.delta;
            // The low byte of a short message is its status. That of tempo 500000, 0x07A120, is
            // 0x20, so the tempo event is not taken for a note.
            if ((e.word & 0xFF) == 0x90) {
                keys.push_back(e.word >> 8 & 0xFF);
            }
        }
        // A buffer may run past its 57 ticks by up to two notes of 10.
        EXPECT_LE(span, 57u + 2 * 10u);
    }
    ASSERT_EQ(keys.size(), 100u);
    for (uint32_t i = 0; i < 100; ++i) {
        EXPECT_EQ(keys[i], i);
    }
    // The notes cover 1000 ticks, which at no more than 77 a buffer take at least 13 buffers.
    EXPECT_GT(buffers, 10);
}

TEST(ZmWin32MidiParserTest, DamagedFilesDoNotOpen) {
    Bytes good = midiFile(0, 96, {Bytes{0x00, 0x90, 0x3C, 0x40} + kEndOfTrack});
    Bytes pastFile = good;
    // Byte 21 is the low byte of the first track's length, which now claims 64 bytes.
    pastFile[21] = 0x40;
    Bytes manyTracks = good;
    // Byte 11 is the low byte of the header's track count, which now claims 64 tracks.
    manyTracks[11] = 0x40;
    const Bytes cases[] = {
        midiFile(0, 0xE728, {kEndOfTrack}),
        midiFile(0, 0, {kEndOfTrack}),
        midiFile(0, 96, {kEndOfTrack}, 5),
        pastFile,
        manyTracks,
        Bytes{'M', 'T', 'h', 'd'},
    };
    int index = 0;
    for (const Bytes& file : cases) {
        Conversion c(file);
        EXPECT_EQ(c.opened, 0) << index;
        EXPECT_EQ(c.next(true), 0) << "a closed converter is done at once";
        EXPECT_EQ(c.next(), ZmWin32MidiParser::kDone);
        ++index;
    }
}

TEST(ZmWin32MidiParserTest, AFileCutAtEveryLengthGivesAClearResult) {
    Bytes file = midiFile(1, 480, {tempoEvent(0, 500000) + kEndOfTrack,
                                   Bytes{0x00, 0xC0, 0x05, 0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x3C, 0x00,
                                         0x00, 0xF0, 0x01, 0xF7, 0x00, 0xFF, 0x01, 0x02, 0x41, 0x42} + kEndOfTrack});
    for (size_t length = 0; length <= file.size(); ++length) {
        Bytes cut(file.begin(), file.begin() + static_cast<long>(length));
        // A cut file keeps claiming its full track lengths; one with them mended plays as far
        // as its bytes go.
        Conversion c(cut);
        int32_t result = c.next(true);
        // Eleven conversions at most: a converter that never reaches an end still holds 0 here and
        // fails the check below instead of hanging the test.
        for (int i = 0; i < 10 && result == 0; ++i) {
            result = c.next();
        }
        EXPECT_TRUE(result == ZmWin32MidiParser::kDone || result == ZmWin32MidiParser::kStuck) << length;
    }
}

}  // namespace
