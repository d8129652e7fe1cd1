/*
 * Keeps a node's values in one back-end array, which fill makes on first need and refills later. A
 * field change only clears valid, so the cost of refilling falls on the next request; release
 * gives the array up altogether.
 */
#include "ZpPropertyArray.h"

#include "KelFactory.h"
#include "ZpNode.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZpSceneRedraw.h"

KelArray* ZpPropertyArray::make(ZpSceneManager* sceneManager, bool* refused) {
  if (refused != nullptr) *refused = false;
  if (array_ != nullptr) return array_;
  ZpRenderer* renderer = sceneManager != nullptr ? sceneManager->getRenderer() : nullptr;
  KelFactory* factory = renderer != nullptr ? renderer->getFactory() : nullptr;
  if (factory == nullptr) return nullptr;
  KelObject* object = factory->create(static_cast<int>(type_));
  if (object == nullptr || object->getTypeId() != static_cast<int32_t>(type_)) {
    // An object of another kind for this id is no usable array.
    if (object != nullptr) object->release();
    if (refused != nullptr) *refused = true;
    return nullptr;
  }
  array_ = static_cast<KelArray*>(object);
  return array_;
}

KelArray* ZpPropertyArray::fill(ZpSceneManager* sceneManager, float const* values, int32_t count) {
  bool refused = false;
  KelArray* array = make(sceneManager, &refused);
  // Without a renderer, valid stays false and the next request tries again. After a refusal it
  // becomes true over a null array, so the back-end is not asked again on each request.
  if (array == nullptr && !refused) return nullptr;
  valid = true;
  if (array != nullptr) array->setData(values, count);
  return array;
}

bool ZpPropertyArray::release() {
  valid = false;
  if (array_ == nullptr) return false;
  // The member is cleared before the release call, so it never points at an object already let go.
  KelArray* const old = array_;
  array_ = nullptr;
  old->release();
  return true;
}

void ZpPropertyArray::fieldChanged(ZpNode& node, uint32_t bit) {
  valid = false;
  node.nodeChanged(bit, &node);
  zpRequestRedraw(&node);
}

void ZpPropertyArray::drop(ZpNode& node, uint32_t bit) {
  if (release() && bit != 0) node.nodeChanged(bit, &node);
}
