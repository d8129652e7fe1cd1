#pragma once
// The platform manager on a manual time source, with its default audio renderer replaced
// by a stand-in whose answer the test chooses (the real one needs a sound device). Closed,
// never deleted.
#include "ZmWin32Manager.h"

class TestManager : public ZmWin32Manager {
public:
    explicit TestManager(ZmTimeSource* source);

    ZmResult addDefaultAudioRenderer(ZmPlayer* player) override;

    using ZmManager::findMatchingFormat;

    // The answer of addDefaultAudioRenderer; 1 connects a FakeRenderer to "Audio".
    ZmResult audioRendererAnswer = ZM_OK;
    int audioRenderersMade = 0;
};
