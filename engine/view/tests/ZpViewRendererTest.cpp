// The renderer of the render window: the fallback to the renderer that draws nothing, and
// frames while no back-end draws at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "VbTime.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpPlayerPrefs.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZpWin32ControlPanel.h"
#include "ZpWin32View.h"
#include "support/RendererTestSupport.h"
#include "support/ViewScene.h"

namespace {

using namespace viewtest;

ZpPlayerPrefs* appPrefs()
{
  auto* globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
  return globals ? globals->getPlayerPrefs() : nullptr;
}

TEST(ViewRenderer, ABackEndThatFailsFallsBackToNoRender)
{
  // The installed NoRender answers; nothing stands for Direct3D.
  RendererEnvironment environment({"inert/kel11_d3d"});
  LogCapture log;
  ViewScene::Options options;
  options.beforeWindows = [] {
    writeRenderer("Broken", fixtureFile("fixture_unworkable"));
    appPrefs()->setRenderer(VbString("Broken"));
  };
  ViewScene scene(options);
  ASSERT_GE(scene.windowsResult(), 0);
  ZpWin32View* view = scene.view();
  ASSERT_NE(view->getRenderer(), nullptr);
  EXPECT_TRUE(view->canDraw());
  EXPECT_EQ(appPrefs()->getRenderer(), "NoRender");
  // The preference changed for this run only.
  const auto stored = scene.config().readSection("HalvornPlayer1.0");
  const auto renderer = stored.find("renderer");
  EXPECT_TRUE(renderer == stored.end() || renderer->second != "NoRender");
  // The preferences open on the graphics page once the window work is done; navigation's
  // own reports to the dashboard do not count here.
  std::vector<ZpWin32ControlPanel::Command> commands = view->getPanel()->commands();
  std::erase_if(commands, [](ZpWin32ControlPanel::Command const& command) {
    return command.command != ZpControlPanel::kShowPreferences;
  });
  const std::vector<ZpWin32ControlPanel::Command> expected{{19, 5, 0}};
  EXPECT_EQ(commands, expected);
  const std::string text = log.text();
  EXPECT_NE(text.find("[warning 0x800006c0] Loading Nonrendering Renderer: the renderer 'Broken' could not be opened"),
            std::string::npos)
      << text;
}

TEST(ViewRenderer, WithoutABackEndViewNothingIsDrawnAndWorldTimeGoesOn)
{
  RendererEnvironment environment({"inert/kel11_d3d", "inert/kel11_norender"});
  ViewScene scene;
  ASSERT_GE(scene.windowsResult(), 0);
  ZpWin32View* view = scene.view();
  ASSERT_NE(view->getRenderer(), nullptr);
  EXPECT_FALSE(view->canDraw());
  VbTime first;
  scene.drawFrame();
  scene.onWorker([&] { first = *scene.manager()->getEventTime(); });
  scene.advance(500);
  scene.drawFrame();
  VbTime second;
  scene.onWorker([&] { second = *scene.manager()->getEventTime(); });
  EXPECT_EQ(view->getFramesPresented(), 0u);
  EXPECT_GT(second.getValue(), first.getValue());
}

}  // namespace
