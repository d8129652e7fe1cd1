#include "TestManager.h"

#include "FakeRenderer.h"
#include "ZmOutputConnectable.h"
#include "ZmPlayer.h"

TestManager::TestManager(ZmTimeSource* source) : ZmWin32Manager(nullptr, source) {}

ZmResult TestManager::addDefaultAudioRenderer(ZmPlayer* player) {
    if (audioRendererAnswer != ZM_OK) {
        return audioRendererAnswer;
    }
    ZmOutputConnectable* output = nullptr;
    player->getOutputConnectable("Audio", &output);
    if (!output) {
        return ZM_FAIL;
    }
    ++audioRenderersMade;
    // The player's shutdown deletes what it finds behind its outputs.
    output->connectTo((new FakeRenderer())->input());
    return ZM_OK;
}
