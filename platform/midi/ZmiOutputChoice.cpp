/*
 * Picks the MIDI output from the environment and opens it. current() reads the two settings,
 * settles on a kind and then checks that a synthesizer choice can sound, warning and falling back
 * to null when it cannot. open() acts on that kind, reading the font path again, and has its own
 * fallback, so it returns a sink either way.
 */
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
    const std::string font = soundFont();
    const char* fontSetting = std::getenv("HALVORN_SOUNDFONT");
    // An empty variable counts as unset, here and in soundFont().
    const bool fontNamed = fontSetting && *fontSetting;
    if (!text || !*text) {
        // Heard wherever the sound goes, whenever there is a font to play it with.
        if (fileExists(font)) {
            choice.kind_ = Kind::FluidSynth;
        } else if (fontNamed) {
            ZpEnvSetting::warnUnusable("HALVORN_SOUNDFONT", fontSetting, "names no file; MIDI plays silently");
        }
    } else if (std::strcmp(text, "fluidsynth") == 0) {
        choice.kind_ = Kind::FluidSynth;
    } else if (std::strcmp(text, "null") != 0) {
        // An unknown value acts as an unset one: the synthesizer if the font exists, else null.
        // The warning names which.
        const std::string fallback =
            fileExists(font) ? "fluidsynth" : "null (no MIDI sound: there is no sound font at '" + font + "')";
        ZpEnvSetting::warnBad("HALVORN_MIDI", text, "is not null or fluidsynth", fallback.c_str());
        if (fileExists(font)) choice.kind_ = Kind::FluidSynth;
    }
    if (choice.kind_ != Kind::FluidSynth || ZmiFluidSynthSink::available(font)) return choice;
    // What was asked for cannot sound: the setting is told once, and MIDI plays silently,
    // in time, as with null.
    if (!fileExists(font)) {
        // A missing font that was named is reported against its own setting; otherwise the default
        // path is the missing one and HALVORN_MIDI is reported.
        if (fontNamed)
            ZpEnvSetting::warnUnusable("HALVORN_SOUNDFONT", fontSetting, "names no file; MIDI plays silently");
        else
            ZpEnvSetting::warnUnusable("HALVORN_MIDI", text,
                                       ("needs a sound font, and there is none at '" + font +
                                        "' (HALVORN_SOUNDFONT names another); MIDI plays silently")
                                           .c_str());
    } else if (text && *text) {
        // The font exists here, so the library is what failed. With HALVORN_MIDI unset this
        // function adds no warning.
        ZpEnvSetting::warnUnusable("HALVORN_MIDI", text,
                                   "needs the FluidSynth library, which cannot be loaded; MIDI plays silently");
    }
    choice.kind_ = Kind::Null;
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
    // A synthesizer that cannot start was told as the setting's: MIDI plays silently.
    if (auto sink = ZmiFluidSynthSink::open(soundFont())) return sink;
    // A font file that exists can still fail to load, which shows only once it is opened.
    return std::make_unique<ZmiNullSink>();
}
