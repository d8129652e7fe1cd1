#include "ViewScene.h"

#include <gtest/gtest.h>

#include "FunctionTransaction.h"
#include "ZpApp.h"
#include "ZpHeadApp.h"
#include "ZpInputManager.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTransactionManager.h"
#include "ZpWin32View.h"
#include "ZpWindowInfo.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"

namespace viewtest {

namespace {

constexpr const char* kHostClass = "HalvornTestHost";

void registerHostClass()
{
  static bool registered = false;
  if (registered) return;
  WNDCLASSA host{};
  host.lpfnWndProc = DefWindowProcA;
  host.lpszClassName = kHostClass;
  registered = RegisterClassA(&host) != 0;
}

}  // namespace

uint32_t HostContainer::getParameter(int32_t kind, void* out)
{
  if (kind != 3 || !out) return ZP_FAILURE;
  *static_cast<int32_t*>(out) = background.load();
  return ZP_SUCCESS;
}

ViewScene::ViewScene() : ViewScene(Options()) {}

ViewScene::ViewScene(const Options& options)
{
  ZsTestDriver::useManualClock(1000);
  mContainer.background.store(options.background);
  mApp = ZpHeadApp::startApplication(nullptr);
  if (!mApp) {
    ADD_FAILURE() << "the application did not start";
    return;
  }
  ZpScene::setTimeSourceForTesting(&mWorldClock);
  mScene = mApp->newScene(&mContainer, 0);
  ZpScene::setTimeSourceForTesting(nullptr);
  if (!mScene) {
    ADD_FAILURE() << "no scene";
    return;
  }
  mManager = mScene->getSceneManager();
  mView = static_cast<ZpWin32View*>(mScene->getView());
  registerHostClass();
  mHost = CreateWindowExA(0, kHostClass, "Host", WS_POPUP, 0, 0, options.width, options.height, nullptr, nullptr,
                          nullptr, nullptr);
  ShowWindow(mHost, SW_SHOW);
  if (options.beforeWindows) options.beforeWindows();
  if (options.insetWidth || options.insetHeight) mView->setSizeInset(options.insetWidth, options.insetHeight);
  ZpWindowInfo info(0, 0, options.width, options.height, mHost);
  mWindowsResult = mView->createWindows(&info);
  settle();
}

ViewScene::~ViewScene()
{
  if (mScene) {
    mScene->shutdown();
    if (mView) mView->destroyWindows();
    ZsTestDriver::pumpUntilIdle();
    mScene->deleteView(nullptr);
  }
  if (mHost) DestroyWindow(mHost);
  if (auto* app = static_cast<ZpApp*>(getZpApp(ZpAppTypeApp))) app->terminateApplication();
  ZsTestDriver::pumpUntilIdle();
  ZsTestDriver::useRealClock();
}

HWND ViewScene::renderWindow() const { return mView ? mView->getRenderWindow() : nullptr; }

void ViewScene::onWorker(std::function<void()> work)
{
  if (!mManager) return;
  HeldTransaction transaction(new FunctionTransaction([&work] {
    work();
    return ZP_SUCCESS;
  }));
  // Lower numbers run first: frames and input queued before it have run when it does.
  EXPECT_EQ(mManager->getTransactionManager()->submitTransaction(transaction.get(), 1, 200), ZP_TM_RAN);
}

void ViewScene::settle()
{
  for (int round = 0; round < 4; ++round) {
    ZsTestDriver::pumpUntilIdle();
    onWorker([] {});
  }
}

void ViewScene::drawFrame()
{
  mView->invalidate();
  settle();
}

Frame ViewScene::read() const
{
  Frame frame;
  frame.pixels = ZsTestDriver::readClient(renderWindow(), frame.width, frame.height);
  return frame;
}

void ViewScene::advance(uint64_t ms)
{
  ZsTestDriver::advanceClock(ms);
  mWorldClock.advance(static_cast<double>(ms) / 1000.0);
}

InputLog::InputLog(ZpSceneManager* manager) : mManager(manager)
{
  mManager->getInputManager()->setObserver([this](const std::string& event) {
    if (!mManager->getTransactionManager()->isCurrentThreadActive()) mAllOnWorker.store(false);
    std::lock_guard<std::mutex> guard(mMutex);
    mEvents.push_back(event);
  });
}

InputLog::~InputLog() { mManager->getInputManager()->setObserver(nullptr); }

std::vector<std::string> InputLog::events() const
{
  std::lock_guard<std::mutex> guard(mMutex);
  return mEvents;
}

void InputLog::clear()
{
  std::lock_guard<std::mutex> guard(mMutex);
  mEvents.clear();
}

}  // namespace viewtest
