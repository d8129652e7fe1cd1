#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MFFloat.h"
#include "MFNode.h"
#include "MFString.h"
#include "SFNode.h"
#include "SField.h"
#include "ScopedEnv.h"
#include "ScopedLogEcho.h"
#include "VbTime.h"
#include "ZpInputDeviceSensor.h"
#include "ZpNodeClass.h"
#include "ZpNodeData.h"
#include "ZpSceneEvents.h"
#include "support/NodeTestSupport.h"

namespace routetest {

// The scene routing talks to: a settable event time, and the observer calls it got.
// Installed as the answer for every scene manager while it lives.
class TestScene : public ZpSceneEvents {
public:
  TestScene();
  ~TestScene();
  TestScene(TestScene const&) = delete;
  TestScene& operator=(TestScene const&) = delete;

  void setTime(double seconds) {
    time_ = VbTime(seconds);
    hasTime_ = true;
  }
  void clearTime() { hasTime_ = false; }

  VbTime const* getEventTime() override { return hasTime_ ? &time_ : nullptr; }
  int32_t fireObservers(ZpField* key) override;
  int32_t notifyObservers(ZpField* key) override;

  std::vector<ZpField*> fired;
  std::vector<ZpField*> notified;

private:
  static ZpSceneEvents* resolve(ZpSceneManager*);
  static TestScene* current_;
  VbTime time_;
  bool hasTime_ = true;
};

// A node with a field of every event class and of the kinds of value the event side
// handles; it records what routing asks of it and can refuse events or run a hook.
class Relay : public ZpNodeClass<Relay, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e571000, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 8, 1};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"value", ZpField::SFFloat, ZpField::ExposedField, "0"},
      {"set_in", ZpField::SFFloat, ZpField::EventIn},
      {"out", ZpField::SFFloat, ZpField::EventOut},
      {"count", ZpField::SFInt32, ZpField::ExposedField, "0"},
      {"list", ZpField::MFFloat, ZpField::ExposedField},
      {"names", ZpField::MFString, ZpField::ExposedField},
      {"child", ZpField::SFNode, ZpField::ExposedField},
      {"kids", ZpField::MFNode, ZpField::ExposedField},
      {"size", ZpField::SFFloat, ZpField::Field, "1"},
  };
  using ZpNodeClass::ZpNodeClass;

  uint32_t eventInChanged(short index) override;
  void eventInAboutToChange(short index) override { aboutToChange.push_back(index); }
  void evalContainer(short index) override { evaluated.push_back(index); }
  // Computes "out" on demand: computedOut, stored into the field.
  void eventOutPulled(short index) override;

  SField<float>& value() { return get<"value">(); }
  SField<float>& out() { return get<"out">(); }
  SField<float>& in() { return get<"set_in">(); }
  SField<float>& size() { return get<"size">(); }
  MFFloat& list() { return get<"list">(); }
  MFString& names() { return get<"names">(); }
  SFNode& child() { return get<"child">(); }
  MFNode& kids() { return get<"kids">(); }

  bool accept = true;
  float computedOut = 0;
  // Runs inside eventInChanged, before the answer.
  std::function<void(Relay&, short)> onEvent;
  std::vector<short> changed;
  std::vector<short> aboutToChange;
  std::vector<short> evaluated;
  std::vector<short> pulled;

private:
  nodetest::LiveCount count_;
};

// An input-device sensor: may fire one route chain several times at one event time.
class InputSensor : public ZpNodeClass<InputSensor, ZpInputDeviceSensor> {
public:
  static constexpr ZptGUID typeGUID{0x7e571000, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 8, 2};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"value", ZpField::SFFloat, ZpField::ExposedField, "0"},
  };
  using ZpNodeClass::ZpNodeClass;

  SField<float>& value() { return get<"value">(); }

private:
  nodetest::LiveCount count_;
};

// Field index of name in node (exact name), for the routing calls.
unsigned short indexOf(ZpNode* node, char const* name);
// The node's field named name, as the field class F.
template <typename F>
F& fieldOf(ZpNode* node, char const* name) {
  return *static_cast<F*>(node->getNodeData()->getField(static_cast<int>(indexOf(node, name))));
}
// The current value of an SFFloat field, read through its routes.
float read(ZpNode* node, char const* name);
// Sends value out of an SFFloat field, as a node does with its eventOut.
void send(ZpNode* node, char const* name, float value);
// addRoute between named fields (line negative: made at run time).
uint32_t route(ZpNode* from, char const* out, ZpNode* to, char const* in, int32_t line = -1);
uint32_t unroute(ZpNode* from, char const* out, ZpNode* to, char const* in);

struct ProtoRelease {
  void operator()(ZpVProto* proto) const { proto->unref(); }
};
using ProtoPtr = std::unique_ptr<ZpVProto, ProtoRelease>;

// Type manager, scene and the two node types; nodes made here are released at the end
// and must all be gone then.
class RouteFixture : public ::testing::Test {
protected:
  void TearDown() override;

  // A built node of proto, held by the fixture.
  ZpNode* make(ZpVProto* proto);
  Relay* relay() { return static_cast<Relay*>(make(relayProto.get())); }
  InputSensor* sensor() { return static_cast<InputSensor*>(make(sensorProto.get())); }

  nodetest::TypeManagerScope types;
  TestScene scene;
  ProtoPtr relayProto{nodetest::makeProtoOf("Relay", Relay::classFields(), &Relay::create)};
  ProtoPtr sensorProto{nodetest::makeProtoOf("InputSensor", InputSensor::classFields(), &InputSensor::create)};
  std::vector<ZpNode*> held;
};

// The log lines posted while it lives, with their codes (taken from the log's stderr
// echo). Not for threaded tests: it sets an environment variable.
class CodeLog {
public:
  struct Line {
    std::string level;
    uint32_t code;
    std::string text;
  };
  CodeLog();
  ~CodeLog();
  std::vector<Line> const& lines();
  // Whether a line with this code and exactly this text was posted.
  bool has(uint32_t code, std::string const& text);
  bool hasCode(uint32_t code);

private:
  ScopedLogEcho echo_;
  bool capturing_ = true;
  std::vector<Line> lines_;
};

}  // namespace routetest
