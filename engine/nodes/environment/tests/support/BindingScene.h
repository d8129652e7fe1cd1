#pragma once

#include <functional>
#include <string>
#include <vector>

#include "RouteTestSupport.h"
#include "SField.h"
#include "VbTime.h"
#include "ZpNodeClass.h"
#include "ZptRotation.h"
#include "ZptVec3f.h"
#include "support/ViewScene.h"

class ZpBindingStackMgr;
class ZpCamera;

namespace bindtest {

// Sends values along routes from eventOuts named after what they drive.
class Sender : public ZpNodeClass<Sender, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e57b100, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 12, 1};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"bindA", ZpField::SFBool, ZpField::EventOut},
      {"bindB", ZpField::SFBool, ZpField::EventOut},
      {"position", ZpField::SFVec3f, ZpField::EventOut},
      {"orientation", ZpField::SFRotation, ZpField::EventOut},
      {"fieldOfView", ZpField::SFFloat, ZpField::EventOut},
      {"limit", ZpField::SFFloat, ZpField::EventOut},
      {"headlight", ZpField::SFBool, ZpField::EventOut},
  };
  using ZpNodeClass::ZpNodeClass;

  template <typename T>
  void send(char const* field, T const& value) {
    auto& out = routetest::fieldOf<SField<T>>(this, field);
    out.setValue(getNodeData(), static_cast<short>(routetest::indexOf(this, field)), value);
  }
};

// Records what arrives, tagged "in" while the test's cascade runs and "after" once it is
// over; isBound arrives at a, b and c, bindTime at timeA and timeB (as seconds).
class Recorder : public ZpNodeClass<Recorder, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e57b100, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 12, 2};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"a", ZpField::SFBool, ZpField::EventIn},
      {"b", ZpField::SFBool, ZpField::EventIn},
      {"c", ZpField::SFBool, ZpField::EventIn},
      {"timeA", ZpField::SFTime, ZpField::EventIn},
      {"timeB", ZpField::SFTime, ZpField::EventIn},
  };
  using ZpNodeClass::ZpNodeClass;

  uint32_t eventInChanged(short index) override;

  char const* phase = "after";
  std::vector<std::string> events;
  // Called with each event's text as it arrives.
  std::function<void(std::string const&)> onEvent;
};

// A scene with a view and a renderer in a headless window, plus built-in nodes made by
// type name for it and test nodes to drive and watch them; everything made here is let go
// before the scene goes.
class BindingScene : public viewtest::ViewScene {
public:
  BindingScene();
  ~BindingScene();

  // A new node of a built-in type, held by the scene object (transaction thread).
  ZpNode* make(char const* typeName);
  // Hands the scene object's reference to a node made here to the caller.
  void disown(ZpNode* node);
  Sender* sender();
  Recorder* recorder();
  // The node put in the active scene graph, as a parent would.
  void activate(ZpNode* node, bool on = true);
  // Runs work as one cascade on the transaction thread at a new event time, then lets the
  // queued callbacks run; events arriving meanwhile are tagged "in", later ones "after".
  void cascade(std::function<void()> work);
  // Runs the initial binding over nodes as a world load does, then the callbacks.
  void bindInitially(std::vector<ZpNode*> const& nodes);
  // One frame drawn.
  void frame() { drawFrame(); }

  ZpBindingStackMgr* stacks();
  ZpCamera* camera();
  // Field values read on the transaction thread.
  template <typename T>
  T read(ZpNode* node, char const* field) {
    T value{};
    onWorker([&] {
      value = routetest::fieldOf<SField<T>>(node, field).getValue(node->getNodeData(),
                                                                  static_cast<short>(routetest::indexOf(node, field)));
    });
    return value;
  }

private:
  routetest::ProtoPtr senderProto_;
  routetest::ProtoPtr recorderProto_;
  std::vector<ZpNode*> held_;
  std::vector<Recorder*> recorders_;
};

}  // namespace bindtest
