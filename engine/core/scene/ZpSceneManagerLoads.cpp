// ZpSceneManager's hand-offs to the loaders: the world's load, nodes from text and URLs,
// and pages opened in the host's browser, and what content may fetch.
#include <strings.h>

#include <cctype>
#include <string>

#include "VbArray.h"
#include "ZpCreateVrmlCompletion.h"
#include "ZpFetchVrml.h"
#include "ZpFetchList.h"
#include "ZpLoadStream.h"
#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeOrigin.h"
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
  // Called by a script's code: the Script is the node at work.
  load->setRequester(ZpNodeOrigin::ownerText(ZpNodeAtWork::current()));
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
  load->setRequester(ZpNodeOrigin::ownerText(ZpNodeAtWork::current()));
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

namespace {

// Local: a file: URL, or a text without a scheme (a path the host would read from disk).
bool isLocalURL(std::string const& url) {
  size_t i = 0;
  while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' || url[i] == '-' ||
                            url[i] == '.'))
    ++i;
  if (i == 0 || i >= url.size() || url[i] != ':') return true;
  return strncasecmp(url.c_str(), "file:", 5) == 0;
}

// Long data: URLs are named by their start.
std::string shortened(std::string const& text) {
  constexpr size_t kMost = 100;
  return text.size() <= kMost ? text : text.substr(0, kMost - 3) + "...";
}

}  // namespace

bool ZpSceneManager::mayFetch(VbString const& url, int32_t baseIndex) const {
  int32_t const asker = baseIndex >= 0 ? baseIndex : baseURLs_.getCurrent();
  if (!baseURLs_.isFromNetwork(asker) || !isLocalURL(url.str())) return true;
  ZpLog::postWarn(0x800006d8u, "'%s' is not read: '%s', which asks for it, came from the network", url.getString(),
                  shortened(baseURLs_.getURL(asker).str()).c_str());
  return false;
}
