// The automatic renderer choice and the OpenGL probe, over registry contents and the
// probe libraries of the tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/RendererTestSupport.h"
#include "ZpOpenGLOverride.h"
#include "ZpWin32KelManager.h"
#include "ZsWin32.h"

namespace {

using namespace viewtest;
namespace fs = std::filesystem;

// Formats a message code as the log prints it, in eight lower-case hex digits with leading zeros:
// 1648 becomes 0x00000670. The ten characters and the terminator fit the buffer.
std::string code(uint32_t value)
{
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

// Every probe library present; the known names not listed in a case are blocked so
// nothing registers behind the test's back.
struct ChoiceCase {
  const char* what;
  std::vector<const char*> entries;
  const char* caps;     // usable, hardware, sufficient
  const char* formats;  // pixel formats of the OpenGL library
  bool forceSoftware;
  const char* expected;  // "" for no renderer
  uint32_t expectedLog;  // 0 for none
};

// gtest finds this overload by argument type and prints the description instead of the raw bytes
// of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.what; }

class RendererChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// Opens a renderer with the AUTO preference and checks which entry was loaded. The cases fix an
// order: accelerated OpenGL goes before Direct3D on sufficient hardware, and forced software skips
// both of these steps. After that SpiClops and MicrosoftOpenGL each go before software Direct3D,
// and NoRender loses even to a name such as Sketch.
TEST_P(RendererChoiceTest, AutoLoadsTheChosenBackEnd)
{
  const ChoiceCase& c = GetParam();
  RendererEnvironment environment({"kel11_d3dCaps", "OPENGL32", "spiclops", "ZANTHERD11"});
  ScopedEnv caps("HALVORN_TEST_RENDERER_CAPS", c.caps);
  ScopedEnv formats("HALVORN_TEST_PIXEL_FORMATS", c.formats);
  ScopedEnv dispatch(ZpOpenGLOverride::kVariable, nullptr);
  environment.blockRegistration({"D3D", "MicrosoftOpenGL", "SpiClops", "NoRender"});
  // One copy of a good back-end per entry, so the loaded path tells which was chosen.
  auto entryFile = [&](const std::string& name) { return environment.libraryFolder() + "/entry_" + name + ".so"; };
  for (const char* name : c.entries) {
    // The copies are equal in content and differ in path, and the use count is looked up by path.
    fs::copy_file(fixtureFile("fixture_backend"), entryFile(name));
    writeRenderer(name, entryFile(name));
  }
  TestPrefs prefs("AUTO", c.forceSoftware);
  std::unique_ptr<ZpWin32KelManager> manager(ZpWin32KelManager::create(&prefs));
  TestTarget target;

  LogCapture log;
  KelFactory* factory = manager->openRenderer(&target, nullptr);
  // The text is taken before chooseAutomatic() runs again below, so it holds the messages of the
  // opening alone.
  std::string text = log.text();

  if (*c.expected) {
    ASSERT_NE(factory, nullptr) << text;
    EXPECT_EQ(manager->getUseCount(entryFile(c.expected).c_str()), 1) << text;
    // Asking again without a target must name the entry that was loaded, so the choice is the same
    // when made twice.
    EXPECT_STREQ(manager->chooseAutomatic(nullptr).getString(), c.expected);
    manager->releaseFactory(factory);
  } else {
    EXPECT_EQ(factory, nullptr);
    // With no entry to choose, two messages are expected: the fatal one for the empty choice and
    // the error for the failed opening.
    EXPECT_NE(text.find("[fatal " + code(1648) + "] No renderers available.  Reinstall."), std::string::npos) << text;
    EXPECT_NE(text.find("[error " + code(0xc00006c1u) + "] Unable to open renderer"), std::string::npos) << text;
    EXPECT_STREQ(manager->chooseAutomatic(nullptr).getString(), "");
  }
  // Code 0x400006c2 belongs to hardware that is present but not sufficient, as with caps "110". In
  // the cases that expect no code it must be absent, also when forced software never looks at the
  // hardware.
  if (c.expectedLog) {
    EXPECT_NE(text.find(code(c.expectedLog)), std::string::npos) << text;
  } else {
    EXPECT_EQ(text.find(code(0x400006c2u)), std::string::npos) << text;
  }
}

// Formats: 0x20 OpenGL, 0x40 generic, 0x1000 generic accelerated; the screen has 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RendererChoiceTest,
    ::testing::Values(
        ChoiceCase{"D3D over OpenGL without an accelerated format", {"D3D", "MicrosoftOpenGL"}, "111", "60:16,20:24",
                   false, "D3D", 0},
        ChoiceCase{"OpenGL with an accelerated format", {"D3D", "MicrosoftOpenGL"}, "111", "60:16,1060:16", false,
                   "MicrosoftOpenGL", 0},
        ChoiceCase{"insufficient hardware passes to SpiClops", {"D3D", "SpiClops"}, "110", "", false, "SpiClops",
                   0x400006c2u},
        ChoiceCase{"software D3D over NoRender", {"D3D", "NoRender"}, "100", "", false, "D3D", 0},
        ChoiceCase{"NoRender is the last resort", {"NoRender", "Sketch"}, "000", "", false, "Sketch", 0},
        ChoiceCase{"sufficient hardware wins", {"D3D", "SpiClops"}, "111", "", false, "D3D", 0},
        ChoiceCase{"forced software skips the hardware step", {"D3D", "SpiClops"}, "111", "", true, "SpiClops", 0},
        ChoiceCase{"forced software skips accelerated OpenGL", {"D3D", "MicrosoftOpenGL"}, "100", "20:16", true,
                   "MicrosoftOpenGL", 0},
        ChoiceCase{"nothing usable", {}, "000", "", false, "", 0}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// Formats are a comma-separated list of hex flags, a colon and the colour bits; expected is the
// probe's answer, 1 or 0.
struct FormatCase {
  const char* formats;
  int32_t expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << "formats \"" << c.formats << "\""; }

class OpenGLProbeTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(OpenGLProbeTest, CountsOnlyAnOpenGLFormatAtScreenDepthThatIsIcdOrAccelerated)
{
  RendererEnvironment environment({"OPENGL32"});
  ScopedEnv formats("HALVORN_TEST_PIXEL_FORMATS", GetParam().formats);
  TestPrefs prefs("Missing");
  std::unique_ptr<ZpWin32KelManager> manager(ZpWin32KelManager::create(&prefs));
  TestTarget target;
  LogCapture quiet;
  // Opening is done here to hand the manager a render target, which the probe needs; the factory
  // it returns plays no part.
  manager->openRenderer(&target, nullptr);
  EXPECT_EQ(manager->hasAcceleratedOpenGL(), GetParam().expected) << GetParam().formats;
}

// A format counts when it has the OpenGL flag, has 16 bits, and has the generic and accelerated
// flags either both set or both clear. So 20 and 1060 pass, 60 and 1020 have just one of the two,
// and 1040 lacks OpenGL. The long list has its one match at the end, so rejected formats must not
// stop the search.
INSTANTIATE_TEST_SUITE_P(Formats, OpenGLProbeTest,
                         ::testing::Values(FormatCase{"20:16", 1}, FormatCase{"1060:16", 1}, FormatCase{"60:16", 0},
                                           FormatCase{"1020:16", 0}, FormatCase{"20:24", 0}, FormatCase{"1040:16", 0},
                                           FormatCase{"60:16,1020:16,20:32,1060:16", 1}, FormatCase{"", 0}));

TEST(OpenGLProbe, WaitsForARenderTargetThenProbesOnce)
{
  RendererEnvironment environment({"OPENGL32"});
  ScopedEnv formats("HALVORN_TEST_PIXEL_FORMATS", "20:16");
  TestPrefs prefs("Missing");
  std::unique_ptr<ZpWin32KelManager> manager(ZpWin32KelManager::create(&prefs));
  // No target has been seen yet, so the answer is 0 for now. It must not be remembered, or the
  // later call could never give 1.
  EXPECT_EQ(manager->hasAcceleratedOpenGL(), 0);

  TestTarget target;
  {
    LogCapture quiet;
    manager->openRenderer(&target, nullptr);
  }
  EXPECT_EQ(manager->hasAcceleratedOpenGL(), 1);  // nothing was cached before the target
  // The probe lets go of the library once it has its answer.
  EXPECT_FALSE(isLoaded(fixtureFile("OPENGL32")));

  // Cached: neither the library nor its formats are looked at again.
  environment.uninstall("OPENGL32");
  ScopedEnv none("HALVORN_TEST_PIXEL_FORMATS", "");
  // A new probe would find neither library nor formats and answer 0, so 1 can only come from the
  // first result.
  EXPECT_EQ(manager->hasAcceleratedOpenGL(), 1);
}

// A library that can't be loaded counts as no acceleration and isn't an error for the caller.
TEST(OpenGLProbe, WithoutTheLibraryThereIsNoAcceleratedOpenGL)
{
  RendererEnvironment environment({});
  TestPrefs prefs("Missing");
  std::unique_ptr<ZpWin32KelManager> manager(ZpWin32KelManager::create(&prefs));
  TestTarget target;
  LogCapture quiet;
  manager->openRenderer(&target, nullptr);
  EXPECT_EQ(manager->hasAcceleratedOpenGL(), 0);
}

// One opening of a named renderer, with the state of the environment variable before and after it.
// A null after means the variable must still be unset, which is not the same as "0".
struct OverrideCase {
  const char* renderer;
  const char* formats;
  bool forceSoftware;
  const char* before;  // __GL_OVERRIDE_DISPATCH before the call, null when unset
  const char* after;
};

void PrintTo(const OverrideCase& c, std::ostream* os)
{
  *os << c.renderer << ", formats " << c.formats << (c.forceSoftware ? ", forced" : "") << ", before "
      << (c.before ? c.before : "unset");
}

class OverrideDispatchTest : public ::testing::TestWithParam<OverrideCase> {};

// Opens each renderer by name and reads the variable afterwards. All names lead to the same
// back-end file, so a difference between cases comes from the name, the formats, the forced flag
// or the earlier value.
TEST_P(OverrideDispatchTest, IsSetOnlyForOpenGLAndSpiClopsWithAcceleratedOpenGL)
{
  const OverrideCase& c = GetParam();
  RendererEnvironment environment({"OPENGL32", "spiclops", "ZANTHERD11", "kel11_d3dCaps"});
  ScopedEnv caps("HALVORN_TEST_RENDERER_CAPS", "100");
  ScopedEnv formats("HALVORN_TEST_PIXEL_FORMATS", c.formats);
  ScopedEnv dispatch(ZpOpenGLOverride::kVariable, c.before);
  for (const char* name : {"OpenGL", "SpiClops", "D3D", "MicrosoftOpenGL", "NoRender"})
    writeRenderer(name, fixtureFile("fixture_backend"));
  TestPrefs prefs(c.renderer, c.forceSoftware);
  std::unique_ptr<ZpWin32KelManager> manager(ZpWin32KelManager::create(&prefs));
  TestTarget target;
  KelFactory* factory = manager->openRenderer(&target, nullptr);
  ASSERT_NE(factory, nullptr);
  manager->releaseFactory(factory);
  // Read after the factory is released: the setting outlasts the renderer it was made for.
  const char* now = std::getenv(ZpOpenGLOverride::kVariable);
  if (c.after)
    EXPECT_STREQ(now, c.after);
  else
    EXPECT_EQ(now, nullptr);
}

// For OpenGL and SpiClops the wanted value is 1 when software is forced and 0 when not. An unset
// variable already counts as 0, so the unforced SpiClops case leaves it unset, while OpenGL with
// "1" is changed to "0". Without an accelerated format, or with another renderer, the variable
// keeps its earlier state.
INSTANTIATE_TEST_SUITE_P(Cases, OverrideDispatchTest,
                         ::testing::Values(OverrideCase{"SpiClops", "20:16", true, nullptr, "1"},
                                           OverrideCase{"OpenGL", "20:16", true, "0", "1"},
                                           OverrideCase{"OpenGL", "20:16", false, "1", "0"},
                                           OverrideCase{"SpiClops", "20:16", false, nullptr, nullptr},
                                           OverrideCase{"SpiClops", "20:16", true, "1", "1"},
                                           OverrideCase{"SpiClops", "60:16", true, nullptr, nullptr},
                                           OverrideCase{"D3D", "20:16", true, nullptr, nullptr},
                                           OverrideCase{"MicrosoftOpenGL", "20:16", false, "1", "1"}));

TEST(OpenGLOverride, TheVariableWinsOverTheRegistryValue)
{
  RendererEnvironment environment({});
  ScopedEnv unset(ZpOpenGLOverride::kVariable, nullptr);
  // With neither the variable nor the registry value present, the setting is 0.
  EXPECT_EQ(ZpOpenGLOverride::dispatchSetting(), 0);

  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ZpOpenGLOverride::kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            0);
  DWORD one = 1;
  RegSetValueExA(key, ZpOpenGLOverride::kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  EXPECT_EQ(ZpOpenGLOverride::dispatchSetting(), 1);
  {
    // The registry still says 1, so a 0 here shows that the variable is used. The answer for "07"
    // is 0 and not 7, so the text isn't read as a whole number.
    ScopedEnv digit(ZpOpenGLOverride::kVariable, "07");
    EXPECT_EQ(ZpOpenGLOverride::dispatchSetting(), 0);
  }
  {
    // A value that isn't a digit also gives 0 and doesn't fall back to the 1 in the registry.
    ScopedEnv letter(ZpOpenGLOverride::kVariable, "x");
    EXPECT_EQ(ZpOpenGLOverride::dispatchSetting(), 0);
  }
  // Another type reads as 0.
  RegSetValueExA(key, ZpOpenGLOverride::kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
  EXPECT_EQ(ZpOpenGLOverride::dispatchSetting(), 0);
  RegCloseKey(key);
}

}  // namespace
