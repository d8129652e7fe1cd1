#pragma once

#include <cstdint>
#include <memory>

#include "AuditedMFNode.h"
#include "ZpBoundedGroup.h"
#include "ZpPostCascadeCallback.h"
#include "ZptMatrix.h"

class ZpPickCamera;

// The LOD node: of its levels only the one the viewer's distance from `center` calls for
// takes part in the scene, chosen again in every traversal. A level changes only once
// the viewer is 0.1 percent of the band's width past a range, so a viewer resting on a
// boundary does not make the levels flicker. Its boxes cover every level; collision always
// meets the first level.
class ZpLOD : public ZpNodeClass<ZpLOD, ZpBoundedGroup>, public ZpPostCascadeCallback {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x21};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"level", ZpField::MFNode, ZpField::ExposedField},
      {"center", ZpField::SFVec3f, ZpField::Field, "0 0 0"},
      {"range", ZpField::MFFloat, ZpField::Field},
  };
  static constexpr uint32_t kScheduleFailed = 0xc00004fau;

  using ZpNodeClass::ZpNodeClass;
  ~ZpLOD() override;

  // Chooses the level for a viewer at camera's position, this node's local-to-world matrix
  // being localToWorld, and moves the activation to it. Negative: none. Without a camera the
  // current choice stays.
  virtual int32_t selectLevel(ZpPickCamera const* camera, ZptMatrix const& localToWorld);
  int32_t getCurrent() const { return current_; }

  ZpNode* const* getChildren(int32_t& count) override;
  void renderTraverse(ZpRenderer* renderer) override;
  void preRenderTraverse(ZpRenderer* renderer, uint32_t kinds) override;
  void postRenderTraverse() override;
  void pick(ZpPickManager* manager) override;
  void handleEvent(ZpEventHandler* handler) override;
  void collide(ZpCollisionManager* manager) override;
  void activateTraverse(uint32_t on) override;
  void initialize(ZpSceneManager* sceneManager) override;
  void eventInAboutToChange(short index) override;
  uint32_t eventInChanged(short index) override;

protected:
  uint32_t run(unsigned char priority) override;

private:
  // The values of `level`, brought up to date from its route.
  ZpNode* const* levels(int32_t& count);
  // The entry of `level` at position, or null.
  ZpNode* drawnLevel(int32_t position);

  int32_t current_ = -1;
  int32_t loadLevel_ = 0;
  std::unique_ptr<AuditedMFNode> snapshot_;
};
