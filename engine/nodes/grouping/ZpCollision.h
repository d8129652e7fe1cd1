#pragma once

#include "VbTime.h"
#include "ZpCollideTimeTarget.h"
#include "ZpGroup.h"

// The Collision node: a group that decides how its children meet the avatar. With
// `collide` FALSE they are only probed for ProximitySensors; with a `proxy` the avatar
// collides with the proxy instead and the children are only probed; `collideTime` tells
// when the avatar last hit something below.
class ZpCollision : public ZpNodeClass<ZpCollision, ZpGroup>, public ZpCollideTimeTarget {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x24};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"collide", ZpField::SFBool, ZpField::ExposedField, "TRUE"},
      {"proxy", ZpField::SFNode, ZpField::Field, "NULL"},
      {"collideTime", ZpField::SFTime, ZpField::EventOut, "0"},
  };
  // Kid type of the ProximitySensor, which the collision walk must reach.
  static constexpr uint32_t kProximityKind = 0x20;

  using ZpNodeClass::ZpNodeClass;

  // A hit below this node: a new time goes out as an event.
  void setCollideTime(VbTime const& time) override;

  void collide(ZpCollisionManager* manager) override;
  void pick(ZpPickManager* manager) override;

protected:
  void updateBox(bool collision) override;

private:
  ZpNode* proxy();
  bool collides();
  void collideChildList(ZpCollisionManager* manager);
};
