/*
 * Gives a player's "Audio" output a recording renderer if that output exists and has no peer yet,
 * and otherwise answers ZM_FAIL.
 */
#include "RecordingRendererManager.h"

#include "ZmOutputConnectable.h"
#include "ZmPlayer.h"

RecordingRendererManager::RecordingRendererManager(ZmTimeSource* source,
                                                   std::shared_ptr<AudioRecording> recording, long capacity)
    : TestManager(source), recording_(std::move(recording)), capacity_(capacity) {}

ZmResult RecordingRendererManager::addDefaultAudioRenderer(ZmPlayer* player) {
    ZmOutputConnectable* output = nullptr;
    player->getOutputConnectable("Audio", &output);
    if (!output || output->connectedTo()) {
        return ZM_FAIL;
    }
    auto* renderer = new RecordingAudioRenderer(recording_, capacity_);
    ZmResult result = connect(output, renderer);
    // Until connect succeeds nobody else owns the renderer, so a failure deletes it here and
    // leaves renderer_ unchanged.
    if (result != ZM_OK) {
        delete renderer;
        return result;
    }
    renderer_ = renderer;
    return ZM_OK;
}
