#pragma once
// A Sound node's side of the glue: the ports it was handed, null ones included.
#include <vector>

#include "ZmSoundNodeNotifier.h"

class RecordingNotifier : public ZmSoundNodeNotifier {
public:
    void setAudioPort(ZmAudioOutputPort* port) override { ports.push_back(port); }
    ZmAudioOutputPort* last() const { return ports.empty() ? nullptr : ports.back(); }

    std::vector<ZmAudioOutputPort*> ports;
};
