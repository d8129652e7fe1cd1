/*
 * Checks ZmWin32NewMidiParser, which loads a whole MIDI file into lists of events by track and a
 * tempo map that turns ticks into nanoseconds. Each test builds a file from bytes, passes it
 * through the load() helper and then asks the reader for its tracks, tempos or result. A damaged
 * file must give ZM_FAIL and leave no tracks behind.
 */
#include <gtest/gtest.h>

#include "MidiFileBuilder.h"
#include "ZmWin32NewMidiParser.h"

namespace {

// The temporary file goes out of scope on return, so what the tests ask afterwards rests on load()
// having read everything.
ZmResult load(ZmWin32NewMidiParser& reader, const Bytes& bytes) {
    TempFile file(bytes);
    return reader.load(file.path());
}

// The bytes are 07 A1 20. A1 is above 7F, so reading it as a signed char would make it negative
// and spoil the sum.
TEST(ZmWin32NewMidiParserTest, TempoBytesAreReadUnsignedBigEndian) {
    ZmWin32NewMidiParser reader;
    ASSERT_EQ(load(reader, midiFile(0, 480, {tempoEvent(0, 0x07A120) + kEndOfTrack})), ZM_OK);
    ASSERT_EQ(reader.getTempoMap().count(), 1);
    EXPECT_EQ(reader.getTempoMap().entry(0).tempo, 500000u);
}

// A tempo track, without its end, and the time that 960 ticks at division 480 take under it.
struct DurationCase {
    const char* name;
    Bytes tempoTrack;
    int64_t nanoseconds;
};

TEST(ZmWin32NewMidiParserTest, TicksBecomeTimeThroughTheTempoMap) {
    // The delta 87 40 is 7 * 128 + 64 = 960 ticks, two quarter notes: 1 s at 500000, which is also
    // the default tempo. With two entries the tempo turns to 0x03D090 = 250000 at tick 480, so the
    // time is 0.5 s + 0.25 s = 0.75 s.
    const Bytes note = {0x00, 0x90, 0x3C, 0x40, 0x87, 0x40, 0x80, 0x3C, 0x00};  // off at 960
    const DurationCase cases[] = {
        {"one entry", tempoEvent(0, 500000), 1000000000},
        {"no entry: the default tempo", {}, 1000000000},
        {"two entries", tempoEvent(0, 500000) + Bytes{0x83, 0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}, 750000000},
        {"a short tempo is ignored", Bytes{0x00, 0xFF, 0x51, 0x02, 0x03, 0xD0}, 1000000000},
        {"a tempo of 0 is ignored", tempoEvent(0, 0), 1000000000},
    };
    for (const DurationCase& c : cases) {
        ZmWin32NewMidiParser reader;
        ASSERT_EQ(load(reader, midiFile(1, 480, {c.tempoTrack + kEndOfTrack, note + kEndOfTrack})), ZM_OK) << c.name;
        int64_t ns = reader.getTempoMap().ticksToNanoseconds(reader.lastTick(), reader.getDivision());
        EXPECT_EQ(reader.lastTick(), 960) << c.name;
        EXPECT_EQ(ns, c.nanoseconds) << c.name;
    }
}

TEST(ZmWin32NewMidiParserTest, ATempoTrackThatComesSecondIsMergedInTickOrder) {
    Bytes first = tempoEvent(0x60, 400000) + kEndOfTrack;  // tick 96
    Bytes second = tempoEvent(0, 600000) + tempoEvent(0x30, 300000) + kEndOfTrack;  // ticks 0, 48
    ZmWin32NewMidiParser reader;
    ASSERT_EQ(load(reader, midiFile(1, 96, {first, second})), ZM_OK);
    const ZmMidiTempoMap& map = reader.getTempoMap();
    ASSERT_EQ(map.count(), 3);
    EXPECT_EQ(map.entry(0).tick, 0);
    EXPECT_EQ(map.entry(0).tempo, 600000u);
    EXPECT_EQ(map.entry(1).tick, 48);
    EXPECT_EQ(map.entry(2).tick, 96);
    // Each stretch counts at the tempo in force before the entry: 48 of 96 ticks at 600000 are 300
    // ms, and 48 more at 300000 are 150 ms. The entry's own 400000 plays no part yet.
    EXPECT_EQ(map.entry(2).time, 300000000 + 150000000);
}

TEST(ZmWin32NewMidiParserTest, RunningStatusAndSysexAreRead) {
    // Three notes, two of them on the running status 0x99, with a sysex between the second and the
    // third. The status outlives the sysex here, and the end of track makes the fifth event.
    Bytes track = {0x00, 0x99, 0x24, 0x40, 0x10, 0x26, 0x40, 0x05, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0x27, 0x40};
    ZmWin32NewMidiParser reader;
    ASSERT_EQ(load(reader, midiFile(0, 96, {track + kEndOfTrack})), ZM_OK);
    const ZmMidiEventList* list = reader.getTrack(0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 5);
    auto* second = dynamic_cast<const ZmMidiChannelEvent*>(list->event(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->data[0], 0x99);
    EXPECT_EQ(second->data[1], 0x26);
    EXPECT_EQ(second->data[2], 0x40);
    // Ticks count from the start of the track: 0x10 + 0x05 = 0x15.
    EXPECT_EQ(list->event(2)->tick, 0x15);
    // An exact type check: a class derived from ZmMidiFileEvent, such as a channel event, would
    // fail it.
    EXPECT_EQ(typeid(*list->event(2)), typeid(ZmMidiFileEvent));
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(reader.channelUsed(c), c == 9) << c;
    }
    EXPECT_EQ(reader.getTrack(1), nullptr);
}

TEST(ZmWin32NewMidiParserTest, ALongerHeaderHasItsExtraBytesSkipped) {
    ZmWin32NewMidiParser reader;
    // The track is found only if the reader goes by the header's stated length of 10, not the
    // usual 6. The two events are the note and the end of track.
    ASSERT_EQ(load(reader, midiFile(0, 96, {Bytes{0x00, 0x90, 0x3C, 0x40} + kEndOfTrack}, 10)), ZM_OK);
    EXPECT_EQ(reader.getTrack(0)->count(), 2);
}

struct DamagedCase {
    const char* name;
    Bytes file;
};

TEST(ZmWin32NewMidiParserTest, DamagedFilesAreRefusedWhole) {
    Bytes good = midiFile(0, 96, {Bytes{0x00, 0x90, 0x3C, 0x40} + kEndOfTrack});
    Bytes pastFile = good;
    pastFile[21] = 0x40;  // the track claims more bytes than the file has
    const DamagedCase cases[] = {
        {"SMPTE division", midiFile(0, 0xE728, {kEndOfTrack})},
        {"division 0", midiFile(0, 0, {kEndOfTrack})},
        {"no header", Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 0}},
        {"a data byte before any status", midiFile(0, 96, {Bytes{0x00, 0x3C, 0x40} + kEndOfTrack})},
        {"a number of five bytes", midiFile(0, 96, {Bytes{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40}})},
        {"a meta event past its chunk", midiFile(0, 96, {Bytes{0x00, 0xFF, 0x01, 0x7F, 0x41}})},
        {"a sysex past its chunk", midiFile(0, 96, {Bytes{0x00, 0xF0, 0x7F, 0x41}})},
        {"an event cut by its chunk", midiFile(0, 96, {Bytes{0x00, 0x90, 0x3C}})},
        {"a track past the file", pastFile},
        {"an empty file", Bytes{}},
    };
    for (const DamagedCase& c : cases) {
        // A fresh reader for each case, so that the track count of 0 cannot be left over from
        // another file.
        ZmWin32NewMidiParser reader;
        EXPECT_EQ(load(reader, c.file), ZM_FAIL) << c.name;
        EXPECT_EQ(reader.getTrackCount(), 0) << c.name;
    }
    ZmWin32NewMidiParser reader;
    EXPECT_EQ(reader.load("/nonexistent/file.mid"), ZM_FAIL);
}

TEST(ZmWin32NewMidiParserTest, AFileCutAtEveryLengthGivesAClearResult) {
    Bytes file = midiFile(1, 480, {tempoEvent(0, 500000) + kEndOfTrack,
                                   Bytes{0x00, 0xC0, 0x05, 0x00, 0x90, 0x3C, 0x40, 0x83, 0x60, 0x3C, 0x00,
                                         0x00, 0xF0, 0x01, 0xF7} + kEndOfTrack});
    // A cut may fall between events or inside one, so either result will do; the point is that
    // load() returns for each length. The whole file, loaded last, must succeed.
    for (size_t length = 0; length < file.size(); ++length) {
        ZmWin32NewMidiParser reader;
        ZmResult result = load(reader, Bytes(file.begin(), file.begin() + static_cast<long>(length)));
        EXPECT_TRUE(result == ZM_OK || result == ZM_FAIL) << length;
    }
    ZmWin32NewMidiParser reader;
    EXPECT_EQ(load(reader, file), ZM_OK);
}

}  // namespace
