// One whole frame of the renderer on the installed Direct3D back-end, loaded by the
// renderer manager, into a window of the headless screen: a lit quad in perspective on the
// background colour, compared with a golden PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "GoldenFrame.h"
#include "KelBackground.h"
#include "KelFactory.h"
#include "ZpBackgroundSetUp.h"
#include "ZpRenderer.h"
#include "ZpWin32KelManager.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"
#include "ZxMachine.h"
#include "support/FakeNodes.h"
#include "support/RendererTestSupport.h"

namespace {

using namespace viewtest;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr const char* kClass = "ViewGoldenFrame";

// A popup window of the headless screen whose client area is the whole window.
class FrameWindow : public ZpRenderTarget {
public:
  FrameWindow()
  {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &DefWindowProcA;
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);
    mWindow = CreateWindowExA(0, kClass, "frame", WS_POPUP | WS_VISIBLE, 40, 30, kWidth, kHeight, nullptr, nullptr,
                              nullptr, nullptr);
    setRect({0, 0, kWidth, kHeight, 0, 0, 0, 0});
  }
  ~FrameWindow() override
  {
    if (mWindow) DestroyWindow(mWindow);
    ZsTestDriver::pumpUntilIdle();
    UnregisterClassA(kClass, nullptr);
  }
  void* getWindow() const override { return mWindow; }
  int32_t getDepth() const override { return 32; }
  HWND handle() const { return mWindow; }

private:
  HWND mWindow = nullptr;
};

// A bound Background of one colour, its back-end object made once through the factory.
class ColourBackground : public ZpBackgroundSetUp {
public:
  explicit ColourBackground(const float rgb[3]) : mColour{rgb[0], rgb[1], rgb[2]} {}
  ~ColourBackground() override
  {
    if (mBackground) mBackground->release();
  }
  KelBackground* prepareKelBackground(ZpRenderer* renderer) override
  {
    if (!mBackground && renderer->getFactory()) {
      mBackground =
          static_cast<KelBackground*>(renderer->getFactory()->create(static_cast<int>(KelObjectType::Background)));
      if (mBackground) mBackground->setColor(mColour);
    }
    return mBackground;
  }
private:
  float mColour[3];
  KelBackground* mBackground = nullptr;
};

class RendererGoldenFrame : public ::testing::Test {
protected:
  void SetUp() override
  {
    ZxMachine::reset();
    // The environment chose a 16-bit screen; this frame is drawn and compared at 32 bits.
    ASSERT_TRUE(ZsTestDriver::useHeadlessScreen(640, 480, 32));
    // Only the installed Direct3D back-end registers itself.
    environment.blockRegistration({"MicrosoftOpenGL", "SpiClops", "NoRender"});
    manager.reset(ZpWin32KelManager::create(&prefs));
    window = std::make_unique<FrameWindow>();
  }
  void TearDown() override
  {
    window.reset();
    manager.reset();
    EXPECT_EQ(ZxMachine::liveObjects(), 0) << "DirectDraw objects left alive";
    ZxMachine::reset();
  }

  // Pre-render (with the near and far planes fitted to the box), then the drawing: as a
  // view's render and draw transactions run them.
  static void runFrame(ZpRenderer& renderer, ZpNode* root, ZpBackgroundSetUp* background, ZpBox3f box)
  {
    renderer.updateClipPlanes(box, 0.0f, 0.0f, 0.0f);
    renderer.preRenderScene(root, 0);
    renderer.beginFrame();
    renderer.renderScene(root, background, nullptr, nullptr);
    renderer.endFrame();
  }

  std::vector<uint32_t> readWindow()
  {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels = ZsTestDriver::readClient(window->handle(), width, height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    return pixels;
  }

  RendererEnvironment environment{std::initializer_list<const char*>{}};
  TestPrefs prefs{"D3D"};
  std::unique_ptr<ZpWin32KelManager> manager;
  std::unique_ptr<FrameWindow> window;
};

TEST_F(RendererGoldenFrame, LitQuadInPerspective)
{
  LogCapture openLog;
  auto renderer = std::make_unique<ZpRenderer>(window.get(), 0, nullptr, manager.get(), &prefs);
  std::string opened = openLog.text();
  ASSERT_TRUE(renderer->isInitialised()) << opened;
  // The installed library, not a stand-in of the same name.
  const std::string loaded = "Loaded requested renderer from ";
  const size_t at = opened.find(loaded);
  ASSERT_NE(at, std::string::npos) << opened;
  const size_t from = at + loaded.size();
  std::error_code error;
  EXPECT_TRUE(std::filesystem::equivalent(opened.substr(from, opened.find('\n', from) - from), KEL11_D3D_FILE, error))
      << opened;

  // The eye up and to the right of the quad, looking at its centre: pitched down, then
  // turned left.
  ZpCamera* camera = renderer->getCamera();
  camera->setPosition(ZptVec3f(0.9f, 0.6f, 2.2f));
  camera->setOrientation(ZptRotation(1, 0, 0, -0.247f) * ZptRotation(0, 1, 0, 0.388f));

  // A group holding a DirectionalLight from the upper left and, tilted back, the quad;
  // made after the renderer, so their back-end objects go before the back-end does.
  Held<FakeNode> root;
  Held<FakeLight> sun;
  Held<FakeQuad> quad;
  sun->direction = ZptVec3f(0.45f, -0.35f, -0.82f);
  sun->color[1] = 0.95f;
  sun->color[2] = 0.85f;
  sun->intensity = 0.85f;
  sun->ambientIntensity = 0.3f;
  const float orange[3] = {0.95f, 0.55f, 0.2f}, white[3] = {0.6f, 0.6f, 0.6f};
  std::copy(orange, orange + 3, quad->diffuse);
  std::copy(white, white + 3, quad->specular);
  quad->shininess = 0.3f;
  ZptMatrix tilt;
  tilt.setRotate(ZptRotation(1, 0, 0, -0.6f));
  root->onRender = [&](ZpRenderer* r) {
    ZpRendererLight* light = r->addDirectionalLight(sun.get());
    EXPECT_NE(light, nullptr);
    r->pushMatrix(tilt);
    quad->renderTraverse(r);
    r->popMatrix();
    r->removeLight(light);
  };
  ZpBox3f box = quad->getBBox();
  box.transform(tilt);

  const float slate[3] = {0.18f, 0.24f, 0.36f};
  ColourBackground background(slate);
  LogCapture frameLog;
  runFrame(*renderer, root.get(), &background, box);
  std::vector<uint32_t> first = readWindow();
  ASSERT_EQ(first.size(), size_t(kWidth) * kHeight);
  PngImage frame = PngImage::fromPixels(first.data(), kWidth, kHeight, kWidth * 4);
  EXPECT_TRUE(GoldenFrame::matches(VIEW_GOLDEN_FOLDER, "renderer_lit_quad", frame));

  // A second frame reuses the quad's back-end objects and draws the same picture.
  runFrame(*renderer, root.get(), &background, box);
  EXPECT_EQ(readWindow(), first);
  EXPECT_EQ(quad->builds, 1);
  EXPECT_EQ(renderer->getLightManager()->getCount(), 0);

  // Neither the opening nor the frames drew a complaint from the back-end.
  std::string framed = frameLog.text();
  for (const char* level : {"[warning", "[error", "[fatal"}) {
    EXPECT_EQ(opened.find(level), std::string::npos) << opened;
    EXPECT_EQ(framed.find(level), std::string::npos) << framed;
  }

}

}  // namespace
