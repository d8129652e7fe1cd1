/*
 * Turns pointer events over a group's geometry into status text and a load request. handleEvent
 * works out the new state, lets the children hear the event, and then consumes it, updates the
 * description and, on a release over the geometry, calls load. What lasts between events is
 * active_ (pressed) and over_.
 */
#include "ZpAnchor.h"

#include "MFString.h"
#include "SField.h"
#include "ZpEventHandler.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpSceneManager.h"

namespace {

ZpNodeFactoryRegistration const registerAnchor{"createZpAnchor", &ZpAnchor::create};

}  // namespace

ZpAnchor::ZpAnchor(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {
  // Built while its file is the current base: its url resolves against that file for good.
  if (sceneManager != nullptr) baseURLIndex_ = sceneManager->getBaseURLIndex();
}

uint32_t ZpAnchor::hasActivePointerSensorChild() const {
  return active_ ? 1 : ZpChildrenNode::hasActivePointerSensorChild();
}

void ZpAnchor::showDescription(bool over) {
  ZpSceneManager* const manager = getSceneMgr();
  if (manager == nullptr) return;
  if (!over) {
    manager->setDescription(VbString(""));
    return;
  }
  VbString const text = get<"description">().getValue(getNodeData(), static_cast<short>(getID<"description">()));
  manager->setDescription(text);
}

void ZpAnchor::load() {
  ZpSceneManager* const manager = getSceneMgr();
  if (manager == nullptr) return;
  int32_t urlCount = 0;
  VbString const* urls = get<"url">().getValues(getNodeData(), static_cast<short>(getID<"url">()), 0, &urlCount);
  int32_t parameterCount = 0;
  VbString const* parameters =
      get<"parameter">().getValues(getNodeData(), static_cast<short>(getID<"parameter">()), 0, &parameterCount);
  // A negative count would become a huge unsigned one in the casts below, -1 turning into
  // 4294967295. With a count of 0 loadURL is still called.
  if (urls == nullptr || urlCount < 0) urlCount = 0;
  if (parameters == nullptr || parameterCount < 0) parameterCount = 0;
  manager->loadURL(urls, static_cast<uint32_t>(urlCount), parameters, static_cast<uint32_t>(parameterCount),
                   baseURLIndex_);
}

void ZpAnchor::handleEvent(ZpEventHandler* handler) {
  if (handler->isConsumed()) return;
  WalkGuard guard(this, kEventWalk);
  if (!guard) return;
  bool const wasOver = over_;
  bool active = active_;
  bool consume = false;
  int32_t const kind = handler->getKind();
  handler->pushPath(this, 0);
  // A release ends the press wherever it happens, but over_ decides whether it loads: press on the
  // geometry, drag off it and release there, and over_ is false, so nothing loads.
  if (active_ && kind == ZpEventHandler::kButtonUp) {
    active = false;
    consume = true;
    over_ = handler->isInWindow() && handler->isLowestSensorHit(1) != 0;
  } else if (handler->isLowestSensorHit(1) != 0) {
    over_ = handler->isInWindow();
    if (kind == ZpEventHandler::kButtonDown) {
      active = true;
      consume = true;
    } else if (kind == ZpEventHandler::kMove) {
      consume = true;
    }
  } else {
    // While pressed the Anchor keeps the pointer even where it misses.
    consume = active_;
    over_ = false;
  }
  // Sensors among the children hear the same event.
  int32_t count = 0;
  ZpNode* const* children = getChildren(count);
  dispatchEventToChildren(handler, children, 0, count - 1);
  handler->popPath(this);

  // Consumed only after the children were served, since ZpChildrenNode::handleEvent returns at
  // once on a consumed event.
  if (consume) {
    handler->setConsumed();
    handler->setOverSensor();
  }
  if (over_ != wasOver) showDescription(over_);
  if (active != active_) {
    active_ = active;
    if (!active_ && over_) load();
    if (ZpLog::theLog.load() != nullptr)
      ZpLog::postTrace("Anchor %p isActive %s", static_cast<void*>(this), active_ ? "TRUE" : "FALSE");
  }
  // Set last, because dispatchEventToChildren may clear the flag. A parent group reads it to
  // decide where the next event goes.
  if (over_ || active) handler->setGrabbingPass(true);
}
