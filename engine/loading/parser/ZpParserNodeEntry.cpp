/*
 * Keeps what one open node needs while it is read: references, the selected field and values
 * waiting for a home. While pendingInterface is set, values live in that interface or in
 * interfaceValues, so collecting looks in both and marking does nothing.
 */
#include "ZpParserNodeEntry.h"

#include "ZpNode.h"
#include "ZpNodeChildren.h"
#include "ZpNodeData.h"
#include "ZpVProto.h"

ZpField* ZpParserNodeEntry::interfaceValue(unsigned short index) const {
  for (auto const& [i, value] : interfaceValues)
    if (i == index) return value.get();
  return nullptr;
}

void ZpParserNodeEntry::collectInterfaceNodes(std::vector<ZpNode*>& nodes) const {
  if (pendingInterface == nullptr) return;
  auto const add = [&nodes](ZpNode* node) { nodes.push_back(node); };
  forEachChildNode(pendingInterface, add);
  for (auto const& [i, value] : interfaceValues) forEachNodeIn(value.get(), add);
}

void ZpParserNodeEntry::markSpecified() const {
  if (pendingInterface != nullptr || node == nullptr) return;
  if (ZpNodeData* const data = node->getNodeData()) data->setSpecified(static_cast<unsigned short>(fieldIndex), 0);
}

void ZpParserNodeEntry::release() {
  // The interface is passed as the values' owner, so this comes before its reference is dropped
  // below.
  for (auto& [i, value] : interfaceValues) value->destroy(pendingInterface);
  interfaceValues.clear();
  givenNodeFields.clear();
  // The values of a Script never completed stay in its interface, which the node
  // holds: a value that uses the Script would keep both alive.
  if (pendingInterface != nullptr) {
    for (int i = 0; i < pendingInterface->getNumFields(); ++i) {
      ZpField* const declared = pendingInterface->getField(static_cast<unsigned short>(i));
      ZpField const* const fresh = declared != nullptr ? getFieldPrototype(declared->getType()) : nullptr;
      // Copying the type's prototype value over the field lets go of the nodes it held, which
      // opens such a loop.
      if (fresh != nullptr) declared->copyValue(fresh, pendingInterface);
    }
  }
  if (node != nullptr) node->unref();
  if (pendingInterface != nullptr) pendingInterface->unref();
  node = nullptr;
  field = nullptr;
  fieldIndex = -1;
  valueCount = 0;
  pendingInterface = nullptr;
  collector = false;
}
