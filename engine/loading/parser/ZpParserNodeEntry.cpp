#include "ZpParserNodeEntry.h"

#include "ZpNode.h"
#include "ZpVProto.h"

ZpField* ZpParserNodeEntry::interfaceValue(unsigned short index) const {
  for (auto const& [i, value] : interfaceValues)
    if (i == index) return value.get();
  return nullptr;
}

void ZpParserNodeEntry::release() {
  for (auto& [i, value] : interfaceValues) value->destroy(pendingInterface);
  interfaceValues.clear();
  if (node != nullptr) node->unref();
  if (pendingInterface != nullptr) pendingInterface->unref();
  node = nullptr;
  field = nullptr;
  fieldIndex = -1;
  valueCount = 0;
  pendingInterface = nullptr;
  collector = false;
}
