// The input manager's nodes and operations, called on the transaction thread as the render
// window's input transactions call them, with what reaches the navigator recorded there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "NodeTestSupport.h"
#include "SField.h"
#include "VbDict.h"
#include "VbName.h"
#include "VbTime.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpGenericNode.h"
#include "ZpHeadApp.h"
#include "ZpInputManager.h"
#include "ZpNodeData.h"
#include "ZpSceneManager.h"
#include "ZpWin32InputManager.h"
#include "ZsTestDriver.h"
#include "support/SensorScene.h"

namespace {

using Events = std::vector<std::string>;
using sensortest::SensorScene;

// One int per button, left first; the reports pass this with a count of 3, and it comes out as
// "mouseButtons 1 0 0".
const int32_t kLeftDown[3] = {1, 0, 0};
const int32_t kControl[3] = {0, 1, 0};

// Every kind of report once, in one transaction.
void sendOneOfEach(ZpInputManager* input)
{
  // Five calls produce the seven lines of kOneOfEach, because a button report also sends its
  // position and a key report sends both the key and its pressed state. The last two calls carry
  // the same modifiers, yet the list has only one keyboardModifiers line.
  input->mouseMoveEvent(ZptVec2f(5, 6));
  input->mouseButtonEvent(ZptVec2f(7, 8), kLeftDown, 3);
  input->extentEvent(ZptVec2f(320, 240));
  input->keyEvent(65, 1, kControl, 3);
  input->modifiersEvent(kControl, 3);
}

// The order matters, since tests compare the whole list. The "mouse" and "key" prefixes matter
// too: MissingTypes uses them to tell which sensor a line came through.
const Events kOneOfEach = {"mousePosition 5 6",      "mousePosition 7 8", "mouseButtons 1 0 0",
                           "mouseExtent 320 240",    "keyboardKey 65",    "keyPressed TRUE",
                           "keyboardModifiers 0 1 0"};

// Reads a field by its interface name instead of a fixed index. 0xFFFF is the lookup's "no such
// field" answer; the check is an EXPECT because gtest's ASSERT cannot be used in a function that
// returns a value.
std::string fieldText(ZpNode* node, const char* name)
{
  const unsigned short index = node->getNodeData()->getFieldIndex(VbString(name), 0, 0);
  EXPECT_NE(index, 0xFFFF) << name;
  return viewtest::valueText(node, static_cast<short>(index));
}

// Checks the wiring in two steps: first the sensors on their own, then one report of each kind
// followed through the routes to the recording navigator.
TEST(InputManager, MakesTwoActiveSensorsRoutedSixWaysIntoTheNavigator)
{
  SensorScene scene;
  ZpInputManager* input = scene.manager()->getInputManager();
  ASSERT_NE(input, nullptr);
  scene.view().onWorker([&] {
    // An ASSERT inside a lambda leaves only the lambda, but that is enough here to keep the [0]
    // accesses below off an empty list.
    ASSERT_EQ(input->get2DSensors().size(), 1u);
    ASSERT_EQ(input->getKeyboardSensors().size(), 1u);
    EXPECT_EQ(fieldText(input->get2DSensors()[0], "isActive"), "TRUE");
    EXPECT_EQ(fieldText(input->getKeyboardSensors()[0], "isActive"), "TRUE");
    EXPECT_EQ(input->extentEvent(ZptVec2f(1, 1)), 1u) << "the 2D list's length";
  });
  ASSERT_NE(scene.navigator(), nullptr);
  // Drops what was recorded so far, so that the 1 1 extent sent above does not stand in front of
  // the list compared below.
  scene.navigator()->clear();
  scene.view().onWorker([&] { sendOneOfEach(input); });
  EXPECT_EQ(scene.events(), kOneOfEach);
  EXPECT_TRUE(scene.navigator()->allOnWorker());
}

// Uses the plain ViewScene, which brings no recording navigator, so the values are read back from
// the navigator's own fields instead of from an event list.
TEST(InputManager, WithoutANavigatorClassTheGenericNavigatorKeepsTheValues)
{
  viewtest::ViewScene scene;
  ZpInputManager* input = scene.manager()->getInputManager();
  scene.onWorker([&] {
    ZpNode* navigator = input->getUserNavigator();
    ASSERT_NE(navigator, nullptr);
    // The skip returns from the lambda only; nothing follows the lambda, so the test ends there as
    // well.
    if (navigator->getTypeId() != &ZpGenericNode::typeGUID) GTEST_SKIP() << "the navigator has its class now";
    sendOneOfEach(input);
    // Fields keep just the last value: the move's 5 6 has been replaced by the 7 8 that came with
    // the button report.
    EXPECT_EQ(fieldText(navigator, "mousePosition"), "7 8");
    EXPECT_EQ(fieldText(navigator, "mouseButtons"), "1 0 0");
    EXPECT_EQ(fieldText(navigator, "mouseExtent"), "320 240");
    EXPECT_EQ(fieldText(navigator, "keyboardKey"), "65");
    EXPECT_EQ(fieldText(navigator, "keyPressed"), "TRUE");
    EXPECT_EQ(fieldText(navigator, "keyboardModifiers"), "0 1 0");
  });
}

// Both moves go out inside one onWorker call and therefore at one event time, which is the
// condition under test.
TEST(InputManager, TwoMovesInOneTransactionBothReachTheNavigator)
{
  SensorScene scene;
  scene.navigator()->clear();
  scene.view().onWorker([&] {
    // The once-per-event-time rule would drop the second move from any other source.
    ASSERT_NE(scene.manager()->getEventTime(), nullptr);
    ZpInputManager* input = scene.manager()->getInputManager();
    input->mouseMoveEvent(ZptVec2f(1, 2));
    input->mouseMoveEvent(ZptVec2f(3, 4));
    input->mouseButtonEvent(ZptVec2f(3, 4), kLeftDown, 3);
  });
  // The third position equals the second and is still expected: a button report sends its position
  // even when the pointer has not moved.
  EXPECT_EQ(scene.events(), (Events{"mousePosition 1 2", "mousePosition 3 4", "mousePosition 3 4",
                                    "mouseButtons 1 0 0"}));
}

// A node that sends booleans, to switch a sensor off through a route.
class Switcher : public ZpNodeClass<Switcher, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e574000, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 11, 1};
  // The only field declared here; the test below routes from it as index 0.
  static constexpr ZpFieldDecl fieldTable[] = {
      {"value", ZpField::SFBool, ZpField::EventOut, "FALSE"},
  };
  using ZpNodeClass::ZpNodeClass;
  // Goes through setValue with the node data and the field's index, so that the value travels
  // along the routes from this field.
  void send(bool on) { get<"value">().setValue(getNodeData(), static_cast<short>(getID<"value">()), on); }
};

// Switches the 2D sensor off and on again through a route to isActive. The keyboard sensor acts as
// the control, since it must go on reporting throughout.
TEST(InputManager, ASensorWhoseIsActiveARouteTurnedOffHearsNothing)
{
  SensorScene scene;
  ZpInputManager* input = scene.manager()->getInputManager();
  ZpVProto* proto = nodetest::makeProtoOf("Switcher", Switcher::classFields(), &Switcher::create);
  Switcher* switcher = nullptr;
  scene.view().onWorker([&] {
    switcher = static_cast<Switcher*>(proto->instantiate(nullptr, scene.manager(), nullptr));
    // The test's own reference keeps the node alive across the separate worker calls; it is given
    // back at the end, before the prototype's.
    switcher->ref();
    ZpNode* pointer = input->get2DSensors()[0];
    const unsigned short isActive = pointer->getNodeData()->getFieldIndex(VbString("isActive"), 0, 0);
    ASSERT_EQ(switcher->getNodeData()->addRoute(0, pointer->getNodeData(), isActive, -1, 0, 0), 1u);
    // FALSE is already the field's default, so this relies on setValue sending even when the value
    // does not change.
    switcher->send(false);
  });
  scene.navigator()->clear();
  scene.view().onWorker([&] { sendOneOfEach(input); });
  // The keyboard sensor is still on.
  EXPECT_EQ(scene.events(), (Events{"keyboardKey 65", "keyPressed TRUE", "keyboardModifiers 0 1 0"}));

  scene.navigator()->clear();
  scene.view().onWorker([&] {
    // A route fires once per event time: the switch back comes at a later one.
    ZpSceneManager* manager = scene.manager();
    manager->setEventTime(VbTime(manager->getEventTime()->getValue() + 1.0));
    switcher->send(true);
    // Sent in the same worker call as the switch back, so the sensor has to listen again at once
    // and not only from the next transaction.
    input->mouseMoveEvent(ZptVec2f(9, 9));
  });
  EXPECT_EQ(scene.events(), (Events{"mousePosition 9 9"}));
  scene.view().onWorker([&] { switcher->unref(); });
  proto->unref();
}

// After the release, input is tried both ways, through the window's driver and by direct calls,
// and neither may reach the old nodes.
TEST(InputManager, AfterReleaseInputReachesNobody)
{
  SensorScene scene;
  ZpInputManager* input = scene.manager()->getInputManager();
  viewtest::InputRecorder* navigator = scene.navigator();
  ZpNode* pointer = nullptr;
  scene.view().onWorker([&] {
    // The navigator and the sensor are referenced before the release; otherwise it could destroy
    // them, and the checks on their counts and fields would read freed nodes.
    navigator->ref();
    pointer = input->get2DSensors()[0];
    pointer->ref();
    input->releaseInputNodes();
    // The entries become null but are not erased, so code that walks these lists after a release
    // has to expect null elements.
    EXPECT_EQ(input->get2DSensors(), std::vector<ZpNode*>{nullptr}) << "the lists keep their length";
    EXPECT_EQ(input->getKeyboardSensors(), std::vector<ZpNode*>{nullptr});
    EXPECT_EQ(input->getUserNavigator(), nullptr);
    EXPECT_EQ(navigator->getRefCount(), 1) << "only the test holds the navigator";
    EXPECT_EQ(pointer->getRefCount(), 1) << "only the test holds the sensor";
  });
  navigator->clear();
  ZsTestDriver::pointerMove(20, 30);
  ZsTestDriver::click(0, 20, 30);
  ZsTestDriver::keyDown('A');
  scene.view().settle();
  scene.view().onWorker([&] {
    sendOneOfEach(input);
    // The result is still the list's length, 1, although its single entry is null.
    EXPECT_EQ(input->extentEvent(ZptVec2f(5, 5)), 1u);
    // Still the default: neither the driver's 20 30 nor the direct calls' 5 6 and 7 8 arrived.
    EXPECT_EQ(fieldText(pointer, "position"), "0 0");
  });
  EXPECT_EQ(navigator->events(), Events{});
  scene.view().onWorker([&] {
    pointer->unref();
    navigator->unref();
  });
  // Lets the key go so that A is not left held down in the driver after this test.
  ZsTestDriver::keyUp('A');
}

// The built-in types the manager makes, taken out of the type table for one test.
class MissingTypes : public ::testing::TestWithParam<std::vector<const char*>> {
protected:
  // The dictionary belongs to the application's globals and not to one scene, so each take needs
  // its putBack. A name is noted in the member list only once found, and before it is removed.
  void take(viewtest::ViewScene& scene)
  {
    scene.onWorker([&] {
      VbDict* dict = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals))->getProtoDict();
      for (const char* name : GetParam()) {
        void* proto = nullptr;
        ASSERT_TRUE(dict->find(VbNameEntry::insert(name), proto)) << name;
        taken.emplace_back(name, proto);
        dict->remove(VbNameEntry::insert(name));
      }
    });
  }
  void putBack(viewtest::ViewScene& scene)
  {
    scene.onWorker([&] {
      VbDict* dict = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals))->getProtoDict();
      for (auto& [name, proto] : taken) dict->enter(VbNameEntry::insert(name), proto);
    });
  }
  bool missing(const std::string& name) const
  {
    // The loop variable hides the member of the same name: the search runs over the test's
    // parameter, not over the pairs taken out.
    for (const char* taken : GetParam())
      if (name == taken) return true;
    return false;
  }

  // Name and prototype pointer of each removed entry, which is all putBack needs to enter it
  // again.
  std::vector<std::pair<const char*, void*>> taken;
};

// Runs a second manager against the reduced type table. Each lost type must give its own warning
// and silence its own input, while the other types go on working.
TEST_P(MissingTypes, WarnEachAndLeaveTheirInputWithoutEffect)
{
  // Built before the types are taken, so the scene's own manager still finds them all.
  SensorScene scene;
  take(scene.view());
  ZpWin32InputManager manager(scene.manager());
  LogCapture log;
  scene.view().onWorker([&] { manager.createInputNodes(); });
  const std::string text = log.text();
  // Put back before the first check, so that a failing one cannot leave the table short for later
  // tests.
  putBack(scene.view());

  const bool no2D = missing("TwoDInputSensor");
  const bool noKeys = missing("KeyboardInputSensor");
  const bool noNavigator = missing("UserNavigator");
  auto warned = [&text](const char* line) { return text.find(line) != std::string::npos; };
  // Comparing two booleans checks both directions: the warning appears when the type is missing
  // and stays away when it is not.
  EXPECT_EQ(warned("[warning 0x8000056c] Could not allocate a 2D input sensor"), no2D) << text;
  EXPECT_EQ(warned("[warning 0x8000056d] Could not allocate a keyboard sensor"), noKeys) << text;
  EXPECT_EQ(warned("[warning 0x8000056e] Could not allocate a UserNavigator node -- expect problems"), noNavigator)
      << text;

  Events expected;
  scene.view().onWorker([&] {
    // A sensor that could not be made leaves its list empty, unlike a release, which leaves a null
    // entry.
    EXPECT_EQ(manager.get2DSensors().size(), no2D ? 0u : 1u);
    EXPECT_EQ(manager.getKeyboardSensors().size(), noKeys ? 0u : 1u);
    EXPECT_EQ(manager.getUserNavigator() == nullptr, noNavigator);
    sendOneOfEach(&manager);
    EXPECT_EQ(manager.extentEvent(ZptVec2f(2, 2)), no2D ? 0u : 1u);
  });
  if (!noNavigator) {
    auto* recorder = dynamic_cast<viewtest::InputRecorder*>(manager.getUserNavigator());
    ASSERT_NE(recorder, nullptr);
    for (const std::string& event : kOneOfEach) {
      // Without TwoDInputSensor the four mouse lines drop out and the three key lines stay;
      // without KeyboardInputSensor it is the reverse.
      const bool mouse = event.rfind("mouse", 0) == 0;
      if (mouse ? !no2D : !noKeys) expected.push_back(event);
    }
    // This line comes from the extentEvent call whose return value was checked above, after the
    // seven reports.
    if (!no2D) expected.push_back("mouseExtent 2 2");
    EXPECT_EQ(recorder->events(), expected);
  }
  scene.view().onWorker([&] { manager.releaseInputNodes(); });
}

// All three types together, then each one alone. In the first two cases there is no navigator to
// record anything, so only the warnings, list lengths and return values are checked.
INSTANTIATE_TEST_SUITE_P(InputManager, MissingTypes,
                         ::testing::Values(std::vector<const char*>{"TwoDInputSensor", "KeyboardInputSensor",
                                                                    "UserNavigator"},
                                           std::vector<const char*>{"UserNavigator"},
                                           std::vector<const char*>{"TwoDInputSensor"},
                                           std::vector<const char*>{"KeyboardInputSensor"}));

}  // namespace
