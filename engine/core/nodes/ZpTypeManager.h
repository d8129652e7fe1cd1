#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "VbDict.h"
#include "ZpType.h"

class ZptGUID;

// The process-wide registry of node types. Each node class registers once, on first
// use, under its parent; type tests walk the parent chain and compare GUIDs by value.
// Scenes build on their own threads, so registration and lookups hold a lock.
class ZpTypeManager {
public:
  static constexpr uint32_t initialCapacity = 82;

  // The manager node code asks for type tests; the application object installs it.
  // Null until then (type tests then answer 0).
  static std::atomic<ZpTypeManager*> theTypeManager;

  ZpTypeManager();
  ~ZpTypeManager();
  ZpTypeManager(ZpTypeManager const&) = delete;
  ZpTypeManager& operator=(ZpTypeManager const&) = delete;

  // Registers guid as a new type below parent and answers it.
  ZpType createType(ZpType const& parent, ZptGUID const* guid);
  // The type registered for that GUID address, if any.
  std::optional<ZpType> lookup(ZptGUID const* guid) const;
  // The registered type of guid, registering it below parent when it is not known
  // yet; one step, so that two scenes registering the same class get one type.
  ZpType findOrCreate(ZpType const& parent, ZptGUID const* guid);
  // 1 when type, or one of its ancestors, has a GUID equal to guid.
  uint32_t isA(ZpType const& type, ZptGUID const* guid) const;

  uint32_t getNumTypes() const;
  uint32_t getCapacity() const;

private:
  ZpType createLocked(ZpType const& parent, ZptGUID const* guid);
  void grow(uint32_t needed);

  mutable std::mutex mutex_;
  uint32_t count_ = 2;
  uint32_t capacity_ = 0;
  std::unique_ptr<ZpType[]> table_;
  // GUID address to table index: indexes stay valid when the table moves.
  VbDict byGUID_{251};
};
