#pragma once

#include "NodeTestSupport.h"
#include "ZpBox3f.h"

class ZpVProto;

namespace picktest {

// A Group that passes drawing, picks and pointer events on to its children, standing in
// for the grouping nodes where a world root must reach test nodes. Its box is what the
// test gives it.
class EventGroup : public ZpNodeClass<EventGroup, nodetest::Group> {
public:
  static constexpr ZptGUID typeGUID{0x7e573400, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 7, 9};
  using ZpNodeClass::ZpNodeClass;
  void renderTraverse(ZpRenderer* renderer) override;
  void pick(ZpPickManager* manager) override;
  void handleEvent(ZpEventHandler* handler) override;
  ZpBox3f const& getBBox() override { return bounds; }

  ZpBox3f bounds;

private:
  template <class Visit>
  void forEachChild(Visit visit);
};

// While it lives, the application's built-in "Group" (which world roots are made of) is an
// EventGroup. Made after the application starts; gone before it terminates (nodes made
// meanwhile keep their prototype).
class EventGroupRoots {
public:
  EventGroupRoots();
  ~EventGroupRoots();
  EventGroupRoots(EventGroupRoots const&) = delete;
  EventGroupRoots& operator=(EventGroupRoots const&) = delete;

private:
  ZpVProto* proto_ = nullptr;
  void* previous_ = nullptr;
};

}  // namespace picktest
