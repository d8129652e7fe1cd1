#pragma once

#include <cstdint>

#include "MFFloat.h"
#include "MFString.h"
#include "ZpBindableNode.h"
#include "ZpBindingStackMgr.h"
#include "ZpFieldWarnings.h"

// A bindable description of the avatar and of the allowed kinds of navigation. It holds
// the values, checks visibilityLimit and tells the scene manager when the bound one
// changes; the navigation controller reads and applies them. It binds wherever it is.
class ZpNavigationInfo : public ZpNodeClass<ZpNavigationInfo, ZpBindableNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0701, 0x0114, 0x4e49, 0x80, 0x00, 0x5a, 0x70, 0x4e, 0x61, 0x76, 0x49};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"avatarSize", ZpField::MFFloat, ZpField::ExposedField, "[ 0.25, 1.6, 0.75 ]"},
      {"headlight", ZpField::SFBool, ZpField::ExposedField, "TRUE"},
      {"speed", ZpField::SFFloat, ZpField::ExposedField, "1.0"},
      {"type", ZpField::MFString, ZpField::ExposedField, "[ \"WALK\", \"ANY\" ]"},
      {"visibilityLimit", ZpField::SFFloat, ZpField::ExposedField, "0.0"},
  };
  static constexpr int kindIndex = ZpBindingStackMgr::kNavigationInfo;
  static constexpr uint32_t kInvalidVisibilityLimit = 0x800006ccu;
  static constexpr uint32_t kUnusableSpeed = 0x800006d8u;
  static constexpr uint32_t kUnusableAvatarSize = 0x800006d9u;
  // The navigator steps speeds and avatar sizes in float and squares its steps: beyond
  // this they cannot be used (4 orders of magnitude under a float whose square overflows).
  static constexpr float kLargestUsable = 1e15f;

  ZpNavigationInfo(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);

  int getKindIndex() const override { return kindIndex; }
  int bind(int reason) override;
  void initialize(ZpSceneManager* sceneManager) override;
  uint32_t eventInChanged(short index) override;
  uint32_t isInActiveSceneGraph() const override { return 1; }

  // Current field values, brought up to date from their routes. A speed or avatar size
  // the navigator cannot use reads as the field's default, with one warning per field.
  MFFloat& getAvatarSize();
  bool getHeadlight();
  float getSpeed();
  MFString& getType();
  float getVisibilityLimit();
  // True the first time the navigation controller asks to tell what it makes of `type`.
  bool firstTypeReport() { return unusable_.first(getID<"type">()); }

protected:
  uint32_t run(unsigned char priority) override;

private:
  void checkVisibilityLimit();
  bool usableSpeed(float speed);
  bool usableAvatarSize(MFFloat const& size);

  bool limitWarned_ = false;
  ZpFieldWarnings unusable_;
};
