// midi_render_driver FILE.mid OUT.raw: plays FILE through the stream converter and a MIDI
// stream on a clock stepped as fast as it renders (10 ms a step), with the "fluidsynth"
// output writing 16-bit stereo at 44100 Hz to OUT.raw, until the file has played out and
// two seconds of tail are rendered. Exit status 0 when it did and sound was written.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "ZmWin32MidiParser.h"
#include "ZmiMidi.h"
#include "ZmiPcmOutput.h"
#include "StepClock.h"

namespace {

// What was rendered: a file played as silence measured nothing.
struct Rendered {
    size_t frames = 0;
    bool audible = false;
};

class FileOutput : public ZmiPcmOutput {
public:
    FileOutput(std::FILE* file, Rendered* rendered) : file_(file), rendered_(rendered) {}
    void write(const int16_t* frames, size_t count) override {
        rendered_->frames += std::fwrite(frames, 4, count, file_);
        // Louder than the synthesizer's dither, which never leaves its lowest bits.
        for (size_t i = 0; i < count * 2 && !rendered_->audible; ++i) rendered_->audible = std::abs(frames[i]) > 16;
    }

private:
    std::FILE* file_;
    Rendered* rendered_;
};

// The player's buffer protocol, without the player: two buffers, refilled on MOM_DONE.
struct Feed {
    ZmMidiStreamControls controls;
    std::unique_ptr<ZmWin32MidiParser> converter;
    ZmMidiStreamBuffer buffers[2];
    char blocks[2][ZmMidiStreamBuffer::kSize];
    int current = 0;
    std::atomic<int> back{0};
    std::atomic<bool> finished{false};
    HMIDISTRM stream = nullptr;
};

void onDone(HMIDIOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
    auto* feed = reinterpret_cast<Feed*>(instance);
    if (message != MOM_DONE) {
        return;
    }
    ++feed->back;
    if (!feed->finished) {
        ZmMidiStreamBuffer& buffer = feed->buffers[feed->current];
        buffer.resetConversion();
        if (feed->converter->convertToBuffer(false, &buffer) == 0) {
            buffer.header.dwBytesRecorded = buffer.bytesRecorded;
            if (midiStreamOut(feed->stream, &buffer.header, sizeof(MIDIHDR)) == MMSYSERR_NOERROR) {
                feed->current ^= 1;
                --feed->back;
                return;
            }
        }
        feed->finished = true;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: midi_render_driver FILE.mid OUT.raw\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        return 1;
    }
    setenv("HALVORN_MIDI", "fluidsynth", 1);
    static Rendered rendered;
    ZmiSetPcmOutputMaker([out] { return std::make_unique<FileOutput>(out, &rendered); });
    Feed feed;
    feed.converter = std::make_unique<ZmWin32MidiParser>(&feed.controls);
    if (!feed.converter->open(argv[1])) {
        std::fprintf(stderr, "midi_render_driver: cannot read %s\n", argv[1]);
        return 1;
    }
    UINT device = MIDI_MAPPER;
    if (midiStreamOpen(&feed.stream, &device, 1, reinterpret_cast<DWORD_PTR>(&onDone),
                       reinterpret_cast<DWORD_PTR>(&feed), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        std::fprintf(stderr, "midi_render_driver: no MIDI device\n");
        return 1;
    }
    StepClock clock;
    ZmiStreamSetClock(feed.stream, &clock);
    MIDIPROPTIMEDIV division{sizeof(MIDIPROPTIMEDIV), feed.converter->getDivision()};
    midiStreamProperty(feed.stream, reinterpret_cast<BYTE*>(&division), MIDIPROP_SET | MIDIPROP_TIMEDIV);
    for (int i = 0; i < 2; ++i) {
        ZmMidiStreamBuffer& buffer = feed.buffers[i];
        buffer.header.lpData = feed.blocks[i];
        buffer.header.dwBufferLength = ZmMidiStreamBuffer::kSize;
        feed.converter->convertToBuffer(i == 0, &buffer);
        buffer.header.dwBytesRecorded = buffer.bytesRecorded;
        midiOutPrepareHeader(reinterpret_cast<HMIDIOUT>(feed.stream), &buffer.header, sizeof(MIDIHDR));
        midiStreamOut(feed.stream, &buffer.header, sizeof(MIDIHDR));
    }
    midiStreamRestart(feed.stream);
    double end = -1.0;
    while (end < 0 || clock.now < end) {
        clock.now += 0.01;
        ZmiStreamClockMoved(feed.stream);
        if (end < 0 && feed.back >= 2) {
            end = clock.now + 2.0;
        }
        if (clock.now > 24 * 3600) {
            return 1;
        }
    }
    midiStreamStop(feed.stream);
    ZmiStreamClockMoved(feed.stream);
    for (auto& buffer : feed.buffers) {
        midiOutUnprepareHeader(reinterpret_cast<HMIDIOUT>(feed.stream), &buffer.header, sizeof(MIDIHDR));
    }
    midiStreamClose(feed.stream);
    ZmiSetPcmOutputMaker(nullptr);
    std::fclose(out);
    std::printf("%.2f s rendered\n", clock.now.load());
    if (!rendered.audible) {
        std::fprintf(stderr, "midi_render_driver: %s played as silence (%zu frames)\n", argv[1], rendered.frames);
        return 1;
    }
    return 0;
}
