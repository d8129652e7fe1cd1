#include "pxlNameDict.h"

#include <cstring>
#include <new>

namespace {

constexpr int kPrimes[] = {131, 257, 521, 1021, 2039, 4093, 8191, 16381, 32771, 65537, 131041};
constexpr double kLoadFactor = 0.5;

int primeAtLeast(int64_t n) {
  for (int p : kPrimes)
    if (p >= n) return p;
  return kPrimes[sizeof kPrimes / sizeof kPrimes[0] - 1];
}

bool equalNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
    if (!x) return true;
  }
}

}  // namespace

pxlNameDict::pxlNameDict(int caseSensitive, int minimumSlots)
    : slots_(nullptr), size_(primeAtLeast(minimumSlots)), count_(0), caseSensitive_(caseSensitive) {
  slots_ = new pxlNameKey*[size_]();
}

pxlNameDict::~pxlNameDict() { delete[] slots_; }

bool pxlNameDict::namesEqual(const char* a, const char* b) const {
  if (!a || !b) return a == b;
  return caseSensitive_ ? std::strcmp(a, b) == 0 : equalNoCase(a, b);
}

pxlNameKey* pxlNameDict::find(const char* name) const {
  if (!name) return nullptr;
  const uint32_t h = pxlNameKey::hash(name);
  int slot = home(h);
  // The table always keeps a free slot, so the walk ends; the bound is a guard.
  for (int n = 0; n < size_ && slots_[slot]; ++n, slot = step(slot)) {
    pxlNameKey* k = slots_[slot];
    if (k->getHash() == h && namesEqual(k->getName(), name)) return k;
  }
  return nullptr;
}

bool pxlNameDict::place(pxlNameKey* key) {
  int slot = home(key->getHash());
  for (int n = 0; n < size_; ++n, slot = step(slot)) {
    if (slots_[slot] == key) return true;
    if (!slots_[slot]) {
      slots_[slot] = key;
      ++count_;
      return true;
    }
  }
  return false;
}

void pxlNameDict::grow() {
  const int newSize = primeAtLeast(int64_t(count_) * 2 * 2);  // 2 * count / load factor
  if (newSize <= size_) return;
  pxlNameKey** fresh = new (std::nothrow) pxlNameKey*[newSize]();
  if (!fresh) return;  // keep probing the old table; the insert may still fit
  pxlNameKey** old = slots_;
  const int oldSize = size_;
  slots_ = fresh;
  size_ = newSize;
  count_ = 0;
  for (int i = 0; i < oldSize; ++i)
    if (old[i]) place(old[i]);
  delete[] old;
}

int pxlNameDict::insert(pxlNameKey* key) {
  if (!key) return 0;
  if (count_ >= size_ * kLoadFactor) grow();
  if (count_ + 1 == size_) return 0;  // one slot must stay empty to end every probe walk
  return place(key) ? 1 : 0;
}

int pxlNameDict::remove(pxlNameKey* key) {
  if (!key) return 0;
  int slot = home(key->getHash());
  int n = 0;
  for (; n < size_ && slots_[slot] && slots_[slot] != key; ++n) slot = step(slot);
  if (n == size_ || slots_[slot] != key) return 0;
  slots_[slot] = nullptr;
  --count_;
  // Keys further along this probe path may have passed the emptied slot on their
  // way in; putting each back in turn keeps them reachable from their home slots.
  for (int next = step(slot), m = 0; m < size_ && slots_[next]; ++m, next = step(next)) {
    pxlNameKey* moved = slots_[next];
    slots_[next] = nullptr;
    --count_;
    place(moved);
  }
  return 1;
}
