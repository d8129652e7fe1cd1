#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "VbArray.h"
#include "VbDict.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpLog.h"

// The one application object of the process: it owns the process-wide services and the
// scene list, and forwards every log line to the dashboards of all scenes. Lines logged
// while there is no scene (start-up above all) wait for the next scene's dashboard.
class ZpHeadApp : public ZpApp, public ZpAppGlobals {
public:
  // Starts the application once per process, on the host's user-interface thread. Null
  // when the platform check fails, a manager cannot be made, a required library is too
  // old or the window classes cannot be registered; nothing is left running then.
  static ZpHeadApp* startApplication(ZpHeadContainer* container);

  // Guards the scene list and every scene's view pointer against the log callback,
  // which runs on whatever thread logs. A scene changes its view only while holding it.
  // Recursive, because a dashboard handed a line on this thread may call back in.
  static std::recursive_mutex& sceneListLock();

  // Deletes what the application made; scenes still listed are left to their host.
  ~ZpHeadApp() override;

  // ZpApp
  uint32_t terminateApplication() override;
  ZpScene* newScene(ZpHeadContainer* container, uintptr_t unused) override;
  uint32_t deleteScene(ZpScene* scene) override;
  ZpScene* getScene(int32_t i) override;
  ZpScene* getCurrentScene() override;
  int32_t getNumScenes() const;

  // ZpAppGlobals
  VbDict* getProtoDict() override { return &mProtoDict; }
  VbDict* getPunctuationDict() override { return &mPunctuationDict; }
  VbDict* getKeywordDict() override { return &mKeywordDict; }
  ZpTypeManager* getTypeManager() override { return mTypeManager; }
  ZpFetchList* getFetchList() override { return mFetchList; }
  ZptThreadManager* getThreadManager() override { return mThreadManager; }
  ZpLanguageManager* getLanguageManager() override { return mLanguageManager; }
  ZpNativeLibraryManager* getNativeLibraryManager() override { return mNativeLibraryManager; }
  ZpKelManager* getRendererManager() override { return mRendererManager; }
  ZpPlayerPrefs* getPlayerPrefs() override { return mPlayerPrefs; }

  ZpHeadContainer* getContainer() const { return mContainer; }

private:
  // Makes the log and every manager; throws after tearing down what it made.
  explicit ZpHeadApp(ZpHeadContainer* container);
  void createManagers();
  // Safe to run more than once: everything it deletes is forgotten.
  void teardown();
  static void logCallback(void* application, ZpLevel level, const char* text);
  // Hands the waiting lines to the scene's dashboard; caller holds sceneListLock.
  void handOverUnheard(ZpScene* scene);

  ZpScene* mCurrentScene = nullptr;  // under sceneListLock
  ZpTypeManager* mTypeManager = nullptr;
  ZpHeadContainer* mContainer = nullptr;
  ZptThreadManager* mThreadManager = nullptr;  // not owned
  ZpFetchList* mFetchList = nullptr;
  ZpNativeLibraryManager* mNativeLibraryManager = nullptr;
  ZpLanguageManager* mLanguageManager = nullptr;
  ZpKelManager* mRendererManager = nullptr;
  ZpPlayerPrefs* mPlayerPrefs = nullptr;
  ZpLog* mLog = nullptr;
  VbDict mKeywordDict{251};
  VbDict mPunctuationDict{251};
  VbDict mProtoDict{251};
  VbArray<ZpScene*> mScenes{4};  // under sceneListLock
  std::vector<std::pair<ZpLevel, std::string>> mUnheard;  // under sceneListLock
};
