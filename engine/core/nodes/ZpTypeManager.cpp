/*
 * Keeps a growing table of node types, each entry holding its index, its parent's index and a GUID
 * pointer, next to a dictionary from GUID pointer to index. Creating a type takes the next index,
 * makes room, writes the entry and then enters the GUID. A subtype test starts at the type's index
 * and follows parent indexes until a GUID matches by value. One mutex covers table, count and
 * dictionary; createLocked expects its caller to hold it.
 */
#include "ZpTypeManager.h"

#include "ZptGUID.h"

std::atomic<ZpTypeManager*> ZpTypeManager::theTypeManager{nullptr};

ZpTypeManager::ZpTypeManager() {
  // The table exists from the start, so that its capacity always tells its size.
  grow(initialCapacity);
  table_[0] = ZpType::badType();
  table_[1] = ZpType();
}

ZpTypeManager::~ZpTypeManager() {
  ZpTypeManager* self = this;
  // Clears the pointer only while it still names this object, so a manager installed since stays
  // in place.
  theTypeManager.compare_exchange_strong(self, nullptr);
}

ZpType ZpTypeManager::createType(ZpType const& parent, ZptGUID const* guid) {
  std::lock_guard<std::mutex> lock(mutex_);
  return createLocked(parent, guid);
}

std::optional<ZpType> ZpTypeManager::lookup(ZptGUID const* guid) const {
  std::lock_guard<std::mutex> lock(mutex_);
  void* value = nullptr;
  if (!byGUID_.find(guid, value)) return std::nullopt;
  return table_[reinterpret_cast<uintptr_t>(value)];
}

ZpType ZpTypeManager::findOrCreate(ZpType const& parent, ZptGUID const* guid) {
  std::lock_guard<std::mutex> lock(mutex_);
  void* value = nullptr;
  if (byGUID_.find(guid, value)) {
    ZpType const& known = table_[reinterpret_cast<uintptr_t>(value)];
    if (known.isInitialized()) return known;
  }
  return createLocked(parent, guid);
}

uint32_t ZpTypeManager::isA(ZpType const& type, ZptGUID const* guid) const {
  if (guid == nullptr) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  uint32_t index = type.getIndex();
  // Parents are registered before their children, so every step goes down; the
  // bound only guards against a type value that did not come from this table.
  for (uint32_t steps = 0; steps < count_; ++steps) {
    if (index == ZpType::badIndex || index == ZpType::uninitializedIndex || index >= count_) return 0;
    ZpType const& entry = table_[index];
    if (entry.getGUID() != nullptr && *entry.getGUID() == *guid) return 1;
    if (entry.getParentIndex() < 0) return 0;
    index = static_cast<uint32_t>(entry.getParentIndex());
  }
  return 0;
}

uint32_t ZpTypeManager::getNumTypes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

uint32_t ZpTypeManager::getCapacity() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return capacity_;
}

ZpType ZpTypeManager::createLocked(ZpType const& parent, ZptGUID const* guid) {
  // Indexes 0 and 1 are taken by the constructor, so the first type gets 2. Index 82 is the first
  // to outgrow the initial table, which then doubles to 164.
  uint32_t const index = count_++;
  grow(index + 1);
  ZpType entry(index, static_cast<int32_t>(parent.getIndex()), guid);
  table_[index] = entry;
  if (guid != nullptr) byGUID_.enter(guid, reinterpret_cast<void*>(static_cast<uintptr_t>(index)));
  return entry;
}

void ZpTypeManager::grow(uint32_t needed) {
  if (table_ && capacity_ >= needed) return;
  // The first call takes exactly what is asked: doubling a capacity of zero would never end.
  uint32_t capacity = table_ ? capacity_ : needed;
  while (capacity < needed) capacity *= 2;
  // Default entries read as the uninitialised type (1, -1, null).
  auto table = std::make_unique<ZpType[]>(capacity);
  for (uint32_t i = 0; table_ && i < capacity_; ++i) table[i] = table_[i];
  table_ = std::move(table);
  capacity_ = capacity;
}
