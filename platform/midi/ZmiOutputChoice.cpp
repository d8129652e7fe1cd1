#include "ZmiOutputChoice.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "ZmiFluidSynthSink.h"
#include "ZmiNullSink.h"
#include "ZpEnvSetting.h"

namespace {

bool fileExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

ZmiOutputChoice ZmiOutputChoice::current() {
    ZmiOutputChoice choice;
    const char* text = std::getenv("HALVORN_MIDI");
    if (!text || !*text) {
        // Heard wherever the sound goes, whenever there is a font to play it with.
        choice.kind_ = fileExists(soundFont()) ? Kind::FluidSynth : Kind::Null;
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
