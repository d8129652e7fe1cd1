// ZpSceneManager's hand-offs to the loaders: the world's load, nodes from text and URLs,
// and pages opened in the host's browser.
#include "ZpCreateVrmlCompletion.h"
#include "ZpFetchList.h"
#include "ZpLoadStream.h"
#include "ZpLog.h"
#include "ZpResource.h"
#include "ZpSceneManager.h"

// The world build (parse to built nodes, EXTERNPROTO waits) is the loaders' work; until a
// load exists nothing schedules this, and anything that does gets a clear refusal.
uint32_t ZpSceneManager::worldFetched(ZpFetchVrml*) {
  ZpLog::postError(0xc0000000u, "ZpSceneManager::worldFetched: no world loader is available");
  return 0;
}

VbArray<ZpNode*>* ZpSceneManager::createVrmlFromString(VbString const&) {
  ZpLog::postError(0xc0000000u, "createVrmlFromString: no VRML loader is available");
  return nullptr;
}

bool ZpSceneManager::startVrmlFromURL(VbString const*, uint32_t, ZpCreateVrmlCompletion*) {
  ZpLog::postError(0xc0000000u, "createVrmlFromURL: no VRML loader is available");
  return false;
}

void ZpSceneManager::startTargetedLoad(VbString const* urls, uint32_t count, VbString const& target,
                                       int32_t baseIndex) {
  ZpLoadStream::start(this, urls, count, target, baseIndex);
}

void ZpSceneManager::openPlatformPage() {
  char* page = ZpResource::findFile(ZpResource::kPlatformPage);
  if (page == nullptr) return;
  if (ZpFetchList* list = getFetchList()) list->openInBrowser(VbString(page), VbString("target=newwindow"), container_);
  ZpResource::freeString(page);
}
