/*
 * Stands in for device start and stop: each request is logged in calls and reflected in the type's
 * started flag, which the inherited allocation code can then work with.
 */
#include "ChannelTestManager.h"

namespace {
const char* typeName(ZmAudioChannelType_s type) {
    return type == RAW ? "RAW" : "MIDI";
}
}  // namespace

ChannelTestManager::ChannelTestManager() : ZmWin32Manager(nullptr) {}

void ChannelTestManager::setUp(int16_t rawLimit, int16_t midiLimit, bool exclusive) {
    channelInfo(RAW).limit = rawLimit;
    channelInfo(MIDI).limit = midiLimit;
    // Exclusion is set in both directions, so it holds whichever type starts first.
    channelInfo(RAW).excludedBy[MIDI] = exclusive;
    channelInfo(MIDI).excludedBy[RAW] = exclusive;
}

ZmResult ChannelTestManager::startupChannelType(ZmAudioChannelType_s type) {
    // Logged before the failure check, so a refused start still appears in calls while started
    // keeps its old value.
    calls.push_back(std::string("start ") + typeName(type));
    if (startupFails[type]) {
        return ZM_FAIL;
    }
    channelInfo(type).started = 1;
    return ZM_OK;
}

ZmResult ChannelTestManager::shutdownChannelType(ZmAudioChannelType_s type) {
    calls.push_back(std::string("stop ") + typeName(type));
    channelInfo(type).started = 0;
    return ZM_OK;
}
