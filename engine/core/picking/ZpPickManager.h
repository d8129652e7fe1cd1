#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ZpPath.h"
#include "ZptMatrix.h"
#include "ZptVec2f.h"
#include "ZptVec3f.h"

class KelFaceSet;
class KelPicker;
class ZpBox2f;
class ZpBox3f;
class ZpNode;
class ZpPickCamera;
class ZpPickRenderer;

// Carries a pick ray through the scene graph. Transform nodes push their matrix, which
// maps the ray into their local coordinates; geometry nodes test it and register their
// hits. Every hit shortens the part of the ray still searched, so the nearest one wins
// whatever the order of the walk. Results are read before finalizePick.
class ZpPickManager {
public:
  static constexpr uint32_t kPickWarning = 0x80000651u;

  // One level of the transform stack.
  struct PickStackMember {
    ZptVec3f start;
    ZptVec3f end;
    ZptVec3f direction;  // unit length
    float length = 0.0f;
    ZptMatrix matrix;  // local to world
  };

  ZpPickManager();
  ~ZpPickManager();
  // Its stack members and picker belong to it alone.
  ZpPickManager(ZpPickManager const&) = delete;
  ZpPickManager& operator=(ZpPickManager const&) = delete;

  void setCamera(ZpPickCamera* camera) { camera_ = camera; }
  ZpPickCamera* getCamera() const { return camera_; }
  ZpPickRenderer* getRenderer() const { return renderer_; }
  ZpPath const& getPickedPath() const { return pickedPath_; }
  ZptVec3f const& getLocalPickPoint() const { return hitPoint_; }
  // The current level's local-to-world matrix.
  ZptMatrix const& getModelMatrix() const { return top().matrix; }
  uint32_t getSuccess() const { return hit_ ? 1 : 0; }
  uint32_t isCollisionPick() const { return collisionPick_ ? 1 : 0; }
  // The squared angular tolerance of point and segment hits.
  float getTolerance() const { return tolerance_; }
  // The part of the ray (0 to 1) still searched.
  float getHitFraction() const { return hitFraction_; }
  int32_t getStackSize() const { return top_ + 1; }

  // World coordinates. The renderer gives the tolerance its size (with the camera) and
  // the factory of the face-set picker.
  void initializePick(ZptVec3f const& from, ZptVec3f const& to, ZpPickRenderer* renderer);
  void initializeCollisionPick(ZptVec3f const& from, ZptVec3f const& to, ZpPickRenderer* renderer);
  void finalizePick();

  // Entering and leaving a transform whose matrix maps local to parent coordinates.
  void push(ZptMatrix const& m);
  void pop();
  void pushGroupingNode(ZpNode* node, int32_t childIndex);
  void popGroupingNode(ZpNode* node);

  // Tests on the current level's ray. The box tests only cull and record nothing; the
  // others record a hit nearer than every earlier one, and the node then calls
  // registerPrimitive.
  uint32_t intersect(ZpBox3f const& box);
  // The box lies in the plane z = 0.
  uint32_t intersect(ZpBox2f const& box);
  uint32_t intersect(KelFaceSet* faceSet);
  uint32_t intersect(ZptVec3f const& a, ZptVec3f const& b);
  uint32_t intersect(ZptVec3f const& point);
  void registerPrimitive(int32_t first, int32_t second, ZpNode* node);
  ZpNode* getHitNode() const { return hitNode_; }
  // The two numbers the hit node registered with its hit.
  int32_t getHitPrimitive(int i) const { return primitive_[i & 1]; }

  // Results of the current pick.
  ZptVec3f getGlobalPickPoint();
  ZptVec3f getGlobalNormalVector();
  ZptVec2f getGlobalTextureCoords();
  ZptMatrix const& getLocalToGlobalMatrix();
  void getLocalPickRay(ZptVec3f& origin, ZptVec3f& direction, float& distance) const;
  // Whether (node, childIndex) is the deepest entry of the picked path with an enabled
  // pointer-sensor child.
  uint32_t isLowestPointerSensorParent(ZpNode const* node, int32_t childIndex);

  // The picker belongs to the render back-end, which may be unloaded.
  void destroyKelCaches();

private:
  PickStackMember& pushMember();
  PickStackMember const& top() const { return *stack_[static_cast<size_t>(top_)]; }
  void initialize(ZptVec3f const& from, ZptVec3f const& to, ZpPickRenderer* renderer);
  float computeTolerance() const;
  void capturePendingMatrix();
  // The pointer-pick tolerance cone around the ray, in world coordinates.
  bool withinTolerance(ZptVec3f const& onRay, ZptVec3f const& target) const;
  bool intersectsPoint(ZptVec3f const& point, float& fraction) const;
  bool intersectsLine(ZptVec3f const& a, ZptVec3f const& b, float& fraction, ZptVec3f& onSegment) const;
  void recordHit(float fraction, ZptVec3f const& point, bool fromFaceSet);
  void getPickDetails();

  bool capturePending_ = false;
  bool hit_ = false;
  bool detailsKnown_ = false;
  bool detailsAsked_ = false;
  bool faceHit_ = false;  // the latest hit came from the face-set picker
  bool collisionPick_ = false;
  int32_t primitive_[2] = {0, 0};
  int32_t lowestSensor_ = -2;  // -2 not yet computed, -1 none, else an index in the picked path
  float hitFraction_ = 1.0f;
  float tolerance_ = 0.0f;
  ZpPickCamera* camera_ = nullptr;
  ZpPickRenderer* renderer_ = nullptr;
  ZpNode* hitNode_ = nullptr;  // one reference
  // Members are made once and reused when the stack grows again.
  std::vector<std::unique_ptr<PickStackMember>> stack_;
  int32_t top_ = -1;
  ZptVec3f hitPoint_;
  ZptVec3f hitNormal_{0.0f, 0.0f, 1.0f};
  ZptVec2f hitTexCoord_;
  ZptMatrix hitMatrix_;
  KelPicker* picker_ = nullptr;  // one reference
  ZpPath groupingPath_;
  ZpPath pickedPath_;
};
