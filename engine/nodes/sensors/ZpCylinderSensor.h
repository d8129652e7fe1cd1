#pragma once

#include <cstdint>

#include "ZpPointingDeviceSensor.h"
#include "ZpSeamedSurface.h"
#include "ZptRotation.h"

// The CylinderSensor node: while the button is held on the sibling geometry, the pointer
// turns a rotation about the local y axis. Seen from near the axis it works as a disk (the
// pointer's angle around the axis); otherwise as a cylinder through the touched point,
// continued beyond its silhouette by a vertical plane facing the viewer.
class ZpCylinderSensor : public ZpNodeClass<ZpCylinderSensor, ZpPointingDeviceSensor> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0763, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x43, 0x79, 0x6c, 0x53};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"autoOffset", ZpField::SFBool, ZpField::ExposedField, "TRUE"},
      {"diskAngle", ZpField::SFFloat, ZpField::ExposedField, "0.262"},
      {"maxAngle", ZpField::SFFloat, ZpField::ExposedField, "-1"},
      {"minAngle", ZpField::SFFloat, ZpField::ExposedField, "0"},
      {"offset", ZpField::SFFloat, ZpField::ExposedField, "0"},
      {"rotation_changed", ZpField::SFRotation, ZpField::EventOut, "0 0 0.1 0"},
      {"trackPoint_changed", ZpField::SFVec3f, ZpField::EventOut, "0 0 0"},
  };

  enum Mode : int32_t { Cylinder = 0, DiskAbove = 1, DiskBelow = 2 };

  // The drag surface of cylinder mode: the cylinder of radius r about the y axis, and the
  // vertical plane facing the viewer, which meets it along the two seams. In disk mode only
  // the plane, horizontal through the touched point.
  struct Surface : ZpSeamedSurface<Surface> {
    // Whether x lies on the cylinder part (within the seams) rather than on the plane.
    bool isOnCylinder(ZptVec3f const& x) const;
    // The line's near point on the cylinder x^2 + z^2 = r^2; false when it misses.
    bool intersectCylinder(ZptVec3f const& p0, ZptVec3f const& p1, ZptVec3f& hit) const;
    bool curvedHit(ZptVec3f const& p0, ZptVec3f const& p1, ZptVec3f& hit) const {
      return intersectCylinder(p0, p1, hit) && isOnCylinder(hit);
    }
    // The rotation about y that carries a to b over the surface.
    ZptRotation rotationBetween(ZptVec3f const& a, bool aOn, ZptVec3f const& b, bool bOn) const;
  };

  using ZpNodeClass::ZpNodeClass;

  int32_t getMode() const { return mode_; }
  Surface const& getSurface() const { return surface_; }

protected:
  void press(ZpEventHandler* handler) override;
  void drag(ZpEventHandler* handler, unsigned long first) override;
  void release(ZpEventHandler* handler) override;
  void resendDrag() override;

private:
  int32_t mode_ = Cylinder;
  Surface surface_;
  ZptVec3f last_;
  bool lastOn_ = false;
  float angle_ = 0.0f;
};

// The exported factory of the built-in URN fragment ZpCylinderSensor.
ZpNode* createZpCylinderSensor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
