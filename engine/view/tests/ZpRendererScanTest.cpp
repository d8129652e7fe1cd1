// The registry scan at creation: which entries the manager keeps, what it shows for them
// and when it has the back-ends register themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "support/RendererTestSupport.h"
#include "ZpWin32KelManager.h"

namespace {

using namespace viewtest;
namespace fs = std::filesystem;

// The returned pointer takes ownership of what create() hands back. The prefs go in by address, so
// the tests declare them before the manager and they are destroyed after it.
std::unique_ptr<ZpWin32KelManager> scan(TestPrefs& prefs) { return std::unique_ptr<ZpWin32KelManager>(ZpWin32KelManager::create(&prefs)); }

// Looks a name up by exact comparison and gives -1 when it is not in the table. Slot 0 holds AUTO
// once a scan has filled the table, so a back-end that was kept has an index above 0; the tests
// check for that rather than for "not -1".
int32_t indexOf(const ZpWin32KelManager& manager, const char* name)
{
  for (int32_t i = 0; i < manager.getEntryCount(); ++i)
    if (std::string(manager.getName(i)) == name) return i;
  return -1;
}

// Counts matches that do not overlap, since the search resumes behind each hit: "aa" occurs twice
// in "aaaa". The part must not be empty, because the search position would then never advance.
size_t occurrences(const std::string& text, const std::string& part)
{
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

TEST(RendererScan, KeepsEntriesWhoseLibraryExistsAndShowsTheirNames)
{
  RendererEnvironment environment({});
  // With these four blocked, only the entries written below can reach the table, which makes the
  // exact count further down possible.
  environment.blockRegistration({"D3D", "MicrosoftOpenGL", "SpiClops", "NoRender"});
  const std::string backEnd = fixtureFile("fixture_backend");
  // Longer than the 59 characters a display name may have, and written without a display name. The
  // key name then stands in for it, cut to 59 for show, while getName() still gives all 70.
  const std::string longName(70, 'L');
  writeRenderer("Absent", "/nonexistent/libabsent.so", "Absent Renderer");
  writeRenderer("Named", backEnd, "Named Renderer");
  writeRenderer("Plain", backEnd);
  // The pair around the limit: 59 characters are shown as they are, while 60 are not shortened but
  // dropped in favour of the key name "TooLong".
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
  // AUTO plus Named, Plain, Longest, TooLong and the 70-letter key: six.
  EXPECT_EQ(manager->getEntryCount(), 6);
  for (const char* gone : {"Absent", "Pathless", "D3D", "MicrosoftOpenGL", "SpiClops", "NoRender"})
    EXPECT_EQ(indexOf(*manager, gone), -1) << gone;
  EXPECT_STREQ(manager->getUIName(indexOf(*manager, "Named")), "Named Renderer");
  EXPECT_STREQ(manager->getUIName(indexOf(*manager, "Plain")), "Plain");
  EXPECT_EQ(std::string(manager->getUIName(indexOf(*manager, "Longest"))), std::string(59, 'x'));
  EXPECT_STREQ(manager->getUIName(indexOf(*manager, "TooLong")), "TooLong");
  EXPECT_EQ(std::string(manager->getUIName(indexOf(*manager, longName.c_str()))), std::string(59, 'L'));
  // An index past the end gives an empty string, not null, so callers may compare it without a
  // check.
  EXPECT_STREQ(manager->getName(99), "");
  // A value that cannot be read is logged and does not end the scan: Pathless has no path, yet the
  // other entries are still there.
  EXPECT_NE(text.find("ZpWin32KelManager unable to query registry value"), std::string::npos) << text;
}

TEST(RendererScan, ProbesDirect3DAndKeepsItsFlags)
{
  struct Case {
    // One digit for each answer of the probe: the first decides whether the entry is kept, the
    // second is what hasD3DHardware() returns, the third what isD3DSufficient() returns.
    const char* caps;
    bool kept, hardware, sufficient;
  };
  // The last case, "011", shows that the digits are independent: the entry is dropped, but both
  // flags still report what the probe said.
  for (const Case& c : {Case{"111", true, true, true}, Case{"110", true, true, false}, Case{"100", true, false, false},
                        Case{"011", false, true, true}}) {
    RendererEnvironment environment({"kel11_d3dCaps"});
    // Must be in place before the scan, because the probe is asked while the manager is being
    // created.
    ScopedEnv caps("HALVORN_TEST_RENDERER_CAPS", c.caps);
    environment.blockRegistration({"MicrosoftOpenGL", "SpiClops", "NoRender"});
    writeRenderer("D3D", fixtureFile("fixture_backend"), "Software Renderer (D3D)");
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
  // Each entry points at a library that exists, so the path check passes for all five. What
  // removes four of them is the further library each one depends on.
  for (const char* name : {"D3D", "MicrosoftOpenGL", "SpiClops", "OpenGL", "NoRender"})
    writeRenderer(name, fixtureFile("fixture_backend"));
  TestPrefs prefs;
  LogCapture log;
  auto manager = scan(prefs);
  std::string text = log.text();
  // AUTO and NoRender. This is an ASSERT because the next line reads slot 1.
  ASSERT_EQ(manager->getEntryCount(), 2);
  EXPECT_STREQ(manager->getName(1), "NoRender");
  EXPECT_NE(text.find("SpiClops library found"), std::string::npos) << text;

  // Swaps the silent probe for one that answers, under the same library name. The registry entries
  // stay untouched from here on, so only the installed libraries can change the result.
  environment.uninstall("kel11_d3dCaps");
  environment.install("kel11_d3dCaps");
  environment.install("OPENGL32");
  environment.install("spiclops");
  environment.install("ZANTHERD11");
  ScopedEnv caps("HALVORN_TEST_RENDERER_CAPS", "100");
  // The same five entries plus AUTO, now that each finds what it needs.
  EXPECT_EQ(scan(prefs)->getEntryCount(), 6);
}

TEST(RendererScan, AMissingEntryIsRegisteredOnceByItsBackEnd)
{
  // The Direct3D back-end is installed but no entry is written for it, so the scan has to have it
  // register itself.
  RendererEnvironment environment({"kel11_d3d", "kel11_d3dCaps"});
  ScopedEnv caps("HALVORN_TEST_RENDERER_CAPS", "100");
  environment.blockRegistration({"MicrosoftOpenGL", "SpiClops", "NoRender"});
  TestPrefs prefs;
  LogCapture log;
  auto manager = scan(prefs);
  std::string text = log.text();
  // The count lives in the entry itself, so it survives the manager and can be compared after a
  // second scan.
  EXPECT_EQ(readRendererDword("D3D", "registrations"), 1u);
  ASSERT_GT(indexOf(*manager, "D3D"), 0);
  EXPECT_NE(text.find("SpiClops loaded"), std::string::npos) << text;

  // Present now: a second start-up leaves it alone.
  auto again = scan(prefs);
  // Still 1: an entry that is present and good is not written again.
  EXPECT_EQ(readRendererDword("D3D", "registrations"), 1u);
  EXPECT_GT(indexOf(*again, "D3D"), 0);
}

TEST(RendererScan, WithoutTheRootKeyTheBackEndsRegisterThenTheScanRuns)
{
  RendererEnvironment environment({"kel11_d3d", "kel11_norender", "kel11_d3dCaps"});
  ScopedEnv caps("HALVORN_TEST_RENDERER_CAPS", "100");
  // Follows the environment's set-up, so that the scan starts without the key; the ASSERT below
  // confirms it. Nothing is blocked here, since both installed back-ends must be free to write
  // their entries.
  deleteRendererRoot();
  ASSERT_FALSE(rendererRootExists());
  TestPrefs prefs;
  LogCapture log;
  auto manager = scan(prefs);
  std::string text = log.text();
  // This message belongs to a table that is still empty after the back-ends had their chance, as
  // in the next test.
  EXPECT_EQ(text.find("No Renderers are in registry"), std::string::npos) << text;
  EXPECT_EQ(readRendererDword("D3D", "registrations"), 1u);
  EXPECT_EQ(readRendererDword("NoRender", "registrations"), 1u);
  // AUTO, D3D and NoRender.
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
  // With no entries there is nothing to open, so the call returns null and logs an error. It runs
  // before the log is read, so that its line is part of the text.
  EXPECT_EQ(manager->openRenderer(&target, nullptr), nullptr);
  std::string text = log.text();
  // Not even AUTO is listed, unlike after a scan that found the root key.
  EXPECT_EQ(manager->getEntryCount(), 0);
  EXPECT_NE(text.find("ZpWin32KelManager: failed to open renderer key SOFTWARE\\Halvorn\\KelRenderer\\1.0"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[fatal 0x00000668]  No Renderers are in registry.  Reinstall required."), std::string::npos)
      << text;
  EXPECT_NE(text.find("[error 0xc00006c1] Unable to open renderer"), std::string::npos) << text;
}

// The registry serves every build and install of one user: the entry of a back-end this
// player carries is good only when it names the copy beside the player.
TEST(RendererScan, AStaleEntryOfACarriedBackEndIsWrittenAgainByItsOwnCopy)
{
  struct Case {
    const char* what;
    std::function<void(const RendererEnvironment&)> write;
    // 0 means the entry was accepted as it stood, 1 that the carried copy wrote it again.
    uint32_t registrations;
  };
  const Case cases[] = {
      {"the copy beside the player",
       [](const RendererEnvironment& e) { writeRenderer("D3D", e.libraryFolder() + "/libkel11_d3d.so"); }, 0},
      {"the same copy through another spelling of its folder",
       [](const RendererEnvironment& e) {
         // For a folder /a/lib this gives /a/lib/../lib/libkel11_d3d.so: the same place in
         // different text, so comparing the path strings alone would wrongly reject it.
         const fs::path folder(e.libraryFolder());
         writeRenderer("D3D", (folder / ".." / folder.filename() / "libkel11_d3d.so").string());
       },
       0},
      {"a key without its path, left by unregistering beside a debug_path",
       [](const RendererEnvironment&) { writeRendererWithoutPath("D3D", true); }, 1},
      {"another build's copy, even of the same file", [](const RendererEnvironment&) {
         // This library exists and could be loaded; it is refused only because it does not lie
         // beside the player.
         writeRenderer("D3D", fixtureFile("kel11_d3d"));
       }, 1},
      {"a build moved away", [](const RendererEnvironment&) {
         writeRenderer("D3D", "/nonexistent/build/lib/libkel11_d3d.so");
       }, 1},
      {"a path that cannot be read as a file",
       [](const RendererEnvironment& e) {
         // A directory bearing the library's name: the path exists, so a plain existence test
         // would let it through.
         const std::string folder = e.libraryFolder() + "/old/libkel11_d3d.so";
         fs::create_directories(folder);
         writeRenderer("D3D", folder);
       },
       1},
  };
  for (const Case& c : cases) {
    // A fresh environment for each case, so the registration count starts anew.
    RendererEnvironment environment({"kel11_d3d", "kel11_d3dCaps"});
    ScopedEnv caps("HALVORN_TEST_RENDERER_CAPS", "100");
    environment.blockRegistration({"MicrosoftOpenGL", "SpiClops", "NoRender"});
    c.write(environment);
    TestPrefs prefs;
    LogCapture log;
    auto manager = scan(prefs);
    std::string text = log.text();
    EXPECT_EQ(readRendererDword("D3D", "registrations"), c.registrations) << c.what;
    // An accepted entry keeps its own spelling, as in the ".." case, so the exact path is compared
    // only after a rewrite.
    if (c.registrations > 0) {
      EXPECT_EQ(readRendererText("D3D", "path"), environment.libraryFolder() + "/libkel11_d3d.so") << c.what;
    }
    EXPECT_GT(indexOf(*manager, "D3D"), 0) << c.what << "\n" << text;
    // The warnings about an entry begin this way. Once the entry is repaired the user has nothing
    // to be told.
    EXPECT_EQ(text.find("Renderer 'D3D'"), std::string::npos) << c.what << "\n" << text;
  }
}

TEST(RendererScan, EveryEntryLeftOutIsToldWithItsReason)
{
  // The Direct3D and NoRender copies beside the player cannot write their entries.
  RendererEnvironment environment({"inert/kel11_d3d", "kel11_d3dCaps"});
  ScopedEnv caps("HALVORN_TEST_RENDERER_CAPS", "100");
  environment.blockRegistration({"MicrosoftOpenGL", "SpiClops", "NoRender"});
  const std::string folder = environment.libraryFolder() + "/folder.so";
  fs::create_directory(folder);
  const std::string backEnd = fixtureFile("fixture_backend");
  writeRendererWithoutPath("D3D", true);
  writeRenderer("Gone", "/nonexistent/libgone.so");
  writeRenderer("Folder", folder);
  writeRenderer("OpenGL", backEnd);
  writeRenderer("NoRender", backEnd);
  // The control: a usable entry that must cause no warning.
  writeRenderer("Kept", backEnd);

  TestPrefs prefs;
  LogCapture log;
  auto manager = scan(prefs);
  std::string text = log.text();

  // The shared start of both kinds of warning, so counting it also finds the NoRender line, whose
  // entry is kept.
  const std::string leftOut = "[warning 0x800006c5] Renderer ";
  const std::string expected[] = {
      leftOut + "'D3D' left out: its registry entry names no library",
      leftOut + "'Gone' left out: its library '/nonexistent/libgone.so' does not exist",
      leftOut + "'Folder' left out: its library '" + folder + "' is not a file that can be read",
      leftOut + "'OpenGL' left out: the library ZANTHERD11 it needs is not installed",
      // Kept, but the user learns which library serves.
      leftOut + "'NoRender' is loaded from '" + backEnd + "', not from the copy installed with this player ('" +
          environment.libraryFolder() + "/libkel11_norender.so')",
  };
  for (const std::string& line : expected) EXPECT_EQ(occurrences(text, line), 1u) << line << "\n" << text;
  // Five lines in all: no entry is reported twice or for a second reason, and Kept is not
  // mentioned.
  EXPECT_EQ(occurrences(text, leftOut), std::size(expected)) << text;
  // AUTO, NoRender and Kept.
  EXPECT_EQ(manager->getEntryCount(), 3);
  EXPECT_GT(indexOf(*manager, "Kept"), 0);
  EXPECT_GT(indexOf(*manager, "NoRender"), 0);

  // A probe that says no is a reason too.
  ScopedEnv unusable("HALVORN_TEST_RENDERER_CAPS", "000");
  // Gives D3D a readable library in place of the missing path; otherwise the scan would stop at
  // that reason and never reach the probe's answer.
  writeRenderer("D3D", backEnd);
  LogCapture again;
  // Only the log matters here, so the manager is dropped at once.
  scan(prefs);
  text = again.text();
  EXPECT_EQ(occurrences(text, leftOut + "'D3D' left out: the renderer cannot draw on this machine"), 1u) << text;
}

}  // namespace
