/*
 * Checks what becomes of nodes whose type is an external prototype: made at once by a native
 * factory, built from a data URL, or left waiting while a file is fetched. A fetching test builds
 * a scene text, answers the recorded requests with serve or serveFailure, and calls settle before
 * it looks at the results. After settle the tests ask for root(i) again instead of using the
 * pointers that build returned, which may be those of waiting nodes.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "BuiltinUrn.h"
#include "MFString.h"
#include "SField.h"
#include "VbString.h"
#include "ZpExternProtoStream.h"
#include "ZpFetchVrml.h"
#include "ZpWorldInfo.h"
#include "ZpHostStreamRecord.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpProtoNode.h"
#include "ZpVProto.h"
#include "support/ExternProtoScene.h"

namespace {

using urntest::countOf;
using urntest::LogCapture;

std::string const prefix = kBuiltinUrnPrefix;

// A text field's value, through the node's field block.
std::string textOf(ZpNode* node, char const* field) {
  ZpNodeData* data = node->getNodeData();
  ZpField* value = data ? data->getField(VbString(field)) : nullptr;
  if (value == nullptr || value->getType() != ZpField::SFString) return "<none>";
  return static_cast<SField<VbString>*>(value)->getLocalValue().str();
}

class ExternProto : public urntest::ExternProtoScene {
protected:
  // The first implementation node of root i, a PROTO instance.
  ZpNode* implementationOf(int i) {
    // Null has two meanings here: root i is no PROTO instance, or it is one without implementation
    // nodes.
    auto* instance = dynamic_cast<ZpProtoNode*>(root(i));
    return instance != nullptr ? instance->getImplementationNode(0) : nullptr;
  }
};

TEST_F(ExternProto, BuiltinTypesResolveAtTheirFirstNodeWithoutAnyDownload) {
  std::vector<ZpNode*> nodes = build("WorldInfo { title \"a\" }\nWorldInfo { title \"b\" }\n");
  ASSERT_EQ(nodes.size(), 2u);
  for (ZpNode* node : nodes) {
    EXPECT_FALSE(node->isPending());
    // The roots are the native nodes themselves, not PROTO instances wrapped around them.
    EXPECT_EQ(node->getTypeId(), ZpWorldInfo::getNodeTypeId());
  }
  // The second node's own title shows that the field values are kept per node although both share
  // one prototype.
  EXPECT_EQ(textOf(nodes[1], "title"), "b");
  ZpVProto* proto = nodes[0]->getProto();
  // The resolved proc is kept on the prototype, and no stream or host request was needed to get
  // it.
  EXPECT_NE(proto->getNativeProc(), nullptr);
  EXPECT_EQ(proto->getPendingStream(), nullptr);
  EXPECT_TRUE(host.urls().empty());
}

// The fragment picks the factory, not the declared name: "Info" gives WorldInfo nodes through
// "#ZpWorldInfo".
TEST_F(ExternProto, AWorldMayNameABuiltinFactoryItself) {
  std::vector<ZpNode*> nodes =
      build("EXTERNPROTO Info [ field MFString info field SFString title ] \"" + prefix +
            "#ZpWorldInfo\"\nInfo { title \"t\" }\n");
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0]->getTypeId(), ZpWorldInfo::getNodeTypeId());
  EXPECT_EQ(textOf(nodes[0], "title"), "t");
  EXPECT_TRUE(host.urls().empty());
}

class ExternProtoLibraries : public ExternProto {
protected:
  // A member, so the folder is set before SetUp and the test body run and any library is looked
  // for.
  urntest::EnvSetting libraryPath_{"HALVORN_LIBRARY_PATH", HALVORN_TEST_NATIVE_LIBS};
};

// Asks the test library how often one of its entries was called. RTLD_NOLOAD finds the library
// only if it is already in the process, so asking cannot load it: -1 means that it is not loaded
// or has no counter, 0 that it is loaded and the entry was not called.
int callsOf(char const* entry) {
  std::string const path = std::string(HALVORN_TEST_NATIVE_LIBS) + "/libmylib.so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return -1;
  auto calls = reinterpret_cast<int (*)(char const*)>(dlsym(handle, "testLibraryCalls"));
  int const count = calls ? calls(entry) : -1;
  // Gives back the reference that dlopen added even with RTLD_NOLOAD; otherwise the library could
  // not be unloaded later.
  dlclose(handle);
  return count;
}

// With a fragment the URN names the entry: "#Foo" calls createFoo for both Things. Without one the
// prototype's own name is used, so Bar calls createBar.
TEST_F(ExternProtoLibraries, AWorldsLibraryUrnGivesTheNamedOrTheProtosOwnEntry) {
  std::vector<ZpNode*> nodes = build("EXTERNPROTO Thing [ ] \"" + prefix + "/mylib#Foo\"\n"
                                     "EXTERNPROTO Bar [ ] \"" + prefix + "/mylib\"\n"
                                     "Thing { } Thing { } Bar { }\n");
  ASSERT_EQ(nodes.size(), 3u);
  for (ZpNode* node : nodes) EXPECT_FALSE(node->isPending());
  EXPECT_EQ(callsOf("createFoo"), 2);
  EXPECT_EQ(callsOf("createBar"), 1);
  EXPECT_TRUE(host.urls().empty());
}

// The URN asks for createJavascript as a node factory. The library has none of that name, so the
// native load gives 0 and the next URL in the list is requested.
TEST_F(ExternProtoLibraries, ARefusedUrnFallsBackToTheUrlListAndCallsNothing) {
  LogCapture log;
  std::vector<ZpNode*> nodes = build("EXTERNPROTO Thing [ ] [ \"" + prefix + "/mylib#Javascript\" "
                                     "\"http://example.test/thing.wrl\" ]\nThing { }\n");
  std::string const text = log.text();
  EXPECT_NE(text.find("[error 0xc000059e] Native proc 'createJavascript' refused"), std::string::npos) << text;
  // Zero and not -1: the library was loaded, and the refused entry was still not called.
  EXPECT_EQ(callsOf("createJavascript"), 0);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_TRUE(nodes[0]->isPending()) << "waits for the download";
  EXPECT_EQ(host.urls(), std::vector<std::string>{"http://example.test/thing.wrl"});
}

// The "x" directly after the prefix makes the URN malformed. It costs one warning, and only the
// http URL behind it reaches the host.
TEST_F(ExternProto, AnUnrecognizedUrnIsFetchedLikeAnyUrl) {
  std::string const urn = prefix + "x#Thing";
  LogCapture log;
  std::vector<ZpNode*> nodes =
      build("EXTERNPROTO Thing [ ] [ \"" + urn + "\" \"http://example.test/thing.wrl\" ]\nThing { }\n");
  std::string const text = log.text();
  EXPECT_NE(text.find("[warning 0x80000689] unrecognized urn format '" + urn + "'"), std::string::npos) << text;
  EXPECT_EQ(host.urls(), std::vector<std::string>{"http://example.test/thing.wrl"});
}

// Two prototypes whose defaults for t differ, so that the resulting title tells which of them was
// taken.
std::string const definitions =
    "#VRML V2.0 utf8\n"
    "PROTO First [ field SFString t \"first\" ] { WorldInfo { title IS t } }\n"
    "PROTO Second [ field SFString t \"second\" field MFString info [ \"i\" ] ]\n"
    "  { WorldInfo { title IS t info IS info } }\n";

TEST_F(ExternProto, AFetchedDefinitionBecomesTheImplementation) {
  std::vector<ZpNode*> nodes = build(
      "EXTERNPROTO Second [ field SFString t field MFString info ] \"http://example.test/lib.wrl#Second\"\n"
      "Second { } Second { t \"mine\" }\n");
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_TRUE(nodes[0]->isPending());
  // The two nodes wait on the same prototype, so the request is made once, not once per node.
  EXPECT_EQ(host.urls().size(), 1u) << "one download for every waiting node";

  LogCapture log;
  serve("http://example.test/lib.wrl#Second", definitions);
  settle();
  std::string const text = log.text();
  EXPECT_EQ(countOf(text, "[error"), 0u) << text;

  ZpVProto* proto = root(0)->getProto();
  // The fetched body has turned the external prototype into an ordinary one, and its stream is
  // gone.
  EXPECT_FALSE(proto->isExternProto());
  EXPECT_EQ(proto->getPendingStream(), nullptr);
  // One mapping for "title IS t" and one for "info IS info".
  EXPECT_EQ(proto->getISMappings().size(), 2u);
  ZpNode* first = implementationOf(0);
  ZpNode* second = implementationOf(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(textOf(first, "title"), "second") << "the definition's default";
  // A value given at the node wins over the definition's default, even though it was read before
  // the definition arrived.
  EXPECT_EQ(textOf(second, "title"), "mine");
}

// The text has three lines and ends inside the PROTO body. The report must give the last of them,
// 3, and the definition's URL, since the world's own text is not at fault.
TEST_F(ExternProto, AnErrorInADefinitionFileNamesThatFile) {
  std::vector<ZpNode*> nodes =
      build("EXTERNPROTO Broken [ ] \"http://example.test/broken.wrl#Broken\"\nBroken { }\n");
  LogCapture log;
  serve("http://example.test/broken.wrl#Broken", "#VRML V2.0 utf8\nPROTO Broken [ ] {\n  Group { }\n");
  settle();
  std::string const text = log.text();
  EXPECT_EQ(countOf(text, "[error 0xc00004ce] Unexpected end of file at line 3 of "
                          "'http://example.test/broken.wrl#Broken': } expected"),
            1u)
      << text;
}

// The same file as above, but no "#Second" in the URL, so First is used and its default shows in
// the title.
TEST_F(ExternProto, WithoutAFragmentTheFirstProtoIsTaken) {
  std::vector<ZpNode*> nodes =
      build("EXTERNPROTO Any [ field SFString t ] \"http://example.test/lib.wrl\"\nAny { }\n");
  serve("http://example.test/lib.wrl", definitions);
  settle();
  ZpNode* body = implementationOf(0);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(textOf(body, "title"), "first");
}

// The data holds two "#", in the header and in "#Other", and neither selects a prototype: P is
// taken whatever follows. The inner quotes are escaped once more because the whole text sits
// inside a VRML string.
TEST_F(ExternProto, ADataUrlIsParsedAtOnceAndItsFirstProtoTaken) {
  std::vector<ZpNode*> nodes = build(
      "EXTERNPROTO Any [ field SFString t ] \"data:model/vrml,#VRML V2.0 utf8\n"
      "PROTO P [ field SFString t \\\"inline\\\" ] { WorldInfo { title IS t } }\n#Other\"\n"
      "Any { }\n");
  settle();
  EXPECT_TRUE(host.urls().empty());
  ZpNode* body = implementationOf(0);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(textOf(body, "title"), "inline");
}

// A load is complete only once its nodes that waited for a definition are built: a
// string is built at once, running the definition's work before it returns.
TEST_F(ExternProto, AStringLoadWaitsForItsDefinitions) {
  onWorker([this] {
    ZpFetchVrml load(manager, nullptr);
    EXPECT_EQ(load.createVrmlFromString(VbString(
                  "EXTERNPROTO Any [ field SFString t ] \"data:model/vrml,#VRML V2.0 utf8\n"
                  "PROTO P [ field SFString t \\\"inline\\\" ] { WorldInfo { title IS t } }\"\n"
                  "Any { } Any { t \"given\" }\n")),
              1u);
    // Nothing is settled here: the count must already be zero when createVrmlFromString returns.
    EXPECT_EQ(load.getPendingCount(), 0);
    unsigned long count = 0;
    ZpNode* const* nodes = load.getRootNodes(count);
    ASSERT_EQ(count, 2u);
    // The first node has the definition's default, the second the value given at the node.
    char const* titles[] = {"inline", "given"};
    for (unsigned long i = 0; i < count; ++i) {
      auto* instance = dynamic_cast<ZpProtoNode*>(nodes[i]);
      ASSERT_NE(instance, nullptr) << i;
      ASSERT_NE(instance->getImplementationNode(0), nullptr) << i;
      EXPECT_EQ(textOf(instance->getImplementationNode(0), "title"), titles[i]);
    }
  });
}

// Four declared fields cover the four outcomes. t matches by name though its position differs. n
// is SFInt32 here and SFFloat there, so it is refused. s differs only in class, which is reported
// although the field is still used. extra has no counterpart at all.
TEST_F(ExternProto, FieldsAreMatchedByNameAndMismatchesReported) {
  std::vector<ZpNode*> nodes = build(
      "EXTERNPROTO Def [ field SFString t field SFInt32 n exposedField SFString s field SFFloat extra ]\n"
      "  \"http://example.test/def.wrl\"\n"
      "Def { }\n");
  LogCapture log;
  serve("http://example.test/def.wrl",
        "#VRML V2.0 utf8\n"
        "PROTO Def [ field SFFloat n 2 field SFString t \"def\" field SFString s \"s\" ]\n"
        "  { WorldInfo { title IS t } WorldInfo { title IS s } }\n");
  settle();
  std::string const text = log.text();
  EXPECT_EQ(countOf(text, "[error 0xc00005d7] EXTERNPROTO field 'n' improperly type matched"), 1u) << text;
  EXPECT_EQ(countOf(text, "[error 0xc00005d7] EXTERNPROTO field 's' improperly type matched"), 1u) << text;
  EXPECT_EQ(countOf(text, "[error 0xc00005d9] EXTERNPROTO field 'extra' not found in definition"), 1u) << text;
  EXPECT_EQ(countOf(text, "0xc00005d9] EXTERNPROTO field 'n'"), 0u) << "reported once, as a type mismatch";

  ZpVProto* proto = root(0)->getProto();
  // t (by name, though declared in another place) and s (another class, same type)
  // are taken; n (another type) is not: no IS mapping may feed it.
  ASSERT_EQ(proto->getISMappings().size(), 2u);
  // protoField counts in the order of the EXTERNPROTO's own declaration: t is 0, n is 1, s is 2
  // and extra is 3.
  for (ZpISMapping const& m : proto->getISMappings()) EXPECT_NE(m.protoField, 1) << "n";
  EXPECT_EQ(proto->getField(0)->getType(), ZpField::SFString);
  // The definition's default has been taken over into the declaring prototype, which gave none
  // itself.
  EXPECT_EQ(static_cast<SField<VbString>*>(proto->getField(0))->getLocalValue().str(), "def");
  EXPECT_EQ(proto->getField(1)->getType(), ZpField::SFInt32) << "its own default stays";
}

TEST_F(ExternProto, WhenEveryUrlFailsTheNodesBecomeEmptyInstances) {
  std::vector<ZpNode*> nodes =
      build("EXTERNPROTO Gone [ field SFString t ] [ \"http://example.test/a.wrl\" \"http://example.test/b.wrl\" ]\n"
            "Gone { } Gone { }\n");
  LogCapture log;
  // The failures are served in the order of the list; only after the last one are the nodes given
  // up.
  serveFailure("http://example.test/a.wrl");
  serveFailure("http://example.test/b.wrl");
  settle();
  std::string const text = log.text();
  // Each URL's failure is the one warning about it; the empty instances add none.
  EXPECT_EQ(countOf(text, "[warning 0x800005ba] Assuming network error or URL is not found"), 2u) << text;
  EXPECT_EQ(countOf(text, "[warning 0x800006bc]"), 0u) << text;
  for (int i = 0; i < 2; ++i) {
    auto* instance = dynamic_cast<ZpProtoNode*>(root(i));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getImplementationNode(0), nullptr);
  }
  // The flag drops after failure just as it does after a fetched definition, so the prototype no
  // longer counts as external.
  EXPECT_FALSE(root(0)->getProto()->isExternProto());
}

// The file holds First and Second only. A fragment that matches neither does not fall back to the
// first prototype, as a URL without a fragment would.
TEST_F(ExternProto, AFileWithoutTheNamedProtoLeavesAnEmptyInstance) {
  std::vector<ZpNode*> nodes =
      build("EXTERNPROTO Missing [ ] \"http://example.test/lib.wrl#Missing\"\nMissing { }\n");
  LogCapture log;
  serve("http://example.test/lib.wrl#Missing", definitions);
  settle();
  EXPECT_NE(log.text().find("PROTO node 'Missing' has no implementation nodes"), std::string::npos);
  EXPECT_NE(dynamic_cast<ZpProtoNode*>(root(0)), nullptr);
}

// There is no URL to wait for, so the instances are there when build returns, with no settle.
TEST_F(ExternProto, AnEmptyUrlListGivesEmptyInstancesAtOnce) {
  LogCapture log;
  std::vector<ZpNode*> nodes = build("EXTERNPROTO Nowhere [ ] [ ]\nNowhere { }\n");
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_NE(dynamic_cast<ZpProtoNode*>(nodes[0]), nullptr) << "not left a placeholder for ever";
  EXPECT_NE(log.text().find("PROTO node 'Nowhere' has no implementation nodes"), std::string::npos);
  EXPECT_TRUE(host.urls().empty());
}

// The host answers a request whose nodes are already gone. There is no expectation after the
// calls: the test passes when the late stream runs through without touching anything released.
TEST_F(ExternProto, NodesDroppedBeforeTheDefinitionArrivesAreReleased) {
  build("EXTERNPROTO Late [ field SFString t ] \"http://example.test/late.wrl\"\nLate { } Late { }\n");
  ASSERT_EQ(host.urls().size(), 1u);
  // The world goes: the prototype, its stream and the waiting nodes go with it.
  releaseNodes();
  // Taken after the release, so everything below happens with the world already dropped.
  urntest::RecordingHost::Fetch const fetch = host.take();
  // Stands for the host's side of the stream and is given to all three calls, so it has to live
  // until closeStream returns. url and request tie it to the recorded fetch.
  ZpHostStreamRecord record;
  record.url = VbString(fetch.url);
  record.request = fetch.request;
  streams.openStream(VbString("model/vrml"), &record, 0, nullptr);
  streams.endStream(&record, 2);
  streams.closeStream(&record, 2, fetch.request);
  settle();
}

}  // namespace
