// ZpSceneManager's hand-offs to the loaders: the world's load, nodes from text and URLs,
// and pages opened in the host's browser.
#include "VbArray.h"
#include "ZpCreateVrmlCompletion.h"
#include "ZpFetchVrml.h"
#include "ZpFetchList.h"
#include "ZpLoadStream.h"
#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpParserScope.h"
#include "ZpResource.h"
#include "ZpSceneManager.h"

uint32_t ZpSceneManager::worldFetched(ZpFetchVrml* fetch) {
  // Only the scene's own world load is installed: one already let go was deleted with it.
  if (fetch == nullptr || worldLoad_.load() != fetch) return 0;
  unsigned long count = 0;
  ZpNode* const* const nodes = fetch->getRootNodes(count);
  ZpParserScope* const scope = fetch->detachScope();
  uint32_t const result = installFetchedWorld(fetch->getURL(), nodes, static_cast<int32_t>(count),
                                              scope != nullptr ? &scope->getDefDict() : nullptr);
  forgetWorldLoad(fetch);
  delete fetch;
  return result;
}

VbArray<ZpNode*>* ZpSceneManager::createVrmlFromString(VbString const& text) {
  auto* load = new ZpFetchVrml(this, nullptr);
  if (!load->createVrmlFromString(text)) {
    delete load;
    return nullptr;
  }
  unsigned long count = 0;
  ZpNode* const* const nodes = load->getRootNodes(count);
  ZpLog::postTrace("nodelist size = %d", static_cast<int>(count));
  auto* list = new VbArray<ZpNode*>();
  for (unsigned long i = 0; i < count; ++i) {
    ZpNode* const node = nodes[i];
    if (node != nullptr) node->ref();
    list->append(node);
    if (node != nullptr) node->initializeTraverse(this);
  }
  delete load;
  return list;
}

bool ZpSceneManager::startVrmlFromURL(VbString const* urls, uint32_t count, ZpCreateVrmlCompletion* completion) {
  // The completion owns the load from here; the load tells it when the nodes are built.
  auto* load = new ZpFetchVrml(this, completion);
  completion->setLoad(load);
  load->fetchURLs(urls, count, baseURLs_.getCurrent());
  return true;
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
