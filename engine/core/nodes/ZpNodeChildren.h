#pragma once

#include "MFNode.h"
#include "SFNode.h"
#include "ZpNodeData.h"

// Calls visit(child) for every node in the SFNode and MFNode fields of holder (a node's
// data, or a prototype's defaults), in field order. The lists are read again after each
// call, since a visit may change them.
template <typename Holder, typename Visit>
void forEachChildNode(Holder* holder, Visit&& visit) {
  if (holder == nullptr) return;
  for (int i = 0; i < holder->getNumFields(); ++i) {
    ZpField* field = holder->getField(static_cast<unsigned short>(i));
    if (field == nullptr) continue;
    if (field->getType() == ZpField::SFNode) {
      if (ZpNode* child = static_cast<SFNode*>(field)->getLocalValue()) visit(child);
    } else if (field->getType() == ZpField::MFNode) {
      auto* list = static_cast<MFNode*>(field);
      for (int j = 0; j < list->getNum(); ++j)
        if (ZpNode* child = list->get1LocalValue(j)) visit(child);
    }
  }
}
