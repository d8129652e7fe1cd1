#pragma once

#include <cstdint>

class ZptGUID;
class ZpTypeManager;

// A node type as the type manager numbers it: its place in the manager's table, the
// place of its parent type and the class's constant GUID. Index 0 is the bad type,
// 1 the type that was never initialised; real types count from 2.
class ZpType {
public:
  using Type = uint32_t;

  static constexpr Type badIndex = 0;
  static constexpr Type uninitializedIndex = 1;

  ZpType() = default;
  explicit ZpType(Type index) : index_(index) {}

  static ZpType badType() { return ZpType(badIndex); }

  bool isBad() const { return index_ == badIndex; }
  bool isInitialized() const { return index_ != uninitializedIndex; }

  // Types are the same when their indexes are; the other members follow the index.
  bool operator==(ZpType const& other) const { return index_ == other.index_; }
  bool operator!=(ZpType const& other) const { return index_ != other.index_; }

protected:
  friend class ZpTypeManager;

  ZpType(Type index, int32_t parent, ZptGUID const* guid) : index_(index), parent_(parent), guid_(guid) {}

  ZptGUID const* getGUID() const { return guid_; }
  Type getIndex() const { return index_; }
  int32_t getParentIndex() const { return parent_; }

private:
  Type index_ = uninitializedIndex;
  int32_t parent_ = -1;
  ZptGUID const* guid_ = nullptr;
};
