/*
 * Inserts and removes list items by rewiring their neighbours; a head with null links is first
 * made empty.
 */
#include "pxlListItem.h"

void pxlListItem::unlink() {
  if (!isLinked()) return;
  next->previous = previous;
  previous->next = next;
  initLinks();
}

void pxlListItem::append(pxlListItem* item) {
  if (!next || !previous) makeEmptyHead();
  item->previous = previous;
  item->next = this;
  previous->next = item;
  previous = item;
}
