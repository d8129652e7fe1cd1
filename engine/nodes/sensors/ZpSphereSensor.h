#pragma once

#include <cstdint>

#include "ZpPointingDeviceSensor.h"
#include "ZpSeamedSurface.h"
#include "ZptRotation.h"

// The SphereSensor node: while the button is held on the sibling geometry, the pointer
// rolls a ball about the local origin through the touched point. Near the ball's edge a
// plane facing the viewer takes over, so the turn goes on beyond the silhouette.
class ZpSphereSensor : public ZpNodeClass<ZpSphereSensor, ZpPointingDeviceSensor> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0764, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x53, 0x70, 0x68, 0x53};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"autoOffset", ZpField::SFBool, ZpField::ExposedField, "TRUE"},
      {"offset", ZpField::SFRotation, ZpField::ExposedField, "0 0 0.1 0"},
      {"rotation_changed", ZpField::SFRotation, ZpField::EventOut, "0 0 0.1 0"},
      {"trackPoint_changed", ZpField::SFVec3f, ZpField::EventOut, "0 0 0"},
  };
  static constexpr uint32_t kNoSeamWarning = 0x80000555u;

  // The drag surface: the sphere of radius r about the origin, and the plane facing the
  // viewer, which cuts it in the seam circle of radius W.
  struct Surface : ZpSeamedSurface<Surface> {
    bool isOnSphere(ZptVec3f const& x) const;
    // The first point of the line from p0 through p1 on the sphere, ahead of p0 or just
    // outside the sphere; false when it misses.
    bool intersectSphere(ZptVec3f const& p0, ZptVec3f const& p1, ZptVec3f& hit) const;
    bool curvedHit(ZptVec3f const& p0, ZptVec3f const& p1, ZptVec3f& hit) const {
      return intersectSphere(p0, p1, hit) && isOnSphere(hit);
    }
    // The rotation that carries a to b over the surface; the warning and no rotation when
    // the seam point between them cannot be found.
    ZptRotation rotationBetween(ZptVec3f const& a, bool aOn, ZptVec3f const& b, bool bOn) const;
  };

  using ZpNodeClass::ZpNodeClass;

  Surface const& getSurface() const { return surface_; }

protected:
  void press(ZpEventHandler* handler) override;
  void drag(ZpEventHandler* handler, unsigned long first) override;
  void release(ZpEventHandler* handler) override;
  void resendDrag() override;

private:
  Surface surface_;
  ZptVec3f last_;
  bool lastOn_ = false;
  ZptRotation accumulated_{0.0f, 0.0f, 0.1f, 0.0f};
};

// The exported factory of the built-in URN fragment ZpSphereSensor.
ZpNode* createZpSphereSensor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
