// Field creation by type code: the one place that knows every field class.
#include <array>
#include <atomic>
#include <memory>

#include "MFColor.h"
#include "MFFloat.h"
#include "MFInt32.h"
#include "MFNode.h"
#include "MFRotation.h"
#include "MFString.h"
#include "MFTime.h"
#include "MFVec2f.h"
#include "MFVec3f.h"
#include "SFNode.h"
#include "SField.h"
#include "ZpField.h"

namespace {

struct TypeEntry {
  char const* name;
  ZpField* (*make)();  // null: no field class exists for the type
};

template <typename F>
ZpField* makeField() {
  return new F;
}

constexpr std::array<TypeEntry, ZpField::typeCount> typeTable{{
    {"SFBool", makeField<SField<bool>>},
    {"SFColor", makeField<SField<VbColor>>},
    {"SFFloat", makeField<SField<float>>},
    {"SFImage", makeField<SField<VbImage>>},
    {"SFInt32", makeField<SField<int32_t>>},
    {"SFNode", makeField<SFNode>},
    {"SFRotation", makeField<SField<ZptRotation>>},
    {"SFString", makeField<SField<VbString>>},
    {"SFTime", makeField<SField<VbTime>>},
    {"SFVec2f", makeField<SField<ZptVec2f>>},
    {"SFVec3f", makeField<SField<ZptVec3f>>},
    {"MFBool", nullptr},
    {"MFColor", makeField<MFColor>},
    {"MFFloat", makeField<MFFloat>},
    {"MFImage", nullptr},
    {"MFInt32", makeField<MFInt32>},
    {"MFNode", makeField<MFNode>},
    {"MFRotation", makeField<MFRotation>},
    {"MFString", makeField<MFString>},
    {"MFTime", makeField<MFTime>},
    {"MFVec2f", makeField<MFVec2f>},
    {"MFVec3f", makeField<MFVec3f>},
}};

TypeEntry const* entryOf(ZpField::Type type) {
  auto const code = static_cast<int32_t>(type);
  if (code < 0 || code >= ZpField::typeCount) return nullptr;
  return &typeTable[static_cast<size_t>(code)];
}

// The parser's thread and the transaction thread may both ask first; both ask for every
// field of every node they make, so a made prototype is read without a lock.
std::array<std::atomic<ZpField*>, ZpField::typeCount> prototypes{};

}  // namespace

ZpField* ZpField::create(Type type) {
  TypeEntry const* entry = entryOf(type);
  return entry != nullptr && entry->make != nullptr ? entry->make() : nullptr;
}

char const* ZpField::getTypeString(Type type) {
  TypeEntry const* entry = entryOf(type);
  return entry != nullptr ? entry->name : "";
}

ZpField const* getFieldPrototype(ZpField::Type type) {
  TypeEntry const* entry = entryOf(type);
  if (entry == nullptr || entry->make == nullptr) return nullptr;
  auto& slot = prototypes[static_cast<size_t>(type)];
  if (ZpField* const made = slot.load(std::memory_order_acquire)) return made;
  // The thread that loses the race drops its own and takes the winner's.
  std::unique_ptr<ZpField> fresh(entry->make());
  ZpField* made = nullptr;
  if (slot.compare_exchange_strong(made, fresh.get(), std::memory_order_acq_rel)) return fresh.release();
  return made;
}

void destroyFieldPrototypes() {
  for (auto& slot : prototypes) delete slot.exchange(nullptr, std::memory_order_acq_rel);
}
