/*
 * Starts and ends the application along its good and failing paths, and checks what the process
 * holds afterwards. A failing test first sets its obstacle, such as an old toolkit version or a
 * missing resource, then opens a LogCapture, calls startApplication and inspects the log text and
 * the process-wide pointers. A failed start has to leave these pointers null, unless another
 * application was already running.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "support/AppTestSupport.h"
#include "VbDict.h"
#include "VbNameEntry.h"
#include "VbString.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpHeadApp.h"
#include "ZpLog.h"
#include "ZpPlayerPrefs.h"
#include "ZpResource.h"
#include "ZpStatus.h"
#include "ZpTypeManager.h"
#include "ZpVProto.h"
#include "VbName.h"
#include "ZpWin32View.h"
#include "ZptThreadManager.h"
#include "ZptVersion.h"
#include "checkPlatform.h"

namespace {

using AppStart = AppFixture;

// The dictionary is keyed by the address of the name entry, so the lookup works only if insert
// gives the same entry for the same text. The code itself is stored in the pointer-sized value; -1
// means the text is not in the dictionary.
int32_t keywordCode(VbDict* dict, const char* text)
{
  void* value = nullptr;
  if (!dict->find(reinterpret_cast<uintptr_t>(VbNameEntry::insert(text)), value)) return -1;
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(value));
}

// Nothing of an application may be left behind by a failed or ended run.
void expectNothingRunning()
{
  EXPECT_EQ(getZpApp(ZpAppTypeApp), nullptr);
  EXPECT_EQ(getZpApp(ZpAppTypeGlobals), nullptr);
  EXPECT_EQ(ZpLog::theLog.load(), nullptr);
  EXPECT_EQ(ZpTypeManager::theTypeManager.load(), nullptr);
  EXPECT_FALSE(ZpWin32View::windowClassesRegistered());
}

TEST_F(AppStart, GetZpAppBeforeDuringAndAfter)
{
  for (int32_t type : {0, 1, 2, -1}) EXPECT_EQ(getZpApp(static_cast<ZpAppType>(type)), nullptr) << type;

  ZpHeadApp* app = ZpHeadApp::startApplication(nullptr);
  ASSERT_NE(app, nullptr);
  // Each cast yields the address of that base within the object, which is what getZpApp has to
  // hand out for the type asked.
  EXPECT_EQ(getZpApp(ZpAppTypeApp), static_cast<ZpApp*>(app));
  EXPECT_EQ(getZpApp(ZpAppTypeGlobals), static_cast<ZpAppGlobals*>(app));
  EXPECT_NE(getZpApp(ZpAppTypeApp), getZpApp(ZpAppTypeGlobals));  // two interfaces of one object
  // An unknown type gives null even while an application runs.
  EXPECT_EQ(getZpApp(static_cast<ZpAppType>(2)), nullptr);

  EXPECT_EQ(app->terminateApplication(), ZP_SUCCESS);
  expectNothingRunning();
}

TEST_F(AppStart, GlobalsHandOutTheProcessServices)
{
  ZpHeadApp* app = ZpHeadApp::startApplication(nullptr);
  ASSERT_NE(app, nullptr);
  // The type asked for has to match the cast, because ZpApp and ZpAppGlobals sit at different
  // addresses in the object.
  auto* globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
  EXPECT_NE(globals->getTypeManager(), nullptr);
  EXPECT_EQ(ZpTypeManager::theTypeManager.load(), globals->getTypeManager());
  EXPECT_NE(globals->getFetchList(), nullptr);
  EXPECT_NE(globals->getNativeLibraryManager(), nullptr);
  EXPECT_NE(globals->getLanguageManager(), nullptr);
  EXPECT_NE(globals->getRendererManager(), nullptr);
  EXPECT_EQ(globals->getThreadManager(), ZptThreadManager::getThreadManager());
  // Asserted rather than expected, since the next line dereferences the result.
  ASSERT_NE(globals->getPlayerPrefs(), nullptr);
  EXPECT_EQ(globals->getPlayerPrefs()->getRenderer(), "AUTO");
  EXPECT_EQ(keywordCode(globals->getKeywordDict(), "ROUTE"), 135);
  EXPECT_EQ(keywordCode(globals->getPunctuationDict(), "{"), 141);
  EXPECT_TRUE(ZpWin32View::windowClassesRegistered());
  EXPECT_NE(ZpLog::theLog.load(), nullptr);
  app->terminateApplication();
}

TEST_F(AppStart, StartStopAndStartAgain)
{
  // Repeated so that anything a run leaves behind shows up in the next one, for instance as a
  // refused start or a wrong dictionary count.
  for (int round = 0; round < 3; ++round) {
    ZpHeadApp* app = ZpHeadApp::startApplication(nullptr);
    ASSERT_NE(app, nullptr) << round;
    auto* globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
    // The 35 keywords, and Script once the built-in prototypes are read.
    EXPECT_EQ(globals->getKeywordDict()->getNumEntries(), 36);
    EXPECT_EQ(keywordCode(globals->getKeywordDict(), "Script"), 150);
    EXPECT_EQ(globals->getPunctuationDict()->getNumEntries(), 5);
    EXPECT_EQ(globals->getProtoDict()->getNumEntries(), 76);
    void* transform = nullptr;
    EXPECT_TRUE(globals->getProtoDict()->find(VbNameEntry::insert("Transform"), transform));
    // A scene can be made without a container; it is deleted before termination, as the host has
    // to do.
    ZpScene* scene = app->newScene(nullptr, 0);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(app->deleteScene(scene), ZP_SUCCESS);
    EXPECT_EQ(app->terminateApplication(), ZP_SUCCESS);
    expectNothingRunning();
  }
}

TEST_F(AppStart, OldToolkitIsFatalAndLeavesNothingRunning)
{
  // Counted before the start, so that a thread the failed start made and did not end would show in
  // the comparison below.
  int threadsBefore = processThreadCount();
  // One minor version below the 1.16 that is needed; the 1.17 further down lies one above it.
  ZptSetVersionForTesting(1, 15);
  LogCapture log;
  EXPECT_EQ(ZpHeadApp::startApplication(nullptr), nullptr);
  EXPECT_NE(log.text().find(
                "[fatal 0x00000478] Halvorn Player's toolkit library does not fit: have version 1.15, need 1.16"),
            std::string::npos);
  expectNothingRunning();
  EXPECT_EQ(processThreadCount(), threadsBefore);

  // A newer toolkit passes.
  ZptSetVersionForTesting(1, 17);
  // Also shows that a failed start does not block a later one in the same process.
  ZpHeadApp* app = ZpHeadApp::startApplication(nullptr);
  ASSERT_NE(app, nullptr);
  app->terminateApplication();
}

TEST_F(AppStart, WindowClassFailureIsFatalAndLeavesNothingRunning)
{
  ZpWin32View::setRegisterFailureForTesting(true);
  // Opened before the start, so that it is in place when the fatal line is logged.
  LogCapture log;
  EXPECT_EQ(ZpHeadApp::startApplication(nullptr), nullptr);
  EXPECT_NE(log.text().find("[fatal 0x000005b5] Could not initialize global ZpView information"), std::string::npos);
  expectNothingRunning();
}

TEST_F(AppStart, MissingBuiltinProtosIsFatal)
{
  // Taken away before the start, because the built-in prototypes are read while the application
  // starts.
  ZpResource::unregisterResource(ZpResource::kText, "PROTOS_FILE");
  LogCapture log;
  EXPECT_EQ(ZpHeadApp::startApplication(nullptr), nullptr);
  EXPECT_NE(log.text().find("[fatal 0x0000068d] Unable to get defaultProtos resource"), std::string::npos);
  expectNothingRunning();
}

TEST_F(AppStart, FailedPlatformCheckMakesNothing)
{
  setCheckPlatformResult(0, 0);
  LogCapture log;
  EXPECT_EQ(ZpHeadApp::startApplication(nullptr), nullptr);
  // This refusal is quiet: unlike the other failed starts here it logs no fatal line, and only the
  // null result tells the caller.
  EXPECT_EQ(log.text().find("[fatal"), std::string::npos);
  expectNothingRunning();
}

TEST_F(AppStart, SecondStartIsRefusedAndTheFirstKeepsRunning)
{
  ZpHeadApp* app = ZpHeadApp::startApplication(nullptr);
  ASSERT_NE(app, nullptr);
  // The refused start must not run the clean-up of a failed one on the shared pointers, which
  // belong to the first application; the next two checks would catch that.
  EXPECT_EQ(ZpHeadApp::startApplication(nullptr), nullptr);
  EXPECT_EQ(getZpApp(ZpAppTypeApp), static_cast<ZpApp*>(app));
  EXPECT_NE(ZpLog::theLog.load(), nullptr);
  app->terminateApplication();
  expectNothingRunning();
}

TEST_F(AppStart, WindowClassesGoneAtTerminationIsFatalButStillEnds)
{
  ZpHeadApp* app = ZpHeadApp::startApplication(nullptr);
  ASSERT_NE(app, nullptr);
  ZpWin32View::unregisterWindowClasses();  // someone else took them away
  LogCapture log;
  // The fatal line is only logged: termination carries on and still reports success.
  EXPECT_EQ(app->terminateApplication(), ZP_SUCCESS);
  EXPECT_NE(log.text().find("[fatal 0x000005b6] Could not shutdown global ZpView information"), std::string::npos);
  expectNothingRunning();
}

TEST_F(AppStart, TerminationReleasesTheBuiltinPrototypes)
{
  ZpHeadApp* app = ZpHeadApp::startApplication(nullptr);
  ASSERT_NE(app, nullptr);
  VbName name("Gizmo");
  // Two holds are taken below. Termination drops the dictionary's, so the count goes from 2 to 1,
  // and the test's own hold keeps the object alive for the check.
  auto* proto = new ZpVProto(name, 1);
  proto->ref();  // the test's own hold
  proto->ref();  // the dictionary's
  app->getProtoDict()->enter(name.getKey(), proto);
  app->terminateApplication();
  EXPECT_EQ(proto->getRefCount(), 1);
  proto->unref();
}

TEST_F(AppStart, ReadsThePreferencesSection)
{
  // Written before the start, which is when the section is read. Both values differ from the
  // defaults "AUTO" and 0, so the checks cannot pass on defaults.
  config.writeSection(ZpPlayerPrefs::kSection, {{"renderer", "NoRender"}, {"mouse", "1"}});
  ZpHeadApp* app = ZpHeadApp::startApplication(nullptr);
  ASSERT_NE(app, nullptr);
  ZpPlayerPrefs* prefs = app->getPlayerPrefs();
  EXPECT_EQ(prefs->getRenderer(), "NoRender");
  EXPECT_EQ(prefs->get(ZpPlayerPrefs::Mouse), 1);
  app->terminateApplication();
  // Start-up and shutdown write nothing.
  EXPECT_EQ(config.readSection(ZpPlayerPrefs::kSection).size(), 2u);
}

}  // namespace
