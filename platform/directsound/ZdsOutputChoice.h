#pragma once
// The output HALVORN_AUDIO names: "null" (also when unset or empty), "wav:FILE" or "alsa".
// Any other value is logged and taken as "null". Read again at every opening.
#include <memory>
#include <string>

#include "ZdsSink.h"

class ZdsOutputChoice {
public:
    enum class Kind { Null, WaveFile, Alsa };

    // The current choice; an unknown value is logged once per opening that reads it.
    static ZdsOutputChoice current(bool logUnknown);

    Kind kind() const { return kind_; }
    const std::string& file() const { return file_; }
    // The device's name in the enumeration and the diagnostics, and its module.
    std::string deviceName() const;
    const char* moduleName() const;
    // The sink, or null after logging a line that names what could not be opened.
    std::unique_ptr<ZdsSink> open() const;

private:
    Kind kind_ = Kind::Null;
    std::string file_;
};
