#pragma once

#include <cstdint>
#include <vector>

#include "ZpFaceSetGeometry.h"
#include "ZpNodeClass.h"
#include "ZptVec3f.h"

// The VRML Extrusion: a cross-section swept along a spine, scaled and rotated per spine
// point, with optional caps. It makes one ring of vertices per spine point in that
// point's spine-aligned frame, two triangles per side quad, the caps and the texture
// coordinates; the face set makes the normals from the crease angle. Every change builds
// a new face set.
class ZpExtrusion : public ZpNodeClass<ZpExtrusion, ZpFaceSetGeometry> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e6113, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x45, 0x78, 0x74, 0x72};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"set_crossSection", ZpField::MFVec2f, ZpField::EventIn},
      {"set_orientation", ZpField::MFRotation, ZpField::EventIn},
      {"set_scale", ZpField::MFVec2f, ZpField::EventIn},
      {"set_spine", ZpField::MFVec3f, ZpField::EventIn},
      {"beginCap", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"ccw", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"convex", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"creaseAngle", ZpField::SFFloat, ZpField::Field, "0"},
      {"crossSection", ZpField::MFVec2f, ZpField::Field, "[1 1, 1 -1, -1 -1, -1 1, 1 1]"},
      {"endCap", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"orientation", ZpField::MFRotation, ZpField::Field, "0 0 1 0"},
      {"scale", ZpField::MFVec2f, ZpField::Field, "1 1"},
      {"solid", ZpField::SFBool, ZpField::Field, "TRUE"},
      {"spine", ZpField::MFVec3f, ZpField::Field, "[0 0 0, 0 1 0]"},
  };

  // The axes of one spine point's frame: a cross-section point (x, z) lies at
  // spine + x X + z Z, Y runs along the spine.
  struct Frame {
    ZptVec3f x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  };

  using ZpNodeClass::ZpNodeClass;

  uint32_t eventInChanged(short index) override;
  void extendBBox(ZpBox3f& box) override;
  void buildGeometry() override;

  // The orthonormal frame of every spine point.
  static std::vector<Frame> spineFrames(ZptVec3f const* spine, int32_t count);

private:
  // Builds into the face set just made; false when it must be dropped again.
  bool fill();

  std::vector<float> vertices_;
  std::vector<float> texCoords_;
  std::vector<int> coordIndex_;
  std::vector<int> texIndex_;
  int32_t vertexCount_ = 0;  // of the last build that made a face set
  bool scaleWarned_ = false;
  bool zeroScaleWarned_ = false;
};
