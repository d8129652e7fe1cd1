#pragma once

#include <cstdint>

#include "ZpBindableNode.h"
#include "ZpBindingStackMgr.h"
#include "ZpFieldWarnings.h"
#include "ZpFogSetUp.h"

// A bindable distance fog. Only the bound one has an effect: the renderer asks it every
// frame to set or clear its fog. The range grows with the scale above the node.
class ZpFog : public ZpNodeClass<ZpFog, ZpBindableNode>, public ZpFogSetUp {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0701, 0x0116, 0x464f, 0x80, 0x00, 0x5a, 0x70, 0x46, 0x6f, 0x67, 0x20};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"color", ZpField::SFColor, ZpField::ExposedField, "1 1 1"},
      {"fogType", ZpField::SFString, ZpField::ExposedField, "\"LINEAR\""},
      {"visibilityRange", ZpField::SFFloat, ZpField::ExposedField, "0"},
  };
  static constexpr int kindIndex = ZpBindingStackMgr::kFog;
  static constexpr uint32_t kBoundKid = 16;
  static constexpr uint32_t kInvalidFogType = 0x800006a5u;
  static constexpr uint32_t kNegativeRangeWarning = 0x800006a6u;

  ZpFog(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);

  int getKindIndex() const override { return kindIndex; }
  int bind(int reason) override;
  void unbind(int reason) override;
  void initialize(ZpSceneManager* sceneManager) override;
  uint32_t eventInChanged(short index) override;
  uint32_t getKidType() const override { return kidType_; }
  void preRenderTraverse(ZpRenderer* renderer, uint32_t kindMask) override;

  void set(ZpRenderer* renderer) override;

  // 0 none, 1 linear, 2 exponential.
  int32_t getMode() const { return mode_; }

private:
  void parseFogType();
  // A negative visibilityRange is told once.
  void checkRange();
  void requestRedraw();

  uint32_t kidType_ = 0;
  int32_t mode_ = 0;
  ZpFieldWarnings warned_;
  float scale_ = 1.0f;
};
