#pragma once
// The output HALVORN_MIDI names: "null" or "fluidsynth"; unset or empty, "fluidsynth" when
// the sound font is there and "null" otherwise. Any other value is logged and the default
// taken. A fluidsynth output without its font or library is told once, as the setting's,
// and taken as "null": MIDI plays silently, in time. Read again at every opening.
#include <memory>
#include <string>

#include "ZmiSink.h"

class ZmiOutputChoice {
public:
    enum class Kind { Null, FluidSynth };

    static ZmiOutputChoice current();

    Kind kind() const { return kind_; }
    // The sound font: HALVORN_SOUNDFONT, else the General MIDI font of the timgm6mb package.
    static std::string soundFont();
    // The sink, or null after logging a line that names what is missing.
    std::unique_ptr<ZmiSink> open() const;

private:
    Kind kind_ = Kind::Null;
};
