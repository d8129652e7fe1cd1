#pragma once
// What a Sound node offers the glue of its source clip: the port it is to drive, or null
// when the clip's player goes away.
class ZmAudioOutputPort;

class ZmSoundNodeNotifier {
public:
    virtual void setAudioPort(ZmAudioOutputPort* port) = 0;

protected:
    ~ZmSoundNodeNotifier() = default;
};
