/*
 * Gives outputs that render no sound their defaults: tempo, clock and PCM calls do nothing, and
 * both queries answer false.
 */
#include "ZmiSink.h"

#include "ZmiPcmOutput.h"

ZmiSink::~ZmiSink() = default;

void ZmiSink::tempo(double, uint32_t) {}

void ZmiSink::advanceTo(double) {}

void ZmiSink::clockChanged(double) {}

bool ZmiSink::rendersSound() const {
    return false;
}

void ZmiSink::setPcmOutput(std::unique_ptr<ZmiPcmOutput>) {}

bool ZmiSink::sounding() const {
    return false;
}
