#include "ZpHeadApp.h"

#include <atomic>
#include <stdexcept>

#include "VbNameEntry.h"
#include "ZpControlPanel.h"
#include "ZpDefaultProtos.h"
#include "ZpField.h"
#include "ZpFetchList.h"
#include "ZpImage.h"
#include "ZpLog.h"
#include "pxlError.h"
#include "ZpKeywordTables.h"
#include "ZpLanguageManager.h"
#include "ZpNativeLibraryManager.h"
#include "ZpResource.h"
#include "ZpScene.h"
#include "ZpStatus.h"
#include "ZpTempFolder.h"
#include "ZpTypeManager.h"
#include "ZpVProto.h"
#include "ZpView.h"
#include "ZpKelManager.h"
#include "ZpWin32PrefPanel.h"
#include "ZmVersion.h"
#include "ZptThreadManager.h"
#include "ZptVersion.h"
#include "checkPlatform.h"

namespace {

// Set at the start of construction (the managers made there already ask for it) and
// cleared in the destructor; read from every thread.
std::atomic<ZpHeadApp*> gApplication{nullptr};

constexpr int kToolkitMajor = 1, kToolkitMinor = 16;
constexpr int32_t kMediaMajor = 1, kMediaMinor = 11;

struct StartFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void releaseProto(uintptr_t, void* value, void*)
{
  if (value) static_cast<ZpVProto*>(value)->unref();
}

}  // namespace

void* getZpApp(ZpAppType type)
{
  ZpHeadApp* app = gApplication.load(std::memory_order_acquire);
  if (!app) return nullptr;
  switch (type) {
  case ZpAppTypeApp: return static_cast<ZpApp*>(app);
  case ZpAppTypeGlobals: return static_cast<ZpAppGlobals*>(app);
  }
  return nullptr;
}

std::recursive_mutex& ZpHeadApp::sceneListLock()
{
  // Never destroyed: logging threads may still pass through during process exit.
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

namespace {

void traceImageReport(void*, int severity, char const* message, char*) {
  ZpLog::postTrace("PXL %s: %s\n", pxlSeverityName(severity), message != nullptr ? message : "");
}

}  // namespace

ZpHeadApp* ZpHeadApp::startApplication(ZpHeadContainer* container)
{
  ZpLog::postTrace("ZpApp::startApplication\n");
  if (checkPlatform(0) == 0) return nullptr;
  if (gApplication.load()) {
    ZpLog::postError(0xc0000478u, "ZpApp::startApplication: the application is already running");
    return nullptr;
  }

  ZpHeadApp* app = nullptr;
  try {
    app = new ZpHeadApp(container);
  } catch (...) {
    // The constructor has torn down what it made.
    return nullptr;
  }

  // A failed check ends start-up: a player without its libraries or windows cannot run,
  // and the host then tells the user so.
  bool ok = true;
  if (!ZptCheckVersion(kToolkitMajor, kToolkitMinor)) {
    int major = 0, minor = 0;
    ZptGetVersion(major, minor);
    ZpLog::postFatal(1144, "Halvorn Player's toolkit library does not fit: have version %d.%d, need %d.%d", major,
                     minor,
                     kToolkitMajor, kToolkitMinor);
    ok = false;
  }
  if (ok && !ZmCheckVersion(kMediaMajor, kMediaMinor)) {
    int32_t major = 0, minor = 0;
    ZmGetVersion(major, minor);
    ZpLog::postFatal(1522, "Halvorn Player's media core library does not fit: have version %d.%d, need %d.%d",
                     static_cast<int>(major),
                     static_cast<int>(minor), static_cast<int>(kMediaMajor), static_cast<int>(kMediaMinor));
    ok = false;
  }
  if (ok && zpFailed(ZpView::registerWindowClasses())) {
    ZpLog::postFatal(1461, "Could not initialize global ZpView information");
    ok = false;
  }
  if (!ok) {
    delete app;
    return nullptr;
  }
  // What the image library finds wrong with a file reaches the user as the warning of
  // the node that wanted the image, with its URL; the library's own words are traces.
  pxlSetErrorHandler(&traceImageReport, nullptr);
  return app;
}

ZpHeadApp::ZpHeadApp(ZpHeadContainer* container) : mContainer(container)
{
  gApplication.store(this, std::memory_order_release);
  try {
    createManagers();
  } catch (...) {
    teardown();
    throw;
  }
}

void ZpHeadApp::createManagers()
{
  mLog = ZpLog::create(nullptr, &ZpHeadApp::logCallback, this);
  // Without its own log the application could not forward lines to the dashboards.
  if (!mLog) throw StartFailure("no console log");

  mTypeManager = new ZpTypeManager();
  ZpTypeManager::theTypeManager.store(mTypeManager, std::memory_order_release);
  initKeywords(&mKeywordDict);
  initPunctuation(&mPunctuationDict);
  if (zpFailed(loadDefaultProtos(&mProtoDict))) throw StartFailure("built-in prototypes");
  mFetchList = new ZpFetchList();
  // Runs that crashed or were killed never swept their downloads away.
  ZpTempFolder::removeStale();
  mNativeLibraryManager = new ZpNativeLibraryManager();
  mLanguageManager = new ZpLanguageManager();
  mPlayerPrefs = ZpWin32PrefPanel::create();
  if (!mPlayerPrefs) throw StartFailure("player preferences");
  mThreadManager = ZptThreadManager::getThreadManager();
  mRendererManager = ZpKelManager::create(mPlayerPrefs);
}

ZpHeadApp::~ZpHeadApp() { teardown(); }

void ZpHeadApp::teardown()
{
  mContainer = nullptr;

  ZpTypeManager* expected = mTypeManager;
  ZpTypeManager::theTypeManager.compare_exchange_strong(expected, nullptr);
  delete mTypeManager;
  mTypeManager = nullptr;
  delete mNativeLibraryManager;
  mNativeLibraryManager = nullptr;
  delete mLanguageManager;
  mLanguageManager = nullptr;
  delete mPlayerPrefs;
  mPlayerPrefs = nullptr;

  delete mFetchList;
  mFetchList = nullptr;

  // Dictionary keys are interned names: drop them before the names are freed.
  mKeywordDict.clear();
  mPunctuationDict.clear();
  mProtoDict.applyToAll(&releaseProto, nullptr);
  mProtoDict.clear();
  VbNameEntry::clear();

  mThreadManager = nullptr;

  // Waits for lines being delivered, so the callback is done with this object after it.
  delete mLog;
  mLog = nullptr;

  delete mRendererManager;
  mRendererManager = nullptr;
  ZpResource::freeLibrary();
  destroyFieldPrototypes();

  ZpHeadApp* self = this;
  gApplication.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  std::lock_guard<std::recursive_mutex> lock(sceneListLock());
  mScenes.clear();
  mCurrentScene = nullptr;
}

uint32_t ZpHeadApp::terminateApplication()
{
  ZpLog::postTrace("ZpApp::terminateApplication\n");
  if (zpFailed(ZpView::unregisterWindowClasses()))
    ZpLog::postFatal(1462, "Could not shutdown global ZpView information");
  delete this;
  return ZP_SUCCESS;
}

ZpScene* ZpHeadApp::newScene(ZpHeadContainer* container, uintptr_t)
{
  ZpLog::postTrace("ZpApp::newScene\n");
  ZpScene* scene = nullptr;
  ZpScene* previous = nullptr;
  try {
    scene = new ZpScene();
    {
      std::lock_guard<std::recursive_mutex> lock(sceneListLock());
      previous = mCurrentScene;
      mCurrentScene = scene;
    }
    scene->newView(container);
    std::lock_guard<std::recursive_mutex> lock(sceneListLock());
    if (mScenes.findptr(scene) < 0) mScenes.append(scene);
    handOverUnheard(scene);
  } catch (...) {
    // A scene that never reached the list is deleted here, and the current scene must
    // not be left pointing at it.
    if (scene) {
      bool listed;
      {
        std::lock_guard<std::recursive_mutex> lock(sceneListLock());
        listed = mScenes.findptr(scene) >= 0;
        if (!listed && mCurrentScene == scene) mCurrentScene = previous;
      }
      if (!listed) delete scene;
    }
    ZpLog::postError(0xc0000479u, "ZpApp::newScene: the scene could not be made");
    return nullptr;
  }
  return scene;
}

uint32_t ZpHeadApp::deleteScene(ZpScene* scene)
{
  ZpLog::postTrace("ZpApp::deleteScene\n");
  bool found, lastScene;
  {
    // Out of the list before it is deleted, so the log callback never reaches it.
    std::lock_guard<std::recursive_mutex> lock(sceneListLock());
    int32_t index = scene ? mScenes.findptr(scene) : -1;
    if (index >= 0) {
      mScenes.remove(index);
      if (mCurrentScene == scene) {
        int32_t count = mScenes.getLength();
        mCurrentScene = count > 0 ? mScenes[count - 1] : nullptr;
      }
    }
    found = index >= 0;
    lastScene = mScenes.getLength() == 0;
  }
  // Logged outside the lock: the log callback takes it.
  if (!found) {
    ZpLog::postError(0xc000047au, "ZpApp::deleteScene: not a scene of this application");
    return ZP_FAILURE;
  }
  delete scene;
  if (lastScene) ZpImage::shutdown();
  return ZP_SUCCESS;
}

ZpScene* ZpHeadApp::getScene(int32_t i)
{
  std::lock_guard<std::recursive_mutex> lock(sceneListLock());
  if (i < 0 || i >= mScenes.getLength()) return nullptr;
  return mScenes[i];
}

ZpScene* ZpHeadApp::getCurrentScene()
{
  std::lock_guard<std::recursive_mutex> lock(sceneListLock());
  return mCurrentScene;
}

int32_t ZpHeadApp::getNumScenes() const
{
  std::lock_guard<std::recursive_mutex> lock(sceneListLock());
  return mScenes.getLength();
}

void ZpHeadApp::logCallback(void* application, ZpLevel level, const char* text)
{
  auto* app = static_cast<ZpHeadApp*>(application);
  std::lock_guard<std::recursive_mutex> lock(sceneListLock());
  for (ZpScene* scene : app->mScenes) {
    ZpView* view = scene->getView();
    ZpControlPanel* panel = view ? view->getControlPanel() : nullptr;
    if (panel) panel->postConsoleMessage(level, text);
  }
  // What start-up finds wrong (an unreadable registry, renderers left out) is logged before
  // any dashboard exists, and the user needs it most. Bounded; traces give way first.
  constexpr size_t kUnheardLimit = 1024;
  const size_t kept = app->mUnheard.size();
  if (app->mScenes.getLength() == 0 && kept < kUnheardLimit && (level != ZpLevel::Trace || kept < kUnheardLimit / 4))
    app->mUnheard.emplace_back(level, text ? text : "");
}

void ZpHeadApp::handOverUnheard(ZpScene* scene)
{
  ZpView* view = scene->getView();
  ZpControlPanel* panel = view ? view->getControlPanel() : nullptr;
  if (!panel) return;
  std::vector<std::pair<ZpLevel, std::string>> lines;
  lines.swap(mUnheard);
  for (const auto& [level, text] : lines) panel->postConsoleMessage(level, text.c_str());
}
