// Opening back-end libraries by name: the factory checks, the use counts and when a
// library is unloaded.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KelFactory.h"
#include "support/RendererTestSupport.h"
#include "ZpWin32KelManager.h"

namespace {

using namespace viewtest;

// A library that loads but must be refused, with the message that gives the reason.
struct BadCase {
  const char* library;
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.library; }

class BadBackEndTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadBackEndTest, IsRefusedClosedAndNotKept)
{
  RendererEnvironment environment({});
  // Keeps the installed back-ends from registering, so that the entry written below is the one
  // under test and no other library can open in its place.
  environment.blockRegistration({"D3D", "MicrosoftOpenGL", "SpiClops", "NoRender"});
  const std::string file = fixtureFile(GetParam().library);
  writeRenderer("Broken", file);
  TestPrefs prefs("Broken");
  std::unique_ptr<ZpWin32KelManager> manager(ZpWin32KelManager::create(&prefs));
  TestTarget target;

  // Opened after the manager is made, so the text holds the messages of openRenderer and not those
  // of the set-up.
  LogCapture log;
  EXPECT_EQ(manager->openRenderer(&target, nullptr), nullptr);
  std::string text = log.text();
  // Three messages are expected for one failure: the reason the library was refused, the name that
  // could not be loaded, and the failed open as a whole.
  EXPECT_NE(text.find(GetParam().message), std::string::npos) << text;
  EXPECT_NE(text.find("[error 0xc00006c4] Failed to load requested renderer Broken.  Check Installation"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[error 0xc00006c1] Unable to open renderer"), std::string::npos) << text;
  EXPECT_EQ(manager->getUseCount(file.c_str()), 0);
  // A refused library is unloaded at once, while one that opened stays loaded until the manager
  // goes, even with no uses left.
  EXPECT_FALSE(isLoaded(file));
}

// The cases are a library without the factory object, one whose factory says it is not workable,
// and one whose version does not fit. The last two are logged as warnings, yet the library is
// refused all the same.
INSTANTIATE_TEST_SUITE_P(
    Libraries, BadBackEndTest,
    ::testing::Values(BadCase{"fixture_nofactory", "[error 0xc000066d] Kel library had no StaticKelFactory object."},
                      BadCase{"fixture_unworkable", "[warning 0x8000066e] Loaded Kel library is not workable."},
                      BadCase{"fixture_newer", "[warning 0x8000066f] Renderer library version 170000 does not fit "
                                               "Halvorn Player 1.0's renderer version 160001"}));

TEST(RendererLoad, AnUnknownNameFails)
{
  RendererEnvironment environment({});
  environment.blockRegistration({"D3D", "MicrosoftOpenGL", "SpiClops"});
  // NoRender is registered with a library that opens in other tests, so the null result shows that
  // an unknown name does not fall back on another entry.
  writeRenderer("NoRender", fixtureFile("fixture_backend"));
  TestPrefs prefs("Missing");
  std::unique_ptr<ZpWin32KelManager> manager(ZpWin32KelManager::create(&prefs));
  TestTarget target;
  LogCapture log;
  EXPECT_EQ(manager->openRenderer(&target, nullptr), nullptr);
  std::string text = log.text();
  EXPECT_NE(text.find("[error 0xc00006c4] Failed to load requested renderer Missing.  Check Installation"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[error 0xc00006c1] Unable to open renderer"), std::string::npos) << text;
}

TEST(RendererLoad, NamesMatchWithoutRegardToCase)
{
  RendererEnvironment environment({"kel11_d3dCaps"});
  ScopedEnv caps("HALVORN_TEST_RENDERER_CAPS", "100");
  environment.blockRegistration({"D3D", "MicrosoftOpenGL", "SpiClops", "NoRender"});
  const std::string file = fixtureFile("fixture_backend");
  writeRenderer("D3D", file);
  // The entry is written as D3D and asked for as d3d; nothing else differs, so the open succeeds
  // through the comparison of names.
  TestPrefs prefs("d3d");
  std::unique_ptr<ZpWin32KelManager> manager(ZpWin32KelManager::create(&prefs));
  TestTarget target;
  LogCapture log;
  KelFactory* factory = manager->openRenderer(&target, nullptr);
  std::string text = log.text();
  ASSERT_NE(factory, nullptr) << text;
  EXPECT_EQ(factory->getVersion(), 0x160001u);
  EXPECT_NE(text.find("Loaded requested renderer from " + file), std::string::npos) << text;
  // Each factory that openRenderer gives out has to be handed back through releaseFactory, which
  // lowers the use count of its library.
  manager->releaseFactory(factory);
}

TEST(RendererLoad, ViewsShareOneLoadOfALibraryUntilTheManagerGoes)
{
  RendererEnvironment environment({});
  environment.blockRegistration({"D3D", "MicrosoftOpenGL", "SpiClops", "NoRender"});
  const std::string file = fixtureFile("fixture_backend");
  writeRenderer("NoRender", file);
  TestPrefs prefs("NoRender");
  std::unique_ptr<ZpWin32KelManager> manager(ZpWin32KelManager::create(&prefs));
  TestTarget first, second;

  KelFactory* a = manager->openRenderer(&first, nullptr);
  KelFactory* b = manager->openRenderer(&second, nullptr);
  ASSERT_NE(a, nullptr);
  // Both targets get the same factory object. The manager counts uses by library file, so the
  // second open raises the count to 2 and does not load the file again.
  EXPECT_EQ(a, b);
  EXPECT_EQ(manager->getUseCount(file.c_str()), 2);

  manager->releaseFactory(a);
  EXPECT_EQ(manager->getUseCount(file.c_str()), 1);
  EXPECT_TRUE(isLoaded(file));
  // Null and an unknown pointer must leave the count alone. The second points at a TestTarget, so
  // releaseFactory may compare the address but must not call through it.
  manager->releaseFactory(nullptr);
  manager->releaseFactory(reinterpret_cast<KelFactory*>(&first));  // not a factory it gave
  EXPECT_EQ(manager->getUseCount(file.c_str()), 1);
  manager->releaseFactory(b);
  EXPECT_EQ(manager->getUseCount(file.c_str()), 0);
  // Render objects kept outside the scene may still need the library's code.
  EXPECT_TRUE(isLoaded(file));

  // Opened again, the same mapping serves.
  KelFactory* again = manager->openRenderer(&first, nullptr);
  // The same address as before shows that the library was not unloaded and loaded again in
  // between. The count starts again from 0 and becomes 1.
  EXPECT_EQ(again, a);
  EXPECT_EQ(manager->getUseCount(file.c_str()), 1);
  manager->releaseFactory(again);

  // Destroying the manager is what unloads the library. Code or objects from it must not be used
  // after this point.
  manager.reset();
  EXPECT_FALSE(isLoaded(file));
}

TEST(RendererLoad, InstalledBackEndsRegisterThemselvesAndAutoOpensDirect3D)
{
  // No test libraries: the installed ones beside the engine serve.
  RendererEnvironment environment({});
  TestPrefs prefs("AUTO");
  std::unique_ptr<ZpWin32KelManager> manager(ZpWin32KelManager::create(&prefs));
  bool hasD3D = false, hasNoRender = false;
  for (int32_t i = 1; i < manager->getEntryCount(); ++i) {
    hasD3D = hasD3D || std::string(manager->getName(i)) == "D3D";
    hasNoRender = hasNoRender || std::string(manager->getName(i)) == "NoRender";
  }
  EXPECT_TRUE(hasD3D);
  EXPECT_TRUE(hasNoRender);
  // The automatic choice is asked for without a target here, and must pick D3D although NoRender
  // is registered as well.
  EXPECT_STREQ(manager->chooseAutomatic(nullptr).getString(), "D3D");

  TestTarget target;
  LogCapture log;
  KelFactory* factory = manager->openRenderer(&target, nullptr);
  std::string text = log.text();
  ASSERT_NE(factory, nullptr) << text;
  EXPECT_TRUE(factory->isWorkable());
  EXPECT_TRUE(factory->isCompatible(ZpWin32KelManager::kKelVersion));
  // The path in the log shows which file was loaded, where the checks above show just which name
  // was chosen.
  EXPECT_NE(text.find("/libkel11_d3d.so"), std::string::npos) << text;
  manager->releaseFactory(factory);
}

}  // namespace
