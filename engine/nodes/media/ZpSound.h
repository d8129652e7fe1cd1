#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "AuditedSFNode.h"
#include "ZpNodeClass.h"
#include "ZpPostCascadeCallback.h"
#include "ZpSoundEllipses.h"
#include "ZpSoundPort.h"
#include "ZptMatrix.h"
#include "ZptVec3f.h"

class ZmVrmlSupport;

// The Sound node: plays its source clip (an AudioClip, or a MovieTexture's sound) through
// the port the clip's glue lends it, at the gain its two ellipsoids give the viewer, and
// panned to the viewer's side when the port pans instead of placing sound in 3D.
//
// Everything but the port hand-over (ZpSoundPort, which may come on the media core's
// thread) runs on the transaction thread.
class ZpSound : public ZpNodeClass<ZpSound, ZpNode>, public ZpPostCascadeCallback {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0a01, 0x0002, 0x534e, 0x80, 0x00, 0x5a, 0x70, 0x53, 0x6e, 0x64, 0x00};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"direction", ZpField::SFVec3f, ZpField::ExposedField, "0 0 1"},
      {"intensity", ZpField::SFFloat, ZpField::ExposedField, "1"},
      {"location", ZpField::SFVec3f, ZpField::ExposedField, "0 0 0"},
      {"maxBack", ZpField::SFFloat, ZpField::ExposedField, "10"},
      {"maxFront", ZpField::SFFloat, ZpField::ExposedField, "10"},
      {"minBack", ZpField::SFFloat, ZpField::ExposedField, "1"},
      {"minFront", ZpField::SFFloat, ZpField::ExposedField, "1"},
      {"priority", ZpField::SFFloat, ZpField::ExposedField, "0"},
      {"source", ZpField::SFNode, ZpField::ExposedField, "NULL"},
      {"spatialize", ZpField::SFBool, ZpField::Field, "TRUE"},
  };

  enum Change : uint16_t {
    SourceChange = 1,
    DirectionChange = 2,
    MaxBackChange = 4,
    MaxFrontChange = 8,
    MinBackChange = 0x10,
    MinFrontChange = 0x20,
    IntensityChange = 0x40,
    PriorityChange = 0x80,
    LocationChange = 0x100,
  };
  static constexpr uint32_t kKidType = 2;
  static constexpr unsigned char kApplyPriority = 3;

  ZpSound(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  ~ZpSound() override;

  void initialize(ZpSceneManager* sceneManager) override;
  void eventInAboutToChange(short index) override;
  uint32_t eventInChanged(short index) override;
  void preRenderTraverse(ZpRenderer* renderer, uint32_t mask) override;
  void activateTraverse(uint32_t entering) override;
  uint32_t getKidType() const override { return kKidType; }
  uint32_t getCollisionType() const override { return 2; }

  ZpSoundPort& getPort() { return port_; }
  ZmVrmlSupport* getSourceSupport() const { return support_; }

protected:
  uint32_t run(unsigned char priority) override;

private:
  // Finds the source's glue and joins it.
  // The intensity field, clamped for the port with one warning when it must be.
  void readIntensity();
  void attachSource();
  void detachSource();
  void readRanges();
  // The viewer's levels from the last matrices met.
  void updateLevels(ZptVec3f const& viewer, ZptMatrix const& view);

  ZpSceneManager* sceneManager_ = nullptr;
  ZpSoundPort port_;
  ZpSoundEllipses ellipses_;
  ZptVec3f location_;
  ZptMatrix matrix_;
  ZptMatrix inverse_;
  bool matrixKnown_ = false;
  ZmVrmlSupport* support_ = nullptr;
  std::unique_ptr<AuditedSFNode> previousSource_;
  std::mutex mutex_;
  uint16_t changes_ = 0;
};

ZpNode* createZpSound(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
