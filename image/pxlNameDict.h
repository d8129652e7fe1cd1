#pragma once

#include "pxlNameKey.h"

// Open-addressing hash table of key pointers (not owned). Slot counts are primes
// from a fixed list; probing steps 127 slots at a time. Iteration is in slot order,
// which is what every first-match lookup of the format database follows.
class pxlNameDict {
 public:
  explicit pxlNameDict(int caseSensitive, int minimumSlots = 131);
  ~pxlNameDict();
  pxlNameDict(const pxlNameDict&) = delete;
  pxlNameDict& operator=(const pxlNameDict&) = delete;

  // First key on the name's probe path whose name matches; null when none.
  pxlNameKey* find(const char* name) const;

  // Grows first when half full. 1 on success (also when the key is already in);
  // 0 when the table could not take another key.
  int insert(pxlNameKey* key);

  // Takes the key (found by pointer) out and closes the gap on its probe path.
  // 1 on success, 0 when the key is not in the table.
  int remove(pxlNameKey* key);

  int getSlotCount() const { return size_; }
  int getCount() const { return count_; }
  // The key in slot i, or null.
  pxlNameKey* getSlot(int i) const { return i >= 0 && i < size_ ? slots_[i] : nullptr; }

 private:
  int home(uint32_t hash) const { return int(hash % uint32_t(size_)); }
  int step(int slot) const { return int((int64_t(slot) + 127) % size_); }
  bool namesEqual(const char* a, const char* b) const;
  void grow();
  // Puts the key on its probe path without growing; false when no slot is free.
  bool place(pxlNameKey* key);

  pxlNameKey** slots_;
  int size_;
  int count_;
  int caseSensitive_;
};
