/*
 * Fetches the file named by `url`, gathers its root nodes in a group of its own and passes
 * drawing, box queries and activation on to that group. initialize and url events start a load
 * through load; when the loader is done, run builds the new group and puts it in place of the old.
 * Activation reaches new content only through checkBox, and boxCheckPending_ records whether that
 * has happened. Each Inline also keeps the list of files around it, which stops a file from
 * loading itself again further down.
 */
#include "ZpInline.h"

#include <algorithm>
#include <utility>

#include "MFString.h"
#include "ZpFetchVrml.h"
#include "ZpGroup.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpNodeOrigin.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"

namespace {

ZpNodeFactoryRegistration const registerInline{"createZpInline", &ZpInline::create};

// While a loaded file's nodes are initialised: the files enclosing them, outermost first.
thread_local std::vector<VbString> const* tEnclosing = nullptr;

}  // namespace

ZpInline::ZpInline(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {
  // Built while its file is the current base: relative URLs resolve against that file.
  if (sceneManager != nullptr) baseURLIndex_ = sceneManager->getBaseURLIndex();
}

ZpInline::~ZpInline() {
  abandonLoad();
  if (content_ != nullptr) {
    content_->removeAuditor(this);
    content_->unref();
    content_ = nullptr;
  }
}

VbString ZpInline::firstURL() {
  int32_t count = 0;
  VbString const* urls = get<"url">().getValues(getNodeData(), static_cast<short>(getID<"url">()), 0, &count);
  return urls != nullptr && count > 0 ? urls[0] : VbString("");
}

void ZpInline::abandonLoad() {
  // A completion already scheduled would name the loader deleted here.
  abortScheduled();
  delete loader_;
  loader_ = nullptr;
}

// Only content that checkBox has let through was activated, so while the check is pending there is
// no activation to take back. Without content the call does nothing.
void ZpInline::dropContent() {
  if (content_ == nullptr) return;
  if (activations_ > 0 && !boxCheckPending_) content_->activateTraverse(0);
  content_->removeAuditor(this);
  content_->unref();
  content_ = nullptr;
}

void ZpInline::initialize(ZpSceneManager* sceneManager) {
  ZpBoundedGroup::initialize(sceneManager);
  sceneManager_ = sceneManager;
  // While an outer Inline is in run, the list of files around its nodes is set, and a nested
  // Inline takes a copy because the list itself lives on run's stack. Otherwise the list starts
  // with the one file this node was read from.
  if (tEnclosing != nullptr) {
    enclosing_ = *tEnclosing;
  } else if (sceneManager_ != nullptr) {
    VbString const file = sceneManager_->getBaseURL(baseURLIndex_);
    if (file.getLength() > 0) enclosing_.assign(1, file);
  }
  load();
}

// loader_ is overwritten here without being deleted, so a caller that may have a load under way
// must call abandonLoad first, as eventInChanged does.
void ZpInline::load() {
  invalidateBoxes();
  dropContent();
  if (sceneManager_ == nullptr) return;
  int32_t count = 0;
  VbString const* urls = get<"url">().getValues(getNodeData(), static_cast<short>(getID<"url">()), 0, &count);
  if (urls == nullptr || count <= 0) return;
  // One match refuses the whole list: inside a and b, the urls c and a load nothing, not even c.
  // The depth test lets 32 enclosing files pass and stops at 33.
  bool nested = enclosing_.size() > kMaxDepth;
  for (int32_t i = 0; i < count && !nested; ++i) {
    VbString full = urls[i];
    sceneManager_->expandURL(urls[i], full, baseURLIndex_);
    nested = std::find(enclosing_.begin(), enclosing_.end(), full) != enclosing_.end();
  }
  if (nested) {
    ZpLog::postError(kNestedTooDeep, "Inline '%s' is not loaded: it lies inside itself or too deep", urls[0].getString());
    return;
  }
  loader_ = new ZpFetchVrml(sceneManager_, this);
  loader_->setOwner(ZpNodeOrigin::ownerText(this));
  loader_->fetchURLs(urls, static_cast<unsigned long>(count), baseURLIndex_);
}

// An event that comes before initialize is left alone, since initialize reads the current url
// itself.
uint32_t ZpInline::eventInChanged(short index) {
  if (index != static_cast<short>(getID<"url">()) || sceneManager_ == nullptr) return 1;
  abandonLoad();
  load();
  return 1;
}

uint32_t ZpInline::run(void* data) {
  // A completion is taken only from the loader now in use; one that names a replaced loader is
  // ignored.
  if (loader_ == nullptr || data != loader_) return 1;
  auto* group = dynamic_cast<ZpGroup*>(sceneManager_->createNode("Group"));
  if (group == nullptr) return 0;
  group->ref();
  group->addAuditor(this);
  group->initialize(sceneManager_);
  // The nodes inside get this node's files plus the one just loaded: if a encloses this Inline and
  // b was fetched, Inlines in b start with a and b and refuse both.
  std::vector<VbString> inside = enclosing_;
  inside.push_back(loader_->getURL());
  std::vector<VbString> const* const outer = std::exchange(tEnclosing, &inside);
  unsigned long count = 0;
  ZpNode* const* nodes = loader_->getRootNodes(count);
  for (unsigned long i = 0; nodes != nullptr && i < count; ++i) {
    if (nodes[i] == nullptr) continue;
    group->addChild(nodes[i]);
    nodes[i]->initializeTraverse(sceneManager_);
  }
  // The outer list must be back before run returns, because tEnclosing points at the local vector
  // until then. Restoring the former value instead of null lets such runs nest.
  tEnclosing = outer;
  invalidateBoxes();
  // The old content goes before boxCheckPending_ is set again; with the flag already set,
  // dropContent would skip the deactivation.
  dropContent();
  content_ = group;
  boxCheckPending_ = true;
  checkBox();
  delete loader_;
  loader_ = nullptr;
  ZpBoundedGroup::nodeChanged(0, this);
  sceneManager_->requestRedraw(0);
  return 1;
}

void ZpInline::checkBox() {
  boxCheckPending_ = false;
  if (content_ == nullptr) return;
  if (fixedBox_) {
    // Both boxes start as the given one and are extended by each child, so any difference
    // afterwards means that something sticks out. With a given box from -1 to 1 in x, a child
    // reaching 1.5 stretches the copy and the message is logged.
    ZpBox3f given;
    computeLocalBox(given, false);
    ZpBox3f drawn = given;
    ZpBox3f met = given;
    int32_t count = 0;
    ZpNode* const* children = content_->getChildren(count);
    for (int32_t i = 0; children != nullptr && i < count; ++i) {
      if (children[i] == nullptr) continue;
      children[i]->extendBBox(drawn);
      children[i]->extendColBox(met);
    }
    if (!(drawn == given) || !(met == given))
      ZpLog::postLog(kTooSmallBox, "Inline (first url is '%s') has too small a bbox.", firstURL().getString());
  }
  // If this node became active while the file was still loading, the content catches up here.
  if (activations_ > 0) content_->activateTraverse(1);
}

ZpNode* const* ZpInline::getChildren(int32_t& count) {
  count = 0;
  return content_ != nullptr ? content_->getChildren(count) : nullptr;
}

// This const query can run the pending check, and with it activate the content.
uint32_t ZpInline::getKidType() const {
  if (content_ == nullptr) return 0;
  if (boxCheckPending_) const_cast<ZpInline*>(this)->checkBox();
  return content_->getKidType();
}

void ZpInline::renderTraverse(ZpRenderer* renderer) {
  if (content_ != nullptr) {
    if (boxCheckPending_) checkBox();
    content_->renderTraverse(renderer);
    return;
  }
  static float const white[3] = {1.0f, 1.0f, 1.0f};
  if (fixedBox_) renderer->drawBoxOutline(getBBox(), white);
}

void ZpInline::preRenderTraverse(ZpRenderer* renderer, uint32_t kinds) {
  if (content_ == nullptr) return;
  if (boxCheckPending_) checkBox();
  content_->preRenderTraverse(renderer, kinds);
}

void ZpInline::updateBox(bool collision) {
  // Without content the box stays as it was: empty at first, the last content's after a
  // reload, until the new file is in.
  if (content_ == nullptr && !fixedBox_) {
    (collision ? colBoxValid_ : boxValid_) = true;
    return;
  }
  ZpBoundedGroup::updateBox(collision);
}

void ZpInline::extendBBox(ZpBox3f& box) {
  if (content_ != nullptr && boxCheckPending_) checkBox();
  ZpBoundedGroup::extendBBox(box);
}

void ZpInline::extendColBox(ZpBox3f& box) {
  if (content_ != nullptr && boxCheckPending_) checkBox();
  ZpBoundedGroup::extendColBox(box);
}

// With a given box and content in place, both boxes stay valid whatever changes inside.
void ZpInline::invalidateBoxes() {
  if (fixedBox_ && content_ != nullptr) return;
  boxValid_ = false;
  colBoxValid_ = false;
}

void ZpInline::activateTraverse(uint32_t on) {
  WalkGuard guard(this, kActivateWalk);
  if (!guard) return;
  if (!countActivation(on)) return;
  // Content still waiting for its box check is activated by the check.
  if (content_ != nullptr && !boxCheckPending_) content_->activateTraverse(on != 0 ? 1 : 0);
}
