#include "PickSceneSupport.h"

#include "VbDict.h"
#include "VbNameEntry.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpEventHandler.h"
#include "ZpPickManager.h"

namespace picktest {

void EventGroup::renderTraverse(ZpRenderer* renderer) {
  MFNode& kids = children();
  for (int i = 0; i < kids.getNum(); ++i) {
    if (ZpNode* child = kids.get1LocalValue(i)) child->renderTraverse(renderer);
  }
}

void EventGroup::pick(ZpPickManager* manager) {
  manager->pushGroupingNode(this, 0);
  MFNode& kids = children();
  for (int i = 0; i < kids.getNum(); ++i) {
    if (ZpNode* child = kids.get1LocalValue(i)) child->pick(manager);
  }
  manager->popGroupingNode(this);
}

void EventGroup::handleEvent(ZpEventHandler* handler) {
  handler->pushPath(this, 0);
  MFNode& kids = children();
  for (int i = 0; i < kids.getNum(); ++i) {
    if (ZpNode* child = kids.get1LocalValue(i)) child->handleEvent(handler);
  }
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
  if (dict == nullptr) return;
  proto_ = nodetest::makeProtoOf("Group", EventGroup::classFields(), &EventGroup::create);
  dict->find(VbNameEntry::insert("Group"), previous_);
  dict->enter(VbNameEntry::insert("Group"), proto_);
}

EventGroupRoots::~EventGroupRoots() {
  if (proto_ == nullptr) return;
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
