/*
 * Resolves builtin URNs through ZpBuiltinUrn::resolve against small shared libraries on disk and
 * checks which native entries may be reached. Each resolve reports to a RecordingClient, and a
 * test then looks at the returned count, the proc the client holds, the captured log and the call
 * counters kept inside the test library itself. Resolving only finds an entry; the entry runs
 * later, when a node or language instance is made from the proc, so the counters can tell the two
 * apart. The last test works on a ZpNativeProcTable directly, without the application fixture.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BuiltinUrn.h"
#include "VbName.h"
#include "VbString.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpBuiltinUrn.h"
#include "ZpGenericNode.h"
#include "ZpNativeLibrary.h"
#include "ZpNativeLibraryManager.h"
#include "ZpNativeProcTable.h"
#include "ZpNode.h"
#include "ZpWin32NativeLibrary.h"
#include "ZpWin32NativeProc.h"
#include "support/UrnTestSupport.h"

namespace {

using urntest::countOf;
using urntest::EnvSetting;
using urntest::LogCapture;
using urntest::RecordingClient;

// Ends without a slash: tests append "/mylib#Foo" to name a library and "#ZpProtoNode" to reach
// the engine's own table.
std::string const prefix = kBuiltinUrnPrefix;
std::string const testLibs = HALVORN_TEST_NATIVE_LIBS;

// Calls of a test library's entry so far; -1 while the library is not loaded.
int callsOf(char const* library, char const* entry) {
  std::string const path = testLibs + "/lib" + library + ".so";
  // RTLD_NOLOAD answers a handle only when the library is already in the process, so asking for
  // the count never loads it.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return -1;
  auto calls = reinterpret_cast<int (*)(char const*)>(dlsym(handle, "testLibraryCalls"));
  int const count = calls ? calls(entry) : -1;
  // Even with RTLD_NOLOAD a successful dlopen takes a reference; keeping it would hold the library
  // in the process after its other users let go.
  dlclose(handle);
  return count;
}

bool isLoaded(char const* library) {
  std::string const path = testLibs + "/lib" + library + ".so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

ZpNativeLibraryManager* manager() {
  return static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals))->getNativeLibraryManager();
}

// Answers 1 when the client was given a proc and 0 when nothing was resolved, as the tests below
// expect.
uint32_t resolve(std::string const& url, uint32_t kind, RecordingClient& client) {
  return ZpBuiltinUrn::resolve(VbString(url), kind, &client);
}

class NativeLibraries : public urntest::AppFixture {
protected:
  // As a member this exists before SetUp runs and until after TearDown, so the search path covers
  // the whole life of a test.
  EnvSetting libraryPath_{"HALVORN_LIBRARY_PATH", testLibs.c_str()};
};

// The fragment wins over the client's name: "#Foo" becomes createFoo although the client is called
// "Ignored".
TEST_F(NativeLibraries, FragmentNamesTheEntryOfTheNamedLibrary) {
  RecordingClient client("Ignored");
  ASSERT_EQ(resolve(prefix + "/mylib#Foo", ZpNodeProcKind, client), 1u);
  auto* proc = dynamic_cast<ZpWin32NativeProc*>(client.proc());
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(proc->getKind(), uint32_t{ZpNodeProcKind});

  ZpNode* node = urntest::makeNode("Foo", client.takeProc());
  ASSERT_NE(node, nullptr);
  // The one call comes from makeNode, since resolving alone calls no factory.
  EXPECT_EQ(callsOf("mylib", "createFoo"), 1);
  EXPECT_EQ(callsOf("mylib", "createBar"), 0);
  node->unref();
}

// With no "#" in the URN the entry is "create" plus the client's name, here createBar.
TEST_F(NativeLibraries, WithoutFragmentTheClientNameCompletesTheEntry) {
  RecordingClient client("Bar");
  ASSERT_EQ(resolve(prefix + "/mylib", ZpNodeProcKind, client), 1u);
  ZpNode* node = urntest::makeNode("Bar", client.takeProc());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(callsOf("mylib", "createBar"), 1);
  EXPECT_EQ(callsOf("mylib", "createFoo"), 0);
  node->unref();
}

TEST_F(NativeLibraries, ALibraryIsLoadedOnceForAllItsEntries) {
  RecordingClient foo("Foo"), bar("Bar");
  ASSERT_EQ(resolve(prefix + "/mylib#Foo", ZpNodeProcKind, foo), 1u);
  ASSERT_EQ(resolve(prefix + "/mylib#Bar", ZpNodeProcKind, bar), 1u);
  EXPECT_EQ(manager()->getNumLibraries(), 1u);
  // Compares pointers: a second lookup of the same name must give back the same library object,
  // not an equal one.
  EXPECT_EQ(manager()->findOrCreate(VbName("mylib")), manager()->findOrCreate(VbName("mylib")));
}

// A failed load is remembered. The file is put in place between two resolves, and the second must
// still fail without another load attempt.
TEST_F(NativeLibraries, AMissingLibraryIsTriedOnceAndEveryEntryOfItFails) {
  std::filesystem::path const late = std::filesystem::path(configFolder_) / "late";
  std::filesystem::create_directories(late);
  std::string const path = testLibs + ":" + late.string();
  // Overrides the fixture's path for this test. The late folder has to be searched from the start,
  // or the second failure would prove only that the file was out of reach.
  EnvSetting libraryPath("HALVORN_LIBRARY_PATH", path.c_str());

  RecordingClient first("First");
  LogCapture log;
  EXPECT_EQ(resolve(prefix + "/nolib#Foo", ZpNodeProcKind, first), 0u);
  // The library appears afterwards: it is still not tried again.
  std::filesystem::copy_file(testLibs + "/libmylib.so", late / "libnolib.so");
  RecordingClient second("Second");
  EXPECT_EQ(resolve(prefix + "/nolib#Bar", ZpNodeProcKind, second), 0u);
  std::string const text = log.text();

  std::string const loadFailure = "[warning 0x8000059b] Library 'nolib' could not be loaded, error ";
  // Two resolves but one load warning; the missing proc, in contrast, is reported for each entry
  // asked for.
  EXPECT_EQ(countOf(text, loadFailure), 1u) << text;
  size_t const loadAt = text.find(loadFailure);
  size_t const procAt = text.find("[warning 0x8000059c] Native proc 'createFoo' could not be loaded, instance not loaded.");
  // Must hold before the order is compared: npos is the largest size_t, so a missing proc message
  // would pass the less-than check below.
  ASSERT_NE(procAt, std::string::npos) << text;
  EXPECT_LT(loadAt, procAt) << "the library failure comes first";
  EXPECT_NE(text.find("[warning 0x8000059c] Native proc 'createBar' could not be loaded, instance not loaded."),
            std::string::npos)
      << text;
  EXPECT_EQ(first.proc(), nullptr);
  EXPECT_EQ(second.proc(), nullptr);
  EXPECT_FALSE(isLoaded("nolib"));
}

// The slash after the prefix is left out, so the text is neither a library nor a fragment form. It
// is turned down before the manager gets an entry for it.
TEST_F(NativeLibraries, AnUnrecognizedUrnIsAWarningAndResolvesNothing) {
  RecordingClient client("Foo");
  std::string const url = prefix + "mylib#Foo";
  LogCapture log;
  EXPECT_EQ(resolve(url, ZpNodeProcKind, client), 0u);
  std::string const text = log.text();
  EXPECT_NE(text.find("[warning 0x80000689] unrecognized urn format '" + url + "'"), std::string::npos) << text;
  EXPECT_EQ(client.proc(), nullptr);
  EXPECT_EQ(manager()->getNumLibraries(), 0u);
}

// Unlike a malformed builtin URN, a URL outside the prefix is simply not this resolver's business:
// the answer is 0 and the log stays empty.
TEST_F(NativeLibraries, ANonBuiltinUrlResolvesNothingSilently) {
  RecordingClient client("Foo");
  LogCapture log;
  EXPECT_EQ(resolve("http://example.com/protos.wrl#Foo", ZpNodeProcKind, client), 0u);
  EXPECT_EQ(resolve("urn:vrml:other.org:tessaline/mylib#Foo", ZpNodeProcKind, client), 0u);
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(manager()->getNumLibraries(), 0u);
}

TEST_F(NativeLibraries, ALibraryNamedWithAPathIsRefusedAndNothingIsLoaded) {
  // Each would reach the test library by a path, were paths allowed.
  std::string const relative = std::filesystem::relative(testLibs + "/libmylib.so",
                                                         std::filesystem::current_path()).string();
  // Covers parent and subfolder steps, an absolute path, a backslash, and a path worked out from
  // the current folder so that it really leads to the file.
  std::vector<std::string> const libraries{"../nativelibs/mylib", "sub/mylib", testLibs + "/mylib", "..\\mylib", "",
                                           relative};
  for (std::string const& library : libraries) {
    SCOPED_TRACE(library);
    RecordingClient client("Foo");
    LogCapture log;
    EXPECT_EQ(resolve(prefix + "/" + library + "#Foo", ZpNodeProcKind, client), 0u);
    std::string const text = log.text();
    EXPECT_NE(text.find("[error 0xc000059d] Library name '" + library + "' refused"), std::string::npos) << text;
    EXPECT_EQ(client.proc(), nullptr);
  }
  // A refused name leaves no library object behind, unlike a library that was tried and failed to
  // load.
  EXPECT_EQ(manager()->getNumLibraries(), 0u);
  EXPECT_FALSE(isLoaded("mylib"));
}

// Skips the URN parsing, so the check on names must also hold in the manager. It still answers an
// object rather than null, but one that stays unloaded and yields no proc.
TEST_F(NativeLibraries, TheManagerItselfRefusesAPathAsALibraryName) {
  LogCapture log;
  auto* library = dynamic_cast<ZpWin32NativeLibrary*>(manager()->findOrCreate(VbName((testLibs + "/mylib").c_str())));
  ASSERT_NE(library, nullptr);
  EXPECT_FALSE(library->isLoaded());
  RecordingClient client("Foo");
  EXPECT_EQ(library->loadProc(VbString("createFoo"), ZpNodeProcKind, &client), 0u);
  std::string const text = log.text();
  EXPECT_NE(text.find("[error 0xc000059d]"), std::string::npos) << text;
  EXPECT_FALSE(isLoaded("mylib"));
}

// A world can name any library and any "create..." entry: only registered node
// factories are ever called as node factories.
TEST_F(NativeLibraries, EntriesThatAreNotRegisteredNodeFactoriesAreRefusedUncalled) {
  // The urnTail is appended to the prefix; library and entry are the names the refusal must
  // report.
  struct Case {
    char const* urnTail;
    char const* library;
    char const* entry;
  } const cases[] = {
      {"/mylib#Javascript", "mylib", "createJavascript"},        // a registered language entry
      {"/plainlib#Javascript", "plainlib", "createJavascript"},  // an exported language entry
      {"/plainlib#Loose", "plainlib", "createLoose"},            // exported, right signature, not registered
      {"/mylib#Loose", "mylib", "createLoose"},
      {"/mylib#TestLibraryCalls", "mylib", "createTestLibraryCalls"},
      {"/oldlib#Foo", "oldlib", "createFoo"},                    // registered for another interface
      {"/hv10_main#ZpProtoNode", "hv10_main", "createZpProtoNode"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.urnTail);
    RecordingClient client("Foo");
    LogCapture log;
    EXPECT_EQ(resolve(prefix + c.urnTail, ZpNodeProcKind, client), 0u);
    std::string const text = log.text();
    EXPECT_NE(text.find(std::string("[error 0xc000059e] Native proc '") + c.entry + "' refused: library '" +
                        c.library + "'"),
              std::string::npos)
        << text;
    EXPECT_EQ(client.proc(), nullptr);
  }
  // Expecting 0 says two things: the library is loaded, as callsOf would otherwise answer -1, and
  // the entry never ran.
  for (char const* library : {"mylib", "plainlib", "oldlib"}) {
    SCOPED_TRACE(library);
    EXPECT_EQ(callsOf(library, "createJavascript"), 0);
    EXPECT_EQ(callsOf(library, "createLoose"), 0);
    EXPECT_EQ(callsOf(library, "createFoo"), 0);
  }
}

// The library's registration function adds its entries first and returns its version last, so the
// mismatch is known only after createFoo has been offered.
TEST_F(NativeLibraries, ALibraryForAnotherInterfaceIsRefusedAtLoad) {
  RecordingClient client("Foo");
  LogCapture log;
  EXPECT_EQ(resolve(prefix + "/oldlib#Foo", ZpNodeProcKind, client), 0u);
  std::string const text = log.text();
  EXPECT_NE(text.find("[error 0xc000059f] Native library 'oldlib' registered for interface 999, not 1"),
            std::string::npos)
      << text;
}

// For a language proc a plain export is enough, so both mylib, which registers the entry, and
// plainlib, which only exports it, resolve.
TEST_F(NativeLibraries, LanguageEntriesComeOnlyAsLanguageProcs) {
  RecordingClient registered("Javascript"), exported("Javascript"), nodeFactory("Foo");
  ASSERT_EQ(resolve(prefix + "/mylib#Javascript", ZpLanguageProcKind, registered), 1u);
  ASSERT_EQ(resolve(prefix + "/plainlib#Javascript", ZpLanguageProcKind, exported), 1u);
  // A node factory is never taken for a language entry either.
  EXPECT_EQ(resolve(prefix + "/mylib#Foo", ZpLanguageProcKind, nodeFactory), 0u);

  for (auto* client : {&registered, &exported}) {
    auto* proc = dynamic_cast<ZpWin32NativeProc*>(client->proc());
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->getKind(), uint32_t{ZpLanguageProcKind});
    // A language proc makes no nodes, whatever it is asked.
    EXPECT_EQ(proc->createNode(nullptr, nullptr, nullptr), nullptr);
  }
  int argument = 0;
  void* instance = exported.proc()->createInstance(&argument);
  EXPECT_NE(instance, nullptr);
  exported.proc()->releaseInstance(instance);
  // One call to create the instance and one to release it; both go through the same entry, told
  // apart by its second argument.
  EXPECT_EQ(callsOf("plainlib", "createJavascript"), 2);
  EXPECT_EQ(callsOf("mylib", "createFoo"), 0);
}

// A node factory takes three arguments and a language entry two, so calling one as the other would
// pass it the wrong arguments. The proc's kind must stop both calls before they reach createFoo.
TEST_F(NativeLibraries, ANodeProcMakesNoLanguageInstances) {
  RecordingClient client("Foo");
  ASSERT_EQ(resolve(prefix + "/mylib#Foo", ZpNodeProcKind, client), 1u);
  int argument = 0;
  EXPECT_EQ(client.proc()->createInstance(&argument), nullptr);
  client.proc()->releaseInstance(&argument);
  EXPECT_EQ(callsOf("mylib", "createFoo"), 0);
}

// A URN with only a fragment looks in the engine's table, and "/__default__" is the explicit
// spelling of the same place.
TEST_F(NativeLibraries, EngineFactoriesComeFromTheEngineTable) {
  RecordingClient client("Ignored");
  ASSERT_EQ(resolve(prefix + "#ZpProtoNode", ZpNodeProcKind, client), 1u);
  auto* proc = dynamic_cast<ZpWin32NativeProc*>(client.proc());
  ASSERT_NE(proc, nullptr);
  EXPECT_NE(proc->getNodeFactory(), nullptr);
  RecordingClient explicitDefault("Ignored");
  EXPECT_EQ(resolve(prefix + "/__default__#ZpProtoNode", ZpNodeProcKind, explicitDefault), 1u);

  // Exported engine functions are not node factories unless registered.
  for (char const* fragment : {"#ZpGenericNode", "#ZpUnbuiltNode", "#Javascript", "#"}) {
    SCOPED_TRACE(fragment);
    RecordingClient refused("Ignored");
    LogCapture log;
    EXPECT_EQ(resolve(prefix + fragment, ZpNodeProcKind, refused), 0u);
    EXPECT_NE(log.text().find("[error 0xc000059e]"), std::string::npos);
  }
}

TEST(NativeProcTable, AdmitsOnlyCreateEntriesOnceAndOfOneKind) {
  ZpNativeProcTable table("testlib");
  auto factory = &createZpGenericNode;
  // It captures nothing, so it converts to the plain function pointer the table takes.
  auto language = [](void*, int32_t) -> void* { return nullptr; };
  LogCapture log;
  EXPECT_TRUE(table.addNodeFactory("createThing", factory));
  EXPECT_TRUE(table.addLanguageEntry("createTalk", language));
  EXPECT_FALSE(table.addNodeFactory("createThing", factory)) << "twice";
  // A name belongs to one kind only, so the language entry may not reuse what a node factory
  // holds.
  EXPECT_FALSE(table.addLanguageEntry("createThing", language)) << "both kinds";
  EXPECT_FALSE(table.addNodeFactory("create", factory));
  EXPECT_FALSE(table.addNodeFactory("makeThing", factory));
  EXPECT_FALSE(table.addNodeFactory("createA/B", factory));
  EXPECT_FALSE(table.addNodeFactory(nullptr, factory));
  EXPECT_FALSE(table.addNodeFactory("createNull", nullptr));
  // Closing ends registration but not lookup: the next add fails, while the finds below still
  // answer.
  table.close();
  EXPECT_FALSE(table.addNodeFactory("createLate", factory));
  // One error for each refused add: seven before the close and one after it.
  EXPECT_EQ(countOf(log.text(), "[error 0xc000059f] Native library 'testlib': entry"), 8u);

  // The refused duplicates left the first registration in place, and a lookup for the other kind
  // answers null.
  EXPECT_EQ(table.findNodeFactory("createThing"), factory);
  EXPECT_EQ(table.findLanguageEntry("createThing"), nullptr);
  EXPECT_EQ(table.findNodeFactory("createTalk"), nullptr);
  EXPECT_NE(table.findLanguageEntry("createTalk"), nullptr);
}

}  // namespace
