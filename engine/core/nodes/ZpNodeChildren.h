#pragma once

#include "MFNode.h"
#include "SFNode.h"
#include "ZpNodeData.h"

// Calls visit(child) for every node in field when it is an SFNode or MFNode field. A list
// is read again after each call, since a visit may change it.
template <typename Visit>
void forEachNodeIn(ZpField* field, Visit&& visit) {
  if (field == nullptr) return;
  if (field->getType() == ZpField::SFNode) {
    if (ZpNode* child = static_cast<SFNode*>(field)->getLocalValue()) visit(child);
  } else if (field->getType() == ZpField::MFNode) {
    auto* list = static_cast<MFNode*>(field);
    for (int j = 0; j < list->getNum(); ++j)
      if (ZpNode* child = list->get1LocalValue(j)) visit(child);
  }
}

// Calls visit(child) for every node in the SFNode and MFNode fields of holder (a node's
// data, or a prototype's defaults), in field order.
template <typename Holder, typename Visit>
void forEachChildNode(Holder* holder, Visit&& visit) {
  if (holder == nullptr) return;
  for (int i = 0; i < holder->getNumFields(); ++i)
    forEachNodeIn(holder->getField(static_cast<unsigned short>(i)), visit);
}
