/*
 * Builds prototypes and node trees by hand, without a parser, and reads them back as text. A
 * prototype from makeProto or makeProtoOf goes to placeholder, whose node then gets its fields by
 * name through give and addChild; written shows the result. TypeManagerScope swaps the
 * process-wide type manager around such work.
 */
#include "NodeTestSupport.h"

#include <cstdlib>

#include "ZpNodeData.h"
#include "ZpUnbuiltNode.h"
#include "ZpValueText.h"

namespace nodetest {

int LiveCount::live = 0;

// The exchange installs the new manager and fetches the old one in a single step. manager_ is
// declared before previous_, so it is already constructed when its address is published.
TypeManagerScope::TypeManagerScope() : previous_(ZpTypeManager::theTypeManager.exchange(&manager_)) {}

// The old manager goes back before manager_ is destroyed, so the global pointer does not outlive
// it. Nested scopes must end in reverse order.
TypeManagerScope::~TypeManagerScope() { ZpTypeManager::theTypeManager.store(previous_); }

ZpNode* FactoryProc::createNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return factory_(data, proto, sceneManager);
}

ZpVProto* makeProto(char const* name, std::vector<Decl> const& interface, FactoryProc::Factory factory) {
  auto* proto = new ZpVProto(VbName(name), 1);
  proto->ref();
  for (Decl const& d : interface) proto->addField(VbString(d.name), d.type, d.cls);
  if (factory != nullptr) proto->setNativeProc(new FactoryProc(factory));
  return proto;
}

// Takes the same steps as makeProto, but reads name, type and class from the entries of a class's
// field list; nothing else in an entry is passed on.
ZpVProto* makeProtoOf(char const* name, std::span<ZpClassField const> fields, FactoryProc::Factory factory) {
  auto* proto = new ZpVProto(VbName(name), 1);
  proto->ref();
  for (ZpClassField const& f : fields) proto->addField(VbString(f.name), f.type, f.cls);
  if (factory != nullptr) proto->setNativeProc(new FactoryProc(factory));
  return proto;
}

ZpNode* placeholder(ZpVProto* proto) { return createUnbuiltNodeData(proto, nullptr)->getNode(); }

void give(ZpNode* node, char const* field, char const* text) {
  ZpNodeData* data = node->getNodeData();
  // The name must belong to the node, because the index is used just as it is found.
  unsigned short const index = data->getFieldIndex(VbString(field), 0, 0);
  ZpValueText::assign(*data->getField(index), text);
  data->setSpecified(index, 0);
}

void addChild(ZpNode* parent, char const* field, ZpNode* child) {
  ZpNodeData* data = parent->getNodeData();
  unsigned short const index = data->getFieldIndex(VbString(field), 0, 0);
  ZpField* target = data->getField(index);
  // Any type other than SFNode is cast to MFNode, so the field must be one of the two.
  if (target->getType() == ZpField::SFNode) {
    static_cast<SFNode*>(target)->setLocalValue(child, parent);
  } else {
    auto* list = static_cast<MFNode*>(target);
    // Storing at getNum() appends: with two children in the list, the new one goes to index 2.
    list->set1LocalValue(list->getNum(), child, parent);
  }
  data->setSpecified(index, 0);
}

std::string written(ZpNode const* node) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* file = open_memstream(&buffer, &size);
  node->write(file, 0, 4);
  std::fclose(file);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// A test that points several nodes at one vector can read from it the order in which they were
// initialized.
void Group::initialize(ZpSceneManager*) {
  if (initialized != nullptr) initialized->push_back("Group");
}

void Leaf::initialize(ZpSceneManager*) {
  if (initialized != nullptr) initialized->push_back("Leaf");
}

std::vector<Decl> groupInterface() {
  return {
      {"addChildren", ZpField::MFNode, ZpField::EventIn},
      {"removeChildren", ZpField::MFNode, ZpField::EventIn},
      {"children", ZpField::MFNode, ZpField::ExposedField},
      {"bboxCenter", ZpField::SFVec3f, ZpField::Field},
      {"bboxSize", ZpField::SFVec3f, ZpField::Field},
  };
}

// Lists the fields Transform gets from Group among its own, whereas its fieldTable holds just the
// five it adds.
std::vector<Decl> transformInterface() {
  return {
      {"addChildren", ZpField::MFNode, ZpField::EventIn},
      {"removeChildren", ZpField::MFNode, ZpField::EventIn},
      {"center", ZpField::SFVec3f, ZpField::ExposedField},
      {"children", ZpField::MFNode, ZpField::ExposedField},
      {"rotation", ZpField::SFRotation, ZpField::ExposedField},
      {"scale", ZpField::SFVec3f, ZpField::ExposedField},
      {"scaleOrientation", ZpField::SFRotation, ZpField::ExposedField},
      {"translation", ZpField::SFVec3f, ZpField::ExposedField},
      {"bboxCenter", ZpField::SFVec3f, ZpField::Field},
      {"bboxSize", ZpField::SFVec3f, ZpField::Field},
  };
}

}  // namespace nodetest
