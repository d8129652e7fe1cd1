/*
 * Checks the built-in prototypes that start-up parses from the PROTOS_FILE text resource: their
 * interfaces, the factories their URNs resolve to, and the fatal reports for a broken text. The
 * BuiltinTypes tests read the dictionaries of a running application and take builtinTypes() as the
 * expected table. BrokenProtosFile starts and ends the application itself and swaps the shared
 * resource, so it has to put the good text back before anything else starts up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BuiltinUrn.h"
#include "MFString.h"
#include "VbDict.h"
#include "VbNameEntry.h"
#include "VbString.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpBuiltinProtos.h"
#include "ZpBuiltinUrn.h"
#include "ZpGenericNode.h"
#include "ZpHeadApp.h"
#include "ZpKeywordTables.h"
#include "ZpLog.h"
#include "ZpNativeLibrary.h"
#include "ZpNativeProcTable.h"
#include "ZpNode.h"
#include "ZpResource.h"
#include "ZpVProto.h"
#include "ZpWin32NativeProc.h"
#include "support/BuiltinTypeTable.h"
#include "support/UrnTestSupport.h"

namespace {

using resourcestest::BuiltinType;
using resourcestest::builtinTypes;
using resourcestest::interfaceOf;
using urntest::LogCapture;
using urntest::RecordingClient;

// The result is used unchecked below, so an application must be running.
ZpAppGlobals* globals() { return static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals)); }

// The dictionary's key is the address of the interned name, so the text has to go through
// VbNameEntry::insert to give the key it was stored under. Null when no prototype has that name.
ZpVProto* builtinProto(char const* name) {
  void* value = nullptr;
  if (!globals()->getProtoDict()->find(reinterpret_cast<uintptr_t>(VbNameEntry::insert(name)), value)) return nullptr;
  return static_cast<ZpVProto*>(value);
}

// The "?" after the switch equals no expected keyword, so a class outside the four shows up as a
// failed comparison.
char const* classKeyword(ZpField::Class cls) {
  switch (cls) {
    case ZpField::Field: return "field";
    case ZpField::EventIn: return "eventIn";
    case ZpField::EventOut: return "eventOut";
    case ZpField::ExposedField: return "exposedField";
  }
  return "?";
}

using BuiltinTypes = urntest::AppFixture;

TEST_F(BuiltinTypes, AfterStartUpEveryTypeHasExactlyItsInterface) {
  // The equal count rules out extra types and the loop below rules out absent ones; only together
  // do they prove the exact set.
  EXPECT_EQ(globals()->getProtoDict()->getNumEntries(), static_cast<int32_t>(builtinTypes().size()));
  for (BuiltinType const& type : builtinTypes()) {
    SCOPED_TRACE(type.name);
    ZpVProto* proto = builtinProto(type.name);
    ASSERT_NE(proto, nullptr) << "not a built-in type";
    // Start-up only declares the types: each is still an external prototype, with its node factory
    // to be resolved later from the URL.
    EXPECT_TRUE(proto->isExternProto());
    auto const expected = interfaceOf(type);
    // Has to be an ASSERT, since the loop indexes both lists by the same i. Fields are compared in
    // declaration order.
    ASSERT_EQ(proto->getNumFields(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      ZpFieldDescriptor const* field = proto->getFieldDescriptor(static_cast<int>(i));
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(classKeyword(field->getClass()), expected[i].fieldClass) << "field " << i;
      EXPECT_EQ(ZpField::getTypeString(field->getType()), expected[i].fieldType) << "field " << i;
      EXPECT_STREQ(field->name.getString(), expected[i].name.c_str()) << "field " << i;
    }
    MFString const* urls = proto->getURL();
    ASSERT_NE(urls, nullptr);
    ASSERT_EQ(urls->getNum(), 1);
    // A type whose fragment is "ZpBox" must have the prefix followed by "#ZpBox" as its only URL.
    EXPECT_EQ(urls->get1LocalValue(0).str(), std::string(kBuiltinUrnPrefix) + "#" + type.fragment);
  }
}

TEST_F(BuiltinTypes, ScriptIsAKeywordAfterStartUp) {
  void* value = nullptr;
  ASSERT_TRUE(globals()->getKeywordDict()->find(reinterpret_cast<uintptr_t>(VbNameEntry::insert("Script")), value));
  // The dictionary keeps the token number in the pointer itself, so the value is compared as an
  // integer and never dereferenced.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(value), uintptr_t{ZpTokenScript});
  // Pins the number as well, so that a renumbering of the tokens is noticed here.
  EXPECT_EQ(ZpTokenScript, 150);
  // The Script type itself is a built-in prototype like every other.
  EXPECT_NE(builtinProto("Script"), nullptr);
}

// Types whose node class is not in the engine yet make generic nodes; the others make
// their class's nodes through the registered factory.
TEST_F(BuiltinTypes, EveryTypeResolvesToCreatePlusItsFragmentInTheEngine) {
  LogCapture log;
  for (BuiltinType const& type : builtinTypes()) {
    SCOPED_TRACE(type.name);
    ZpVProto* proto = builtinProto(type.name);
    ASSERT_NE(proto, nullptr);
    RecordingClient client(type.name);
    // The result 1 means that the client was given a proc, with or without a factory behind it.
    ASSERT_EQ(ZpBuiltinUrn::resolve(proto->getURL()->get1LocalValue(0), ZpNodeProcKind, &client), 1u);
    auto* proc = dynamic_cast<ZpWin32NativeProc*>(client.proc());
    ASSERT_NE(proc, nullptr);
    std::string const entry = std::string("create") + type.fragment;
    // For a type without its class both sides are null, and the proc makes generic nodes. The
    // comparison therefore holds for both sorts of type, without a list of which is which.
    EXPECT_EQ(proc->getNodeFactory(), ZpNativeProcTable::engineTable().findNodeFactory(entry));
  }
  EXPECT_EQ(log.text(), "") << "resolving a built-in type logs nothing";
}

TEST_F(BuiltinTypes, ATypeWithoutItsClassMakesGenericNodes) {
  std::string const entry = "createZpUserNavigator";
  // Once a class registers this entry the premise is gone, so the test steps aside instead of
  // failing.
  if (ZpNativeProcTable::engineTable().findNodeFactory(entry) != nullptr) GTEST_SKIP() << "has its class now";
  RecordingClient client("UserNavigator");
  ASSERT_EQ(ZpBuiltinUrn::resolve(VbString(std::string(kBuiltinUrnPrefix) + "#ZpUserNavigator"), ZpNodeProcKind,
                                  &client),
            1u);
  ZpNode* node = urntest::makeNode("UserNavigator", client.takeProc());
  ASSERT_NE(node, nullptr);
  // Type ids are compared by address, so only a node of the generic class itself can match.
  EXPECT_EQ(node->getTypeId(), &ZpGenericNode::typeGUID);
  node->unref();
}

// Lives as long as the process; the one test that uses it expects a single call.
int registeredCalls = 0;
// Returns a real generic node, so the caller can check the result as well as the count.
ZpNode* countingFactory(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  ++registeredCalls;
  return createZpGenericNode(data, proto, sceneManager);
}

TEST_F(BuiltinTypes, ARegisteredEngineFactoryIsWhatTheUrnResolvesTo) {
  ZpNativeProcTable& engine = ZpNativeProcTable::engineTable();
  ASSERT_TRUE(engine.addNodeFactory("createZpUrnTestNode", &countingFactory));
  RecordingClient client("UrnTestNode");
  EXPECT_EQ(ZpBuiltinUrn::resolve(VbString(std::string(kBuiltinUrnPrefix) + "#ZpUrnTestNode"), ZpNodeProcKind,
                                  &client),
            1u);
  ZpNode* node = urntest::makeNode("UrnTestNode", client.takeProc());
  // Removed before the ASSERT below, which would leave the function on failure: the engine's table
  // outlives the test, and the temporary entry would stay for later ones.
  engine.remove("createZpUrnTestNode");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(registeredCalls, 1);
  node->unref();
}

// A start-up without its built-in prototypes cannot go on: each broken text ends it
// with its fatal report, leaves nothing running, and a repaired text starts again.
struct BrokenText {
  // Names the case; the generator at the end turns it into the test's name.
  char const* what;
  char const* text;  // null: no resource at all
  char const* fatal;
};

class BrokenProtosFile : public ::testing::TestWithParam<BrokenText> {
protected:
  // Runs after a failed assertion too: it ends an application left running and restores the
  // resource, so that one broken case does not spoil the next.
  void TearDown() override {
    if (auto* app = static_cast<ZpApp*>(getZpApp(ZpAppTypeApp))) app->terminateApplication();
    ZpBuiltinProtos::registerResource();
  }
};

TEST_P(BrokenProtosFile, EndsTheStartUpWithItsFatalReport) {
  BrokenText const& broken = GetParam();
  // Null takes the resource away, while "" registers one of length zero. The first fails at the
  // lookup, the second in the parser, hence their different fatal codes.
  if (broken.text == nullptr)
    ZpResource::unregisterResource(ZpResource::kText, "PROTOS_FILE");
  else
    ZpResource::registerResource("PROTOS_FILE", broken.text, std::strlen(broken.text));
  {
    // The block ends the capture before the checks that no application and no log are left.
    LogCapture log;
    EXPECT_EQ(ZpHeadApp::startApplication(nullptr), nullptr);
    std::string const text = log.text();
    EXPECT_NE(text.find(broken.fatal), std::string::npos) << text;
  }
  EXPECT_EQ(getZpApp(ZpAppTypeApp), nullptr);
  EXPECT_EQ(ZpLog::theLog.load(), nullptr);

  // The second start, in the same process, shows that the failed one left no state in its way.
  ZpBuiltinProtos::registerResource();
  auto* app = ZpHeadApp::startApplication(nullptr);
  ASSERT_NE(app, nullptr);
  EXPECT_NE(builtinProto("Transform"), nullptr);
  app->terminateApplication();
}

// Only the first case fails before parsing; the other five reach the parser and share its report.
INSTANTIATE_TEST_SUITE_P(
    Texts, BrokenProtosFile,
    ::testing::Values(
        BrokenText{"missing", nullptr, "[fatal 0x0000068d] Unable to get defaultProtos resource"},
        BrokenText{"empty", "", "[fatal 0x000004cb] Error parsing defaultProtos"},
        BrokenText{"no header", "EXTERNPROTO Box [ field SFVec3f size ] \"x\"",
                   "[fatal 0x000004cb] Error parsing defaultProtos"},
        BrokenText{"cut short", "#VRML V2.0 utf8\nEXTERNPROTO Box [ field SFVec3f size",
                   "[fatal 0x000004cb] Error parsing defaultProtos"},
        BrokenText{"no url", "#VRML V2.0 utf8\nEXTERNPROTO Box [ field SFVec3f size ]",
                   "[fatal 0x000004cb] Error parsing defaultProtos"},
        BrokenText{"unknown field type", "#VRML V2.0 utf8\nEXTERNPROTO Box [ field SFFoo size ] \"x\"",
                   "[fatal 0x000004cb] Error parsing defaultProtos"}),
    [](::testing::TestParamInfo<BrokenText> const& info) {
      // Test names may hold only letters, digits and underscores, so "cut short" becomes
      // "cut_short".
      std::string name = info.param.what;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

}  // namespace
