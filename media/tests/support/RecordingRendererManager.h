#pragma once
// The test manager whose default audio renderer is a RecordingAudioRenderer, connected to the
// player's "Audio" output through the manager's own format agreement.
#include <memory>

#include "RecordingAudioRenderer.h"
#include "TestManager.h"

class RecordingRendererManager : public TestManager {
public:
    // Renderers record into recording, with frames of capacity sample frames.
    RecordingRendererManager(ZmTimeSource* source, std::shared_ptr<AudioRecording> recording, long capacity);

    ZmResult addDefaultAudioRenderer(ZmPlayer* player) override;

    // The last renderer made; the player it was connected to owns it.
    RecordingAudioRenderer* renderer() const { return renderer_; }

private:
    std::shared_ptr<AudioRecording> recording_;
    long capacity_;
    RecordingAudioRenderer* renderer_ = nullptr;
};
