/*
 * Hands the root nodes of a finished load to a multi-node field. run takes the nodes from the
 * load, deliver initialises them and writes them between the target's about-to-change and changed
 * notices, and the object then deletes itself. The target is referenced from constructor to
 * destructor.
 */
#include "ZpCreateVrmlCompletion.h"

#include <vector>

#include "MFNode.h"
#include "ZpFetchVrml.h"
#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"

ZpCreateVrmlCompletion::ZpCreateVrmlCompletion(ZpSceneManager* sceneManager, ZpNode* node, unsigned short fieldIndex)
    : sceneManager_(sceneManager), node_(node), fieldIndex_(fieldIndex) {
  node_->ref();
}

ZpCreateVrmlCompletion::~ZpCreateVrmlCompletion() {
  abortScheduled();
  // A load still running leaves its download; one that finished gave its nodes already.
  delete load_;
  load_ = nullptr;
  sceneManager_->forgetCompletion(this);
  nodes_.truncate(0);
  node_->unref();
}

void ZpCreateVrmlCompletion::setNodes(ZpNode* const* nodes, int32_t count) {
  nodes_.truncate(0);
  // Null entries are dropped, so getNodeCount can be lower than count; a null array leaves the
  // list empty.
  for (int32_t i = 0; nodes != nullptr && i < count; ++i) {
    if (nodes[i] != nullptr) nodes_.add(nodes[i]);
  }
}

uint32_t ZpCreateVrmlCompletion::deliver() {
  std::vector<ZpNode*> kids;
  for (int32_t i = 0; i < nodes_.getLength(); ++i) kids.push_back(static_cast<ZpNode*>(nodes_[i]));
  ZpLog::postTrace("\nCreateVrmlFromURL: Number of kids = %d\n", static_cast<int>(kids.size()));
  for (ZpNode* kid : kids) kid->initializeTraverse(sceneManager_);

  ZpNodeData* const data = node_->getNodeData();
  ZpField* const field = data != nullptr ? data->getField(static_cast<int>(fieldIndex_)) : nullptr;
  // The node may have lost its fields while the load ran (a placeholder built since).
  if (field == nullptr || field->getType() != ZpField::MFNode) {
    // Leaves before eventInAboutToChange, so that notice is never sent without its eventInChanged.
    ZpLog::postWarn(0x80000582u, "Invalid eventIn argument in createVrmlFromURL");
    return ZP_FAILURE;
  }
  auto const index = static_cast<short>(fieldIndex_);
  node_->eventInAboutToChange(index);
  static_cast<MFNode*>(field)->setAllValues(data, index, static_cast<int>(kids.size()), kids.data());
  node_->eventInChanged(index);
  sceneManager_->requestRedraw(0);
  return ZP_SUCCESS;
}

void ZpCreateVrmlCompletion::setLoad(ZpFetchVrml* load) {
  if (load_ != load) delete load_;
  load_ = load;
}

uint32_t ZpCreateVrmlCompletion::run(void* data) {
  // data must be the load set by setLoad; otherwise the nodes stored by setNodes are sent.
  if (data != nullptr && data == load_) {
    unsigned long count = 0;
    ZpNode* const* const nodes = load_->getRootNodes(count);
    setNodes(nodes, static_cast<int32_t>(count));
  }
  uint32_t const result = deliver();
  // The destructor deletes load_ too, so result is taken first and no member may be used after
  // this.
  delete this;
  return result;
}
