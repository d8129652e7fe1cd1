#pragma once

#include <cstdint>

#include "VbTime.h"
#include "ZpNodeClass.h"
#include "ZpPostCascadeCallback.h"
#include "ZpTimerNode.h"
#include "ZptMatrix.h"
#include "ZptVec3f.h"

class ZpEventHandler;

// Base of TouchSensor, PlaneSensor, CylinderSensor and SphereSensor: the pointer over the
// geometry of the sensor's siblings, as the grouping nodes pass it down, becomes press,
// drag and release. It also keeps the sensor's local coordinates of the press, in which
// the drag sensors measure.
//
// A route carries one event per event time, so a release at the press's own event time (a
// quick click under a coarse clock) would lose isActive FALSE: that release is owed and
// goes out at the next later clock update, through the time manager.
class ZpPointingDeviceSensor : public ZpPostCascadeCallback,
                               public ZpNodeClass<ZpPointingDeviceSensor, ZpNode>,
                               public ZpTimerNode {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0760, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x50, 0x44, 0x53, 0x42};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"enabled", ZpField::SFBool, ZpField::ExposedField, "TRUE"},
      {"isActive", ZpField::SFBool, ZpField::EventOut, "FALSE"},
  };
  static constexpr unsigned char kRemovedPriority = 7;

  ZpPointingDeviceSensor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  ~ZpPointingDeviceSensor() override;

  // The point of the line p0-p1 on the plane x . n = d, answering 1; for a line parallel to
  // the plane 0, with p0 projected onto the plane along n. n need not be unit length.
  static uint32_t intersectLinePlane(ZptVec3f const& p0, ZptVec3f const& p1, ZptVec3f const& n, float d,
                                     ZptVec3f& hit);

  uint32_t isEnabledPointerSensor() const override;
  uint32_t isActivePointerSensor() const override;
  uint32_t eventInChanged(short index) override;
  void handleEvent(ZpEventHandler* handler) override;
  void activateTraverse(uint32_t on) override;
  uint32_t isInActiveSceneGraph() const override { return activations_ != 0 ? 1u : 0u; }

  // ZpTimerNode: an owed release goes out at the first update after its press's time.
  VbTime getStartTime() override { return activeSince_; }
  void tick(VbTime const& now) override;

  bool isOwingRelease() const { return owed_ != Owed::Nothing; }

protected:
  // The drag protocol; empty here. first is 1 when press calls drag itself.
  virtual void press(ZpEventHandler* handler);
  virtual void drag(ZpEventHandler* handler, unsigned long first);
  // handler is null for a release that was owed.
  virtual void release(ZpEventHandler* handler);
  // The last drag step's outputs once more: an owed release first brings the routes the
  // values they could not take at the press's time.
  virtual void resendDrag() {}

  uint32_t run(unsigned char priority) override;

  bool isEnabled() const;
  bool isActiveNow() const { return active_; }
  bool isOverNow() const { return over_; }
  // Sends isActive; TRUE notes the event time, so that a release at that time is owed.
  void sendActive(bool active);
  // Whether a release now would fall on its press's event time.
  bool releaseWouldBeLost() const;
  // Holds the release back until a later event time.
  void oweRelease();
  // Ends the activity without a release: isActive FALSE now, or owed when it would be lost.
  void letGo();
  // The owed release's events now; TouchSensor adds its touchTime.
  virtual void payRelease();
  // Forgets an owed release, sending what it owed first.
  void settle();

  // The press's local coordinates: world-to-local from the handler's current matrix. False
  // for a singular matrix (a scale of 0), in which nothing is measured.
  bool setUpScreenMatrix(ZpEventHandler* handler);
  // The hit point in the sensor's coordinates (handler's current matrix).
  ZptVec3f getLocalHitPoint(ZpEventHandler* handler) const;
  // The same, or the origin where it is not finite (a scale of 0 on the way down).
  ZptVec3f getFiniteLocalHitPoint(ZpEventHandler* handler) const;
  // The ray under the pointer in the press's local coordinates, from the near plane (p0)
  // to the far plane (p1). False without a camera or a viewport, or for a singular matrix.
  bool getLocalRay(ZpEventHandler* handler, ZptVec3f& p0, ZptVec3f& p1);
  // The camera's position in the press's local coordinates.
  bool getLocalEye(ZpEventHandler* handler, ZptVec3f& eye) const;
  // A drag step's point on a rotating sensor's surface under the pointer (surface.project),
  // on telling whether it lies on the curved part. Without one, the press's own step takes
  // the touched point, on the curved part where the surface has one; a later step has none
  // (false) and is skipped.
  template <typename Surface>
  bool getDragPoint(ZpEventHandler* handler, unsigned long first, Surface const& surface, ZptVec3f& point, bool& on) {
    ZptVec3f p0;
    ZptVec3f p1;
    on = false;
    if (getLocalRay(handler, p0, p1) && surface.project(p0, p1, point, on)) return true;
    if (first == 0) return false;
    point = getFiniteLocalHitPoint(handler);
    on = surface.curved;
    return true;
  }
  VbTime sceneEventTime() const;
  // Sends a field's current value along its routes once more.
  template <typename Field>
  void resendValue(Field& field, unsigned short id) {
    ZpNodeData* const data = getNodeData();
    field.setValue(data, static_cast<short>(id), field.getValue(data, static_cast<short>(id)));
  }

private:
  enum class Owed { Nothing, Release, Inactive };

  void owe(Owed what);

  bool over_ = false;
  bool active_ = false;
  Owed owed_ = Owed::Nothing;
  bool screenSet_ = false;
  bool screenSingular_ = false;
  int32_t activations_ = 0;
  VbTime activeSince_;
  ZptMatrix worldToLocal_;
};

// Finite in every component.
bool isFiniteVec(ZptVec3f const& v);
