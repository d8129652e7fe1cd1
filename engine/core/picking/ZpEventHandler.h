#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "VbTime.h"
#include "ZpPath.h"
#include "ZptMatrix.h"
#include "ZptVec2f.h"
#include "ZptVec3f.h"

class ZpNode;
class ZpPickRenderer;

// Carries one pointer event through the scene graph to the pointing-device sensors. A
// root that grabs events (a sensor keeps the pointer while dragging) gets a first pass of
// its own; the normal pass follows unless a sensor consumed the event. The pick under the
// pointer is computed only when a sensor first asks for it, at most once per event.
class ZpEventHandler {
public:
  // Event kinds.
  static constexpr int32_t kButtonUp = 0;
  static constexpr int32_t kButtonDown = 1;
  static constexpr int32_t kMove = 2;
  static constexpr int32_t kEnter = 3;
  static constexpr int32_t kExit = 4;

  ZpEventHandler();
  ~ZpEventHandler();
  ZpEventHandler(ZpEventHandler const&) = delete;
  ZpEventHandler& operator=(ZpEventHandler const&) = delete;

  // (x, y) in window pixels; eventTime may be null. The consumed flag: 1 when a sensor used
  // the event; 0 without a renderer or a root.
  uint32_t handle(int32_t kind, int32_t x, int32_t y, ZpPickRenderer* renderer, VbTime const* eventTime,
                  ZpNode* root);

  // World point and normal and the texture coordinate under the pointer; 0 0 0, 0 0 1
  // and 0 0 when nothing is there.
  void getHitInfo(ZptVec3f& point, ZptVec3f& normal, ZptVec2f& texCoord);
  uint32_t getHit();
  // The position as fractions of the viewport; 0.5 along a side of no length.
  void getNormalizedPosition(float& x, float& y) const;
  // 0 when test is 0; else whether the innermost entry of the event path is the deepest
  // grouping node of the picked path with an enabled pointer-sensor child.
  uint32_t isLowestSensorHit(uint32_t test);

  // Kept by grouping and transform nodes during the walk.
  void pushMatrix(ZptMatrix const& m);
  void popMatrix();
  ZptMatrix const& getMatrix() const { return *matrices_[static_cast<size_t>(matrixTop_)]; }
  void pushPath(ZpNode* node, int32_t childIndex);
  void popPath(ZpNode* node);
  ZpPath const& getPath() const { return path_; }

  // What the sensors read and set.
  int32_t getKind() const { return kind_; }
  int32_t getX() const { return x_; }
  int32_t getY() const { return y_; }
  VbTime const& getEventTime() const { return eventTime_; }
  // Set at first and by an enter event, cleared by an exit event.
  bool isInWindow() const { return inWindow_; }
  bool isConsumed() const { return consumed_; }
  void setConsumed() { consumed_ = true; }
  // The grab flag: set while the pass for a grabbing root runs, and by a sensor that
  // starts or keeps a pointer grab; grouping nodes clear it as they route the event.
  bool isGrabbingPass() const { return grabbingPass_; }
  void setGrabbingPass(bool on) { grabbingPass_ = on; }
  bool isOverSensor() const { return overSensor_.load(); }
  void setOverSensor() { overSensor_.store(true); }
  ZpPickRenderer* getRenderer() const { return renderer_; }

private:
  void computeHit();

  std::vector<std::unique_ptr<ZptMatrix>> matrices_;  // reused as the stack grows again
  int32_t matrixTop_ = -1;
  ZpPickRenderer* renderer_ = nullptr;
  ZpNode* root_ = nullptr;  // referenced while an event runs
  bool hitComputed_ = false;
  bool consumed_ = false;
  bool hit_ = false;
  bool grabbingPass_ = false;
  // Read by the navigation controller after the event, possibly on another thread.
  std::atomic<bool> overSensor_{false};
  bool inWindow_ = true;
  int32_t kind_ = kMove;
  ZptVec3f hitPoint_;
  ZptVec2f hitTexCoord_;
  ZptVec3f hitNormal_{0.0f, 0.0f, 1.0f};
  int32_t x_ = 0;
  int32_t y_ = 0;
  VbTime eventTime_;
  ZpPath path_;
};
