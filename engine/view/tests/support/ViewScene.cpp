/*
 * Builds and tears down a live scene in a headless window for tests, and records what its input
 * sensors send. The constructor starts or joins the application, makes the scene, then the host
 * window, then the view's windows; the destructor undoes this. Work for the scene goes to its
 * transaction thread as a submitted transaction, while window messages are dispatched on the
 * calling thread, so settling alternates between the two. Time moves only through advance(), which
 * steps the window layer's clock and the world clock together.
 */
#include "ViewScene.h"

#include <gtest/gtest.h>

#include "FunctionTransaction.h"
#include "GoldenFrame.h"
#include "NodeTestSupport.h"
#include "PngImage.h"
#include "ZpApp.h"
#include "ZpHeadApp.h"
#include "ZpInputManager.h"
#include "ZpNodeData.h"
#include "ZpVProto.h"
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
  // Stays false when registration fails, so the next scene tries again; once it is true, the class
  // serves every later scene in the process.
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
  if (!out) return ZP_FAILURE;
  if (kind == 2) {
    *static_cast<int32_t*>(out) = dashboard.load();
    return ZP_SUCCESS;
  }
  if (kind != 3) return ZP_FAILURE;
  *static_cast<int32_t*>(out) = background.load();
  return ZP_SUCCESS;
}

uint32_t HostContainer::fetchUrl(VbString const& url, VbString const* target, ZpFetchRequest* request)
{
  // A call with a requester is a download: it fails and leaves no record.
  if (request) return ZP_FAILURE;
  std::lock_guard<std::mutex> guard(mOpenedMutex);
  // Null strings are written as empty, so a page opened without a target reads "url -> ".
  mOpened.push_back(std::string(url.getString() ? url.getString() : "") + " -> " +
                    (target && target->getString() ? target->getString() : ""));
  return ZP_SUCCESS;
}

std::vector<std::string> HostContainer::opened() const
{
  // The copy is made under the lock, so the caller can walk it while further pages are being
  // recorded.
  std::lock_guard<std::mutex> guard(mOpenedMutex);
  return mOpened;
}

ViewScene::ViewScene() : ViewScene(Options()) {}

ViewScene::ViewScene(const Options& options)
{
  mJoined = options.joinRunningApplication;
  // The environment is left as it is while the running scenes' threads read it.
  if (!mJoined) {
    mConfig.emplace();
    ZsTestDriver::useManualClock(1000);
  }
  mContainer.background.store(options.background);
  mContainer.dashboard.store(options.dashboard ? 1 : 0);
  mApp = mJoined ? static_cast<ZpHeadApp*>(static_cast<ZpApp*>(getZpApp(ZpAppTypeApp)))
                 : ZpHeadApp::startApplication(nullptr);
  // An early return leaves the later pointers null; the destructor and onWorker() check for that,
  // so a failed setup can still be destroyed.
  if (!mApp) {
    ADD_FAILURE() << "the application did not start";
    return;
  }
  // Set only around newScene and cleared at once: the clock is a member of this object, and a
  // scene made later must not pick it up.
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
  // Runs when the scene and host window exist but the view's windows do not, the last point at
  // which a choice can affect createWindows.
  if (options.beforeWindows) options.beforeWindows();
  if (options.insetWidth || options.insetHeight) mView->setSizeInset(options.insetWidth, options.insetHeight);
  ZpWindowInfo info(0, 0, options.width, options.height, mHost);
  // Kept rather than checked here, so a test can expect a failure through windowsResult().
  mWindowsResult = mView->createWindows(&info);
  settle();
}

ViewScene::~ViewScene()
{
  if (mScene) {
    // The view's windows go before the host window that holds them, and the messages this leaves
    // are dispatched before the view is deleted.
    mScene->shutdown();
    if (mView) mView->destroyWindows();
    ZsTestDriver::pumpUntilIdle();
    mScene->deleteView(nullptr);
  }
  if (mHost) DestroyWindow(mHost);
  // A joined scene leaves the application and the manual clock alone, since the ViewScene that
  // started them is still using both.
  if (mJoined) {
    ZsTestDriver::pumpUntilIdle();
    return;
  }
  if (auto* app = static_cast<ZpApp*>(getZpApp(ZpAppTypeApp))) app->terminateApplication();
  ZsTestDriver::pumpUntilIdle();
  ZsTestDriver::useRealClock();
}

HWND ViewScene::renderWindow() const { return mView ? mView->getRenderWindow() : nullptr; }

void ViewScene::onWorker(std::function<void()> work)
{
  if (!mManager) return;
  // The work is captured by reference, which holds because the submission is expected to come back
  // only once the transaction has run.
  HeldTransaction transaction(new FunctionTransaction([&work] {
    work();
    return ZP_SUCCESS;
  }));
  // Lower numbers run first: frames and input queued before it have run when it does.
  EXPECT_EQ(mManager->getTransactionManager()->submitTransaction(transaction.get(), 1, 200), ZP_TM_RAN);
}

void ViewScene::settle()
{
  // Messages can queue transactions and transactions can post messages, so one pass is not enough.
  // The number of rounds is fixed: a chain that needs more than four is not followed to its end.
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
  // readClient fills in the width and height along with the pixels.
  frame.pixels = ZsTestDriver::readClient(renderWindow(), frame.width, frame.height);
  return frame;
}

::testing::AssertionResult matchesGolden(const Frame& frame, const std::string& name)
{
  if (frame.pixels.empty()) return ::testing::AssertionFailure() << "no frame";
  // The last argument is the row length in bytes, four per pixel: a frame 160 wide has rows of
  // 640.
  const PngImage image = PngImage::fromPixels(frame.pixels.data(), static_cast<uint32_t>(frame.width),
                                              static_cast<uint32_t>(frame.height), frame.width * 4);
  return GoldenFrame::matches(HALVORN_VIEW_GOLDEN, name, image);
}

void ViewScene::advance(uint64_t ms)
{
  ZsTestDriver::advanceClock(ms);
  // The world clock counts seconds: advance(250) on a new scene takes it from 1000.0 to 1000.25.
  mWorldClock.advance(static_cast<double>(ms) / 1000.0);
}

namespace {

void onWorkerOf(ZpSceneManager* manager, const std::function<void()>& work)
{
  HeldTransaction transaction(new FunctionTransaction([&work] {
    work();
    return ZP_SUCCESS;
  }));
  EXPECT_EQ(manager->getTransactionManager()->submitTransaction(transaction.get(), 1, 200), ZP_TM_RAN);
}

void routeOut(ZpNode* from, const char* out, ZpNode* to, const char* in)
{
  ZpNodeData* source = from->getNodeData();
  ZpNodeData* target = to->getNodeData();
  const unsigned short outIndex = source->getFieldIndex(VbString(out), 0, 0);
  const unsigned short inIndex = target->getFieldIndex(VbString(in), 0, 0);
  EXPECT_EQ(source->addRoute(outIndex, target, inIndex, -1, 0, 0), 1u) << out;
}

}  // namespace

// The recorder is made and routed on the transaction thread, and the reference taken here keeps it
// until the destructor. Only sensors the input manager has at this moment are routed; later ones
// are not heard.
InputLog::InputLog(ZpSceneManager* manager) : mManager(manager)
{
  mProto = nodetest::makeProtoOf("InputRecorder", InputRecorder::classFields(), &InputRecorder::create);
  onWorkerOf(mManager, [this] {
    mRecorder = static_cast<InputRecorder*>(mProto->instantiate(nullptr, mManager, nullptr));
    mRecorder->ref();
    ZpInputManager* input = mManager->getInputManager();
    for (ZpNode* sensor : input->get2DSensors()) {
      routeOut(sensor, "position", mRecorder, "mousePosition");
      routeOut(sensor, "buttons", mRecorder, "mouseButtons");
      routeOut(sensor, "extent", mRecorder, "mouseExtent");
    }
    for (ZpNode* sensor : input->getKeyboardSensors()) {
      routeOut(sensor, "key", mRecorder, "keyboardKey");
      routeOut(sensor, "pressed", mRecorder, "keyPressed");
      routeOut(sensor, "modifiers", mRecorder, "keyboardModifiers");
    }
  });
}

InputLog::~InputLog()
{
  // The recorder is released on the transaction thread, and the submission finishes before the
  // proto it was made from is released.
  onWorkerOf(mManager, [this] { mRecorder->unref(); });
  mProto->unref();
}

// Reads what has arrived so far without waiting, so settle the scene first.
std::vector<std::string> InputLog::events() const { return mRecorder->events(); }

void InputLog::clear() { mRecorder->clear(); }

bool InputLog::allOnWorker() const { return mRecorder->allOnWorker(); }

}  // namespace viewtest
