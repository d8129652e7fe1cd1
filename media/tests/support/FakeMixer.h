#pragma once
// A mixer without a sound device: it keeps the settings it is handed, counts device opens
// and closes, and answers initMixer with the code the test chooses.
#include <atomic>
#include <string>
#include <vector>

#include "ZmMixer.h"

class FakeMixer : public ZmMixer {
public:
    // Shared with the test, which may outlive the mixer: what was done, in order.
    explicit FakeMixer(std::vector<std::string>* journal = nullptr) : journal_(journal) {}
    ~FakeMixer() override;

    ZmResult initMixer(void* hwnd) override;
    ZmResult closeMixer() override;
    ZmResult initDirectSound() override;
    ZmResult closeDirectSound(char closePorts) override;
    ZmResult setAudibleMode(ZmAudibleMode_s mode) override;
    ZmAudibleMode_s getAudibleMode() override { return mode; }
    ZmResult setSpatializeSounds(char spatialize) override;
    char getSpatializeSounds() override { return spatialize; }
    ZmResult setSpeakerConfig(ZmSpeakerConfiguration config) override;
    ZmSpeakerConfiguration getSpeakerConfig() override { return speakers; }
    ZmResult getDiagnostics(ZmDiagnostics& report) override;
    void setMidiCapable(char capable) override { this->report.midiCapable = capable; }
    ZmResult setListenerLocation(const float*, const float*, const float*) override;

    ZmResult initAnswer = ZM_OK;
    void* window = nullptr;
    ZmAudibleMode_s mode = MUTE_NOT_ACTIVE;
    char spatialize = 0;
    ZmSpeakerConfiguration speakers{};
    ZmDiagnostics report;
    int listenerUpdates = 0;
    std::atomic<int> deviceOpens{0};

private:
    void note(const char* what);
    std::vector<std::string>* journal_;
};
