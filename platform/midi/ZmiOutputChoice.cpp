#include "ZmiOutputChoice.h"

#include <cstdlib>
#include <cstring>

#include "ZmiFluidSynthSink.h"
#include "ZmiNullSink.h"
#include "ZpEnvSetting.h"

namespace {

bool envIs(const char* name, const char* value) {
    const char* text = std::getenv(name);
    return text && std::strcmp(text, value) == 0;
}

}  // namespace

ZmiOutputChoice ZmiOutputChoice::current() {
    ZmiOutputChoice choice;
    const char* text = std::getenv("HALVORN_MIDI");
    if (!text || !*text) {
        choice.kind_ = envIs("HALVORN_AUDIO", "alsa") ? Kind::FluidSynth : Kind::Null;
    } else if (std::strcmp(text, "fluidsynth") == 0) {
        choice.kind_ = Kind::FluidSynth;
    } else if (std::strcmp(text, "null") != 0) {
        ZpEnvSetting::warnBad("HALVORN_MIDI", text, "is not null or fluidsynth", "null (no MIDI sound)");
    }
    return choice;
}

std::string ZmiOutputChoice::soundFont() {
    const char* text = std::getenv("HALVORN_SOUNDFONT");
    if (text && *text) {
        return text;
    }
    return "/usr/share/sounds/sf2/TimGM6mb.sf2";
}

std::unique_ptr<ZmiSink> ZmiOutputChoice::open() const {
    if (kind_ == Kind::Null) {
        return std::make_unique<ZmiNullSink>();
    }
    return ZmiFluidSynthSink::open(soundFont());
}
