#pragma once

#include "ZpGenericNode.h"

// A test node that logs every event it receives: its DEF-less type name, the eventIn, the
// value in VRML text and the event time, one log line each, so a world run by the player
// can be checked line by line.
class RecorderNode : public ZpGenericNode {
public:
  RecorderNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);

  uint32_t eventInChanged(short index) override;
};
