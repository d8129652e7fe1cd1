/*
 * Keeps the holders of a shared node in one tagged word, which grows from empty to a single holder
 * and then to a heap block. The low bit tells the last two forms apart, so methods test it before
 * they read the word as a pointer. Entries keep their order of addition through removal and
 * replacement. The block belongs to this object, the holders in it do not.
 */
#include "ZpNodeAuditor.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "ZpSearchSteps.h"

// The holders of a shared node, in one block after their count.
struct ZpNodeAuditor::List {
  int32_t count;
  int32_t capacity;
  // The entry replaced last: searches for the next start there.
  int32_t cursor;
  int32_t unused;

  // The holders begin right behind the header of four int32_t. With 8-byte pointers, a capacity of
  // 4 takes 16 + 4 * 8 = 48 bytes.
  ZpNodeAuditor** items() const { return reinterpret_cast<ZpNodeAuditor**>(const_cast<List*>(this) + 1); }
  static size_t bytesFor(int32_t capacity) {
    static_assert(sizeof(List) % alignof(ZpNodeAuditor*) == 0, "the holders follow the header aligned");
    return sizeof(List) + static_cast<size_t>(capacity) * sizeof(ZpNodeAuditor*);
  }
};

uint32_t ZpNodeAuditor::findRoot(ZpNode*) { return 0; }

ZpNodeAuditor::~ZpNodeAuditor() {
  if (isAuditorList()) std::free(getAuditorList());
}

void ZpNodeAuditor::addAuditor(ZpNodeAuditor* holder) {
  if (holder == nullptr) return;
  if (holders_ == 0) {
    holders_ = reinterpret_cast<uintptr_t>(holder);
    return;
  }
  List* list = isAuditorList() ? getAuditorList() : nullptr;
  if (list == nullptr || list->count == list->capacity) {
    // Doubling: a node shared by many holders gathers them in linear time.
    int32_t const capacity = list == nullptr ? 4 : list->capacity * 2;
    // For a first list the pointer is null and realloc simply allocates. When it fails, the old
    // block and holders_ are untouched, so the throw leaves the holders as they were.
    auto* grown = static_cast<List*>(std::realloc(list, List::bytesFor(capacity)));
    if (grown == nullptr) throw std::bad_alloc();
    if (list == nullptr) {
      grown->count = 1;
      grown->cursor = 0;
      grown->items()[0] = reinterpret_cast<ZpNodeAuditor*>(holders_);
    }
    grown->capacity = capacity;
    list = grown;
    // The block may have moved, so the word is written anew. Its alignment leaves the low bit free
    // for the tag.
    holders_ = reinterpret_cast<uintptr_t>(list) | 1u;
  }
  list->items()[list->count++] = holder;
}

void ZpNodeAuditor::removeAuditor(ZpNodeAuditor* holder) {
  if (isAuditorList()) {
    List* list = getAuditorList();
    for (int32_t i = 0; i < list->count; ++i) {
      if (list->items()[i] != holder) continue;
      // Closes the gap without changing the order. Only the first match goes: a holder listed
      // twice keeps its later entry.
      std::memmove(list->items() + i, list->items() + i + 1, static_cast<size_t>(list->count - i - 1) * sizeof(holder));
      --list->count;
      ZpSearchSteps::count(static_cast<uint64_t>(i) + 1);
      break;
    }
    // A list shrunk to one holder stays a list; only an empty one goes.
    if (list->count == 0) {
      std::free(list);
      holders_ = 0;
    } else if (list->cursor >= list->count) {
      // Keeps the cursor on an existing entry after the last one went.
      list->cursor = list->count - 1;
    }
  } else if (holders_ == reinterpret_cast<uintptr_t>(holder)) {
    holders_ = 0;
  }
}

int ZpNodeAuditor::getNumAuditors() const {
  if (isAuditorList()) return getAuditorList()->count;
  return holders_ != 0 ? 1 : 0;
}

ZpNodeAuditor* ZpNodeAuditor::getAuditor(int i) const {
  if (isAuditorList()) {
    List const* list = getAuditorList();
    if (i < 0 || i >= list->count) return nullptr;
    return list->items()[i];
  }
  return i == 0 ? reinterpret_cast<ZpNodeAuditor*>(holders_) : nullptr;
}

void ZpNodeAuditor::setAuditor(int i, ZpNodeAuditor* holder) {
  if (holder == nullptr) return;
  if (isAuditorList()) {
    List* list = getAuditorList();
    if (i >= 0 && i < list->count) list->items()[i] = holder;
  } else if (i == 0 && holders_ != 0) {
    holders_ = reinterpret_cast<uintptr_t>(holder);
  }
}

bool ZpNodeAuditor::replaceAuditor(ZpNodeAuditor* holder, ZpNodeAuditor* replacement) {
  if (replacement == nullptr) return false;
  if (!isAuditorList()) {
    ZpSearchSteps::count(1);
    if (holders_ == 0 || holders_ != reinterpret_cast<uintptr_t>(holder)) return false;
    holders_ = reinterpret_cast<uintptr_t>(replacement);
    return true;
  }
  // Outward from the entry replaced last, both ways: a build replaces the entries of a
  // shared node one after the other, in the order they were added or in the reverse.
  List* list = getAuditorList();
  int32_t const count = list->count;
  int32_t const centre = list->cursor < count ? list->cursor : count - 1;
  ZpNodeAuditor** const items = list->items();
  uint64_t steps = 0;
  int32_t found = -1;
  // With 5 entries and centre 2 the order of looking is 2, 3, 1, 4, 0. The loop ends once both
  // sides have run out, and d > 0 keeps the centre from being looked at and counted twice.
  for (int32_t d = 0; found < 0 && (centre + d < count || centre - d >= 0); ++d) {
    int32_t const after = centre + d;
    int32_t const before = centre - d;
    if (after < count && (++steps, items[after] == holder)) found = after;
    else if (d > 0 && before >= 0 && (++steps, items[before] == holder)) found = before;
  }
  ZpSearchSteps::count(steps);
  if (found < 0) return false;
  items[found] = replacement;
  // The neighbours of this entry are then the second and third looked at in the next search.
  list->cursor = found;
  return true;
}

void ZpNodeAuditor::clearAuditors() {
  if (isAuditorList()) std::free(getAuditorList());
  holders_ = 0;
}
