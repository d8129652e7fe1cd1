#pragma once

#include <cstdint>

#include "ZpBindableNode.h"
#include "ZpBindingStackMgr.h"

// A place for the avatar from the world's side. It takes part in binding, but set_bind
// does nothing to it and nothing else reads it.
class ZpAvatarLocus : public ZpNodeClass<ZpAvatarLocus, ZpBindableNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0701, 0x0117, 0x414c, 0x80, 0x00, 0x5a, 0x70, 0x41, 0x76, 0x61, 0x4c};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"position", ZpField::SFVec3f, ZpField::ExposedField, "0 0 0"},
      {"orientation", ZpField::SFRotation, ZpField::ExposedField, "0 0 1 0"},
  };
  static constexpr int kindIndex = ZpBindingStackMgr::kAvatarLocus;

  ZpAvatarLocus(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);

  int getKindIndex() const override { return kindIndex; }
  uint32_t eventInChanged(short index) override;
  uint32_t getKidType() const override;
};
