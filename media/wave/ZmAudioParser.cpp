/*
 * Gives every parser a common duration getter and a virtual destructor.
 */
#include "ZmAudioParser.h"

ZmAudioParser::~ZmAudioParser() = default;

ZmTime ZmAudioParser::getDuration() {
    return duration_;
}
