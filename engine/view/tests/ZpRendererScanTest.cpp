// The registry scan at creation: which entries the manager keeps, what it shows for them
// and when it has the back-ends register themselves.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/RendererTestSupport.h"
#include "ZpWin32KelManager.h"

namespace {

using namespace viewtest;

std::unique_ptr<ZpWin32KelManager> scan(TestPrefs& prefs) { return std::unique_ptr<ZpWin32KelManager>(ZpWin32KelManager::create(&prefs)); }

int32_t indexOf(const ZpWin32KelManager& manager, const char* name)
{
  for (int32_t i = 0; i < manager.getEntryCount(); ++i)
    if (std::string(manager.getName(i)) == name) return i;
  return -1;
}

TEST(RendererScan, KeepsEntriesWhoseLibraryExistsAndShowsTheirNames)
{
  RendererEnvironment environment({});
  blockRegistration({"D3D", "MicrosoftOpenGL", "SpiClops", "NoRender"});
  const std::string backEnd = fixtureFile("fixture_backend");
  const std::string longName(70, 'L');
  writeRenderer("Absent", "/nonexistent/libabsent.so", "Absent Renderer");
  writeRenderer("Named", backEnd, "Named Renderer");
  writeRenderer("Plain", backEnd);
  writeRenderer("Longest", backEnd, std::string(59, 'x').c_str());
  writeRenderer("TooLong", backEnd, std::string(60, 'y').c_str());
  writeRenderer(longName, backEnd);
  writeRendererWithoutPath("Pathless");

  TestPrefs prefs;
  LogCapture log;
  auto manager = scan(prefs);
  std::string text = log.text();

  EXPECT_STREQ(manager->getName(0), "AUTO");
  EXPECT_STREQ(manager->getUIName(0), "Automatic Renderer Choice");
  EXPECT_EQ(manager->getEntryCount(), 6);
  for (const char* gone : {"Absent", "Pathless", "D3D", "MicrosoftOpenGL", "SpiClops", "NoRender"})
    EXPECT_EQ(indexOf(*manager, gone), -1) << gone;
  EXPECT_STREQ(manager->getUIName(indexOf(*manager, "Named")), "Named Renderer");
  EXPECT_STREQ(manager->getUIName(indexOf(*manager, "Plain")), "Plain");
  EXPECT_EQ(std::string(manager->getUIName(indexOf(*manager, "Longest"))), std::string(59, 'x'));
  EXPECT_STREQ(manager->getUIName(indexOf(*manager, "TooLong")), "TooLong");
  EXPECT_EQ(std::string(manager->getUIName(indexOf(*manager, longName.c_str()))), std::string(59, 'L'));
  EXPECT_STREQ(manager->getName(99), "");
  EXPECT_NE(text.find("ZpWin32KelManager unable to query registry value"), std::string::npos) << text;
}

TEST(RendererScan, ProbesDirect3DAndKeepsItsFlags)
{
  struct Case {
    const char* caps;
    bool kept, hardware, sufficient;
  };
  for (const Case& c : {Case{"111", true, true, true}, Case{"110", true, true, false}, Case{"100", true, false, false},
                        Case{"011", false, true, true}}) {
    RendererEnvironment environment({"kel11_d3dCaps"});
    ScopedEnv caps("HALVORN_TEST_RENDERER_CAPS", c.caps);
    blockRegistration({"MicrosoftOpenGL", "SpiClops", "NoRender"});
    writeRenderer("D3D", fixtureFile("fixture_backend"), "Direct3D Renderer");
    TestPrefs prefs;
    auto manager = scan(prefs);
    EXPECT_EQ(indexOf(*manager, "D3D") > 0, c.kept) << c.caps;
    EXPECT_EQ(manager->hasD3DHardware(), c.hardware) << c.caps;
    EXPECT_EQ(manager->isD3DSufficient(), c.sufficient) << c.caps;
  }
}

TEST(RendererScan, DropsNamedBackEndsWhoseLibrariesAreMissing)
{
  // The probe library answers nothing; the others are not installed.
  RendererEnvironment environment({"inert/kel11_d3dCaps"});
  for (const char* name : {"D3D", "MicrosoftOpenGL", "SpiClops", "OpenGL", "NoRender"})
    writeRenderer(name, fixtureFile("fixture_backend"));
  TestPrefs prefs;
  LogCapture log;
  auto manager = scan(prefs);
  std::string text = log.text();
  ASSERT_EQ(manager->getEntryCount(), 2);
  EXPECT_STREQ(manager->getName(1), "NoRender");
  EXPECT_NE(text.find("SpiClops library found"), std::string::npos) << text;

  environment.uninstall("kel11_d3dCaps");
  environment.install("kel11_d3dCaps");
  environment.install("OPENGL32");
  environment.install("spiclops");
  environment.install("ZANTHERD11");
  ScopedEnv caps("HALVORN_TEST_RENDERER_CAPS", "100");
  EXPECT_EQ(scan(prefs)->getEntryCount(), 6);
}

TEST(RendererScan, AMissingEntryIsRegisteredOnceByItsBackEnd)
{
  RendererEnvironment environment({"kel11_d3d", "kel11_d3dCaps"});
  ScopedEnv caps("HALVORN_TEST_RENDERER_CAPS", "100");
  blockRegistration({"MicrosoftOpenGL", "SpiClops", "NoRender"});
  TestPrefs prefs;
  LogCapture log;
  auto manager = scan(prefs);
  std::string text = log.text();
  EXPECT_EQ(readRendererDword("D3D", "registrations"), 1u);
  ASSERT_GT(indexOf(*manager, "D3D"), 0);
  EXPECT_NE(text.find("SpiClops loaded"), std::string::npos) << text;

  // Present now: a second start-up leaves it alone.
  auto again = scan(prefs);
  EXPECT_EQ(readRendererDword("D3D", "registrations"), 1u);
  EXPECT_GT(indexOf(*again, "D3D"), 0);
}

TEST(RendererScan, WithoutTheRootKeyTheBackEndsRegisterThenTheScanRuns)
{
  RendererEnvironment environment({"kel11_d3d", "kel11_norender", "kel11_d3dCaps"});
  ScopedEnv caps("HALVORN_TEST_RENDERER_CAPS", "100");
  deleteRendererRoot();
  ASSERT_FALSE(rendererRootExists());
  TestPrefs prefs;
  LogCapture log;
  auto manager = scan(prefs);
  std::string text = log.text();
  EXPECT_EQ(text.find("No Renderers are in registry"), std::string::npos) << text;
  EXPECT_EQ(readRendererDword("D3D", "registrations"), 1u);
  EXPECT_EQ(readRendererDword("NoRender", "registrations"), 1u);
  EXPECT_EQ(manager->getEntryCount(), 3);
  EXPECT_GT(indexOf(*manager, "D3D"), 0);
  EXPECT_GT(indexOf(*manager, "NoRender"), 0);
}

TEST(RendererScan, WithoutTheRootKeyAndNoBackEndTheTableIsEmpty)
{
  // Back-ends that cannot register themselves.
  RendererEnvironment environment(
      {"inert/kel11_d3d", "inert/kel11_msgl", "inert/kel11_spi", "inert/kel11_norender"});
  deleteRendererRoot();
  TestPrefs prefs;
  LogCapture log;
  auto manager = scan(prefs);
  TestTarget target;
  EXPECT_EQ(manager->openRenderer(&target, nullptr), nullptr);
  std::string text = log.text();
  EXPECT_EQ(manager->getEntryCount(), 0);
  EXPECT_NE(text.find("ZpWin32KelManager: failed to open renderer key SOFTWARE\\Halvorn\\KelRenderer\\1.0"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[fatal 0x00000668]  No Renderers are in registry.  Reinstall required."), std::string::npos)
      << text;
  EXPECT_NE(text.find("[fatal 0x000006c1] Unable to open renderer"), std::string::npos) << text;
}

}  // namespace
