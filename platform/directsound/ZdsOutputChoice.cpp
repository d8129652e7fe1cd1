/*
 * Turns the HALVORN_AUDIO setting into a choice, and the choice into a sink. current() reads the
 * environment into a small value object, which can be asked for names without opening anything;
 * open() then tries the output and passes its ownership to the caller. A WAVE file or ALSA output
 * that fails to open gives a null pointer after a warning, while the null choice still gives a
 * sink object.
 */
#include "ZdsOutputChoice.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "ZdsAlsaSink.h"
#include "ZdsNullSink.h"
#include "ZdsWaveFileSink.h"
#include "ZpEnvSetting.h"
#include "ZpLog.h"

ZdsOutputChoice ZdsOutputChoice::current(bool logUnknown) {
    ZdsOutputChoice choice;
    const char* value = std::getenv("HALVORN_AUDIO");
    // Unset, empty and "null" are all valid, so they return the default choice without a warning.
    if (!value || !*value || std::strcmp(value, "null") == 0) return choice;
    if (std::strcmp(value, "alsa") == 0) {
        choice.kind_ = Kind::Alsa;
    } else if (std::strncmp(value, "wav:", 4) == 0 && value[4]) {
        // The value[4] test sends a bare "wav:" to the warning below; "wav:out.wav" stores
        // "out.wav". The string copies the text, so it does not depend on the environment's memory
        // afterwards.
        choice.kind_ = Kind::WaveFile;
        choice.file_ = value + 4;
    } else if (logUnknown) {
        ZpEnvSetting::warnBad("HALVORN_AUDIO", value, "is not null, wav:FILE or alsa", "null (no sound)");
    }
    return choice;
}

std::string ZdsOutputChoice::deviceName() const {
    switch (kind_) {
        case Kind::WaveFile:
            return "WAVE file " + file_;
        case Kind::Alsa:
            return "ALSA default device";
        case Kind::Null:
            break;
    }
    return "Null sound output";
}

const char* ZdsOutputChoice::moduleName() const {
    switch (kind_) {
        case Kind::WaveFile:
            return "wav";
        case Kind::Alsa:
            return "alsa";
        case Kind::Null:
            break;
    }
    return "null";
}

std::unique_ptr<ZdsSink> ZdsOutputChoice::open() const {
    std::string reason;
    // An output that cannot be opened is no reason to stop a world: it runs silent, told
    // once, as the user's setting.
    switch (kind_) {
        case Kind::WaveFile:
            // The opener receives reason by reference, and its text goes into the warning if no
            // sink comes back.
            if (auto sink = ZdsWaveFileSink::open(file_, reason)) return sink;
            ZpEnvSetting::warnUnusable("HALVORN_AUDIO", ("wav:" + file_).c_str(),
                                       ("names a WAVE file that cannot be opened (" + reason +
                                        "); the world runs without sound")
                                           .c_str());
            return nullptr;
        case Kind::Alsa:
            if (auto sink = ZdsAlsaSink::open(reason)) return sink;
            ZpEnvSetting::warnUnusable(
                "HALVORN_AUDIO", "alsa",
                ("names the ALSA device 'default', which cannot be opened (" + reason + "); the world runs without sound")
                    .c_str());
            return nullptr;
        case Kind::Null:
            break;
    }
    return std::make_unique<ZdsNullSink>();
}
