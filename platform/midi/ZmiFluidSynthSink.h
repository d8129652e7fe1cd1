#pragma once
// The "fluidsynth" output: a General MIDI synthesizer (FluidSynth, loaded at run time) whose
// sound is rendered into a PCM output as the stream clock moves, so it follows the clock
// exactly whether that is real or stepped by a test.
#include <cstdint>
#include <memory>
#include <string>

#include "ZmiPcmOutput.h"
#include "ZmiSink.h"

class ZmiFluidSynthSink final : public ZmiSink {
public:
    // Null after logging what is missing: the library or a loadable font.
    static std::unique_ptr<ZmiSink> open(const std::string& soundFont);
    // The library can be loaded and the font file exists (nothing else is tried).
    static bool available(const std::string& soundFont);

    ~ZmiFluidSynthSink() override;

    void message(double time, uint32_t message) override;
    void advanceTo(double time) override;
    void clockChanged(double time) override;
    bool rendersSound() const override { return true; }
    void setPcmOutput(std::unique_ptr<ZmiPcmOutput> output) override;
    bool sounding() const override;

private:
    struct Synth;
    explicit ZmiFluidSynthSink(std::unique_ptr<Synth> synth);
    static std::unique_ptr<Synth>& idleSynth();
    // The idle synthesizer when it has soundFont loaded, else null.
    static std::unique_ptr<Synth> takeIdle(const std::string& soundFont);
    static void keepIdle(std::unique_ptr<Synth> synth);

    std::unique_ptr<Synth> synth_;
    std::unique_ptr<ZmiPcmOutput> output_;
    bool started_ = false;
    double origin_ = 0.0;
    uint64_t renderedFrames_ = 0;
    // Frames rendered since the last one above silence.
    uint64_t quietFrames_ = 0;
};
