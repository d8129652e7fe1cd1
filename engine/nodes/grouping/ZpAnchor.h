#pragma once

#include <cstdint>

#include "ZpGroup.h"

// The Anchor node: a group that is a pointer sensor for its own geometry. While the
// pointer is over it its description is the host's status text; a press and a release
// over it ask the scene to load its url with its parameters, resolved against the file
// it was read from. The load itself (target frame, "#name" Viewpoint jumps) is the
// scene's.
class ZpAnchor : public ZpNodeClass<ZpAnchor, ZpGroup> {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x28};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"description", ZpField::SFString, ZpField::ExposedField, "\"\""},
      {"parameter", ZpField::MFString, ZpField::ExposedField},
      {"url", ZpField::MFString, ZpField::ExposedField},
  };

  ZpAnchor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);

  uint32_t isActivePointerSensor() const override { return active_ ? 1 : 0; }
  uint32_t hasActivePointerSensorChild() const override;
  // Always: the Anchor senses the pointer over all of its geometry.
  uint32_t hasEnabledPointerSensorChild() const override { return 1; }
  void handleEvent(ZpEventHandler* handler) override;

  int32_t getBaseURLIndex() const { return baseURLIndex_; }
  bool isOver() const { return over_; }

private:
  void showDescription(bool over);
  void load();

  bool active_ = false;
  bool over_ = false;
  int32_t baseURLIndex_ = 0;
};
