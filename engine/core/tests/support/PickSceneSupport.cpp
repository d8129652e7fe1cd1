/*
 * Passes drawing, picks and events on to a group's children, and swaps the application's "Group"
 * prototype for one that makes such groups. EventGroupRoots keeps the earlier dictionary entry
 * while it lives and puts it back, or removes the name, when it ends.
 */
#include "PickSceneSupport.h"

#include "VbDict.h"
#include "VbNameEntry.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpEventHandler.h"
#include "ZpPickManager.h"

namespace picktest {

template <class Visit>
void EventGroup::forEachChild(Visit visit) {
  MFNode& kids = children();
  // Empty slots are skipped, and the count is read anew on each pass.
  for (int i = 0; i < kids.getNum(); ++i) {
    if (ZpNode* child = kids.get1LocalValue(i)) visit(child);
  }
}

void EventGroup::renderTraverse(ZpRenderer* renderer) {
  forEachChild([renderer](ZpNode* child) { child->renderTraverse(renderer); });
}

void EventGroup::pick(ZpPickManager* manager) {
  manager->pushGroupingNode(this, 0);
  forEachChild([manager](ZpNode* child) { child->pick(manager); });
  manager->popGroupingNode(this);
}

void EventGroup::handleEvent(ZpEventHandler* handler) {
  handler->pushPath(this, 0);
  forEachChild([handler](ZpNode* child) { child->handleEvent(handler); });
  handler->popPath(this);
}

namespace {

VbDict* protoDict() {
  auto* globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
  return globals != nullptr ? globals->getProtoDict() : nullptr;
}

}  // namespace

EventGroupRoots::EventGroupRoots() {
  VbDict* dict = protoDict();
  // Without a dictionary proto_ stays null, which tells the destructor that there is nothing to
  // undo.
  if (dict == nullptr) return;
  proto_ = nodetest::makeProtoOf("Group", EventGroup::classFields(), &EventGroup::create);
  // The old entry must be read before enter puts the new one under the same name.
  dict->find(VbNameEntry::insert("Group"), previous_);
  dict->enter(VbNameEntry::insert("Group"), proto_);
}

EventGroupRoots::~EventGroupRoots() {
  if (proto_ == nullptr) return;
  // If the dictionary can no longer be reached, the entry is left alone but our reference is still
  // dropped.
  if (VbDict* dict = protoDict()) {
    if (previous_ != nullptr) {
      dict->enter(VbNameEntry::insert("Group"), previous_);
    } else {
      dict->remove(VbNameEntry::insert("Group"));
    }
  }
  proto_->unref();
}

}  // namespace picktest
