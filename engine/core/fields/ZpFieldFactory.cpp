// Field creation by type code: the one place that knows every field class.
#include <array>
#include <memory>
#include <mutex>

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

// The parser's thread and the transaction thread may both ask first.
std::mutex prototypeMutex;
std::array<std::unique_ptr<ZpField>, ZpField::typeCount> prototypes;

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
  std::lock_guard<std::mutex> lock(prototypeMutex);
  auto& slot = prototypes[static_cast<size_t>(type)];
  if (!slot) slot.reset(entry->make());
  return slot.get();
}

void destroyFieldPrototypes() {
  std::lock_guard<std::mutex> lock(prototypeMutex);
  for (auto& slot : prototypes) slot.reset();
}
