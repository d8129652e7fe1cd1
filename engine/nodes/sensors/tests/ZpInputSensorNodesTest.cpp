// The three input-device sensor types as the built-in prototypes make them: their own
// classes under the input-device base, with the interface's eventOuts at their defaults.
#include <gtest/gtest.h>

#include <string>

#include "MFString.h"
#include "VbString.h"
#include "Zp2DInputSensor.h"
#include "Zp6DInputSensor.h"
#include "ZpInputDeviceSensor.h"
#include "ZpKeyboardInputSensor.h"
#include "ZpNodeData.h"
#include "ZpSceneManager.h"
#include "support/SensorScene.h"
#include "support/ViewScene.h"

namespace {

// One row per built-in type: the name it is created by, the address of its class's typeGUID, and
// the text expected for its eventOuts.
struct SensorType {
  const char* name;
  const ZptGUID* type;
  const char* eventOuts;
};

class InputSensorNodes : public ::testing::TestWithParam<SensorType> {};

// Creates each node by name through the scene manager, so the prototype's choice of class is
// tested along with its defaults.
TEST_P(InputSensorNodes, AreTheirClassesWithTheDefaultsOfTheInterface)
{
  const SensorType& expected = GetParam();
  viewtest::ViewScene scene;
  scene.onWorker([&] {
    ZpNode* node = scene.manager()->createNode(expected.name);
    ASSERT_NE(node, nullptr);
    node->ref();
    EXPECT_EQ(node->getTypeId(), expected.type);
    // The exact type was checked above; this asks whether the node also answers to the base
    // class's type.
    EXPECT_EQ(node->maybeType(&ZpInputDeviceSensor::typeGUID), 1u);
    // One comparison of the whole text, so a missing, extra or reordered eventOut fails as well as
    // a wrong default.
    EXPECT_EQ(sensortest::eventOutsOf(node), expected.eventOuts);
    ZpNodeData* data = node->getNodeData();
    const unsigned short tag = data->getFieldIndex(VbString("tag"), 0, 0);
    auto* tags = static_cast<MFString*>(data->getField(tag));
    // The default is a list holding one empty string, which is not the same as an empty list.
    ASSERT_EQ(tags->getNum(), 1) << "one empty string";
    EXPECT_STREQ(tags->get1LocalValue(0).getString(), "");
    node->unref();
  });
}

// A name followed by a space and nothing more is an empty list, as for the 2D sensor's buttons;
// the 6D sensor's buttons is a single number and shows 0.
INSTANTIATE_TEST_SUITE_P(
    Builtin, InputSensorNodes,
    ::testing::Values(SensorType{"TwoDInputSensor", &Zp2DInputSensor::typeGUID,
                                 "isActive FALSE\nevent NULL\nposition 0 0\nbuttons \nextent 0 0\n"},
                      SensorType{"KeyboardInputSensor", &ZpKeyboardInputSensor::typeGUID,
                                 "isActive FALSE\nevent NULL\nkey 0\npressed FALSE\nmodifiers \n"},
                      SensorType{"SixDInputSensor", &Zp6DInputSensor::typeGUID,
                                 "isActive FALSE\nevent NULL\nposition 0 0 0\norientation 0 0 0\nbuttons 0\n"
                                 "whichButton 0\nbutton1 FALSE\nbutton2 FALSE\nbutton3 FALSE\nbutton4 FALSE\n"
                                 "button5 FALSE\nbutton6 FALSE\nbutton7 FALSE\nbutton8 FALSE\nbutton9 FALSE\n"
                                 "button10 FALSE\n"}),
    [](const ::testing::TestParamInfo<SensorType>& info) { return std::string(info.param.name); });

}  // namespace
