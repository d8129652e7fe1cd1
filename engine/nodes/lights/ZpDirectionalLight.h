#pragma once

#include <vector>

#include "ZpLight.h"

// The DirectionalLight node: lights only the siblings in its group, which draws it before
// them and takes it out of scope after them. A light used in nested groups is in scope
// once per group it is drawn in, so it keeps one handle per open scope.
class ZpDirectionalLight : public ZpNodeClass<ZpDirectionalLight, ZpLight> {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x61, 0x05};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"direction", ZpField::SFVec3f, ZpField::ExposedField, "0 0 -1"},
  };

  using ZpNodeClass::ZpNodeClass;

  void renderTraverse(ZpRenderer* renderer) override;
  void goOutOfScope(ZpRenderer* renderer) override;
  ZptVec3f getDirection() override;
  // The headlight follows the camera this way.
  void sendDirection(ZptVec3f const& direction) override;
  // Handles of the scopes still open (null for a scope in which it did not shine).
  size_t getOpenScopes() const { return scopes_.size(); }

private:
  std::vector<ZpRendererLight*> scopes_;
  bool directionWarned_ = false;
};
