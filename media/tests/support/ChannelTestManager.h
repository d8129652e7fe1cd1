#pragma once
// A manager whose channel types start and stop without a device: the test sets limits and
// exclusions directly and reads the allocation lists. Closed, never deleted.
#include <string>
#include <vector>

#include "ZmWin32Manager.h"

class ChannelTestManager : public ZmWin32Manager {
public:
    ChannelTestManager();

    using ZmManager::channelInfo;
    using ZmManager::releaseWaitingPort;
    using ZmManager::updateChannelInfo;

    // Limits of both types, no exclusion, nothing started.
    void setUp(int16_t rawLimit, int16_t midiLimit, bool exclusive);

    ZmResult startupChannelType(ZmAudioChannelType_s type) override;
    ZmResult shutdownChannelType(ZmAudioChannelType_s type) override;

    // "start RAW", "stop MIDI", ... in call order.
    std::vector<std::string> calls;
    bool startupFails[2] = {false, false};
};
