#pragma once

// Links of a circular doubly linked list. A list's head is a bare item whose links
// point to itself when the list is empty; elements derive from this class.
class pxlListItem {
 public:
  pxlListItem() : next(nullptr), previous(nullptr) {}
  pxlListItem(const pxlListItem&) = delete;
  pxlListItem& operator=(const pxlListItem&) = delete;

  pxlListItem* next;
  pxlListItem* previous;

  void initLinks() { next = previous = nullptr; }
  int isLinked() const { return next != nullptr && previous != nullptr; }
  // Joins the neighbours to each other and clears both links; nothing when unlinked.
  void unlink();

  // Head operations.
  void makeEmptyHead() { next = previous = this; }
  int isEmptyHead() const { return next == this || next == nullptr; }
  // Links item as the last element of the list this object heads.
  void append(pxlListItem* item);
};
