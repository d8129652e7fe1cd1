#pragma once

#include <span>
#include <string>
#include <vector>

#include "MFNode.h"
#include "SFNode.h"
#include "ZpNativeProc.h"
#include "ZpNodeClass.h"
#include "ZpTypeManager.h"
#include "ZpVProto.h"

namespace nodetest {

// Installs a fresh type manager as the process's for the life of the scope.
class TypeManagerScope {
public:
  TypeManagerScope();
  ~TypeManagerScope();
  ZpTypeManager& manager() { return manager_; }

private:
  ZpTypeManager manager_;
  ZpTypeManager* previous_;
};

// A native proc that calls a node class's factory.
class FactoryProc : public ZpNativeProc {
public:
  using Factory = ZpNode* (*)(ZpNodeData*, ZpVProto*, ZpSceneManager*);
  explicit FactoryProc(Factory factory) : factory_(factory) {}
  ZpNode* createNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) override;

private:
  Factory factory_;
};

struct Decl {
  char const* name;
  ZpField::Type type;
  ZpField::Class cls;
};

// What the parser makes of an EXTERNPROTO naming a native class: the interface in
// the given order, nodes made by factory. Answered with one reference (the caller's).
ZpVProto* makeProto(char const* name, std::vector<Decl> const& interface, FactoryProc::Factory factory);
// The interface of a native class in its own order.
ZpVProto* makeProtoOf(char const* name, std::span<ZpClassField const> fields, FactoryProc::Factory factory);

// Parser stand-ins: a placeholder for proto; a field value given as VRML text; a
// child stored in a node field (appended to an MFNode), each marked specified.
ZpNode* placeholder(ZpVProto* proto);
void give(ZpNode* node, char const* field, char const* text);
void addChild(ZpNode* parent, char const* field, ZpNode* child);

// The VRML text a node writes at indent 0, step 4.
std::string written(ZpNode const* node);

// Counts the live test nodes, so tests can see that everything was released.
struct LiveCount {
  LiveCount() { ++live; }
  ~LiveCount() { --live; }
  LiveCount(LiveCount const&) = delete;
  LiveCount& operator=(LiveCount const&) = delete;
  static int live;
};

// Test node classes with the standard Group and Transform interfaces; Transform
// derives from Group, so its class order differs from its interface's.
class Group : public ZpNodeClass<Group, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e570001, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 7, 1};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"addChildren", ZpField::MFNode, ZpField::EventIn},
      {"removeChildren", ZpField::MFNode, ZpField::EventIn},
      {"children", ZpField::MFNode, ZpField::ExposedField},
      {"bboxCenter", ZpField::SFVec3f, ZpField::Field, "0 0 0"},
      {"bboxSize", ZpField::SFVec3f, ZpField::Field, "-1 -1 -1"},
  };
  using ZpNodeClass::ZpNodeClass;

  MFNode& children() { return get<"children">(); }
  SField<ZptVec3f>& bboxSize() { return get<"bboxSize">(); }
  unsigned short childrenID() const { return getID<"children">(); }

  std::vector<std::string>* initialized = nullptr;
  void initialize(ZpSceneManager*) override;

private:
  LiveCount count_;
};

class Transform : public ZpNodeClass<Transform, Group> {
public:
  static constexpr ZptGUID typeGUID{0x7e570001, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 7, 2};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"center", ZpField::SFVec3f, ZpField::ExposedField, "0 0 0"},
      {"rotation", ZpField::SFRotation, ZpField::ExposedField, "0 0 1 0"},
      {"scale", ZpField::SFVec3f, ZpField::ExposedField, "1 1 1"},
      {"scaleOrientation", ZpField::SFRotation, ZpField::ExposedField, "0 0 1 0"},
      {"translation", ZpField::SFVec3f, ZpField::ExposedField, "0 0 0"},
  };
  using ZpNodeClass::ZpNodeClass;

  SField<ZptVec3f>& translation() { return get<"translation">(); }
  SField<ZptVec3f>& scale() { return get<"scale">(); }
  unsigned short translationID() const { return getID<"translation">(); }
};

// A leaf with no fields of its own.
class Leaf : public ZpNodeClass<Leaf, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e570001, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 7, 3};
  using ZpNodeClass::ZpNodeClass;

  std::vector<std::string>* initialized = nullptr;
  void initialize(ZpSceneManager*) override;

private:
  LiveCount count_;
};

// The standard interfaces, in declaration order, for the prototypes a world declares.
std::vector<Decl> groupInterface();
std::vector<Decl> transformInterface();

}  // namespace nodetest
