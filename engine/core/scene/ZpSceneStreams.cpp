// ZpScene's side of the download protocol: the world's own stream, and its load.
#include "VbString.h"
#include "ZpFetchVrml.h"
#include "ZpHostStreamRecord.h"
#include "ZpLog.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"

ZpFetchRequest* ZpScene::loadWorld(VbString const& url) {
  ZpSceneManager* const manager = mSceneManager;
  if (manager == nullptr) {
    ZpLog::postError(0xc0000000u, "ZpScene::loadWorld: the scene has no scene manager for '%s'", url.getString());
    return nullptr;
  }
  // The scene manager is the owner: worldFetched installs the world and deletes the load.
  auto* load = new ZpFetchVrml(manager, manager);
  manager->adoptWorldLoad(load);
  if (!load->loadInitialWorld(url)) {
    // A request that began and failed still reaches worldFetched (an empty world); one that
    // could not be made at all leaves nothing running.
    if (load->getRequest() == nullptr && manager->forgetWorldLoad(load)) delete load;
    return nullptr;
  }
  return load->getRequest();
}

uint32_t ZpScene::openStream(VbString const& mimeType, ZpHostStreamRecord* record, uintptr_t unused, int32_t* mode) {
  if (record == nullptr) return ZP_FAILURE;
  if (mWorldStreamOpened) return ZpStreamReceiver::openStream(mimeType, record, unused, mode);
  mWorldStreamOpened = true;
  record->request = loadWorld(record->url);
  return record->request != nullptr ? ZP_SUCCESS : ZP_FAILURE;
}
