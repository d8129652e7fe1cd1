#pragma once

#include "ZpSceneTimeHost.h"

class ZmTimeBase;
class ZpSceneManager;

// The scene manager as its time manager and loop timer see it.
class ZpSceneManagerTimeHost final : public ZpSceneTimeHost {
public:
  explicit ZpSceneManagerTimeHost(ZpSceneManager* sceneManager) : sceneManager_(sceneManager) {}
  ~ZpSceneManagerTimeHost() = default;

  ZpTransactionManager* getTransactionManager() override;
  uint32_t isRedrawPending() override;
  ZpNode* getSceneRoot() override;
  // The master time base of the scene's time manager; null before it exists.
  ZmTimeBase* getMasterTimeBase();

private:
  ZpSceneManager* sceneManager_;
};
