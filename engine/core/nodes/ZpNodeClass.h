#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

#include "ZpFieldDecl.h"
#include "ZpLog.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpNodeLayout.h"
#include "ZpTypeManager.h"
#include "ZpVProto.h"

// A field name as a template argument: get<"translation">().
template <size_t N>
struct ZpFieldName {
  char text[N]{};
  constexpr ZpFieldName(char const (&name)[N]) { std::copy_n(name, N, text); }
  constexpr std::string_view view() const { return std::string_view(text, N - 1); }
};

// The base of a native node class C deriving from node class P. It gives C:
// - its type, registered below P's (initNodeType, getTypeId), from C::typeGUID;
// - its field layout, computed from P's and C's own field table C::fieldTable
//   (an array of ZpFieldDecl; a class adding no fields declares none);
// - the factory create(data, proto, sceneManager), which binds the layout to the
//   prototype, refuses an interface that does not match it, and builds the node;
// - typed access to its fields by name, get<"name">(), and their indexes in the
//   node's prototype, getID<"name">().
//
//   class ZpBox : public ZpNodeClass<ZpBox, ZpNode> {
//   public:
//     static constexpr ZptGUID typeGUID{...};  // distinct per class, not null
//     static constexpr ZpFieldDecl fieldTable[] = {
//         {"size", ZpField::SFVec3f, ZpField::Field, "2 2 2"},
//     };
//     using ZpNodeClass::ZpNodeClass;
//   };
//
// Constructors run with the fields already in the class layout.
template <typename C, typename P>
class ZpNodeClass : public P {
public:
  using ParentClass = P;
  // Stands for C's table when C declares no fields of its own.
  static constexpr std::span<ZpFieldDecl const> fieldTable{};
  // Hides P's GUID, so that a class that forgot its own is caught at compile time.
  static constexpr ZptGUID typeGUID{};

  ZpNodeClass(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder)
      : P(data, proto, sceneManager, 0) {
    // The most derived class moves the fields once every class of the chain exists.
    if (doReorder != 0 && proto != nullptr) proto->reorder(data, sceneManager, 1);
  }

  static ZpType initNodeType(ZpTypeManager* manager) {
    static_assert(!C::typeGUID.isNull(), "every node class declares its own constexpr typeGUID");
    return ZpNode::initType(manager, &C::typeGUID, P::initNodeType(manager));
  }
  static ZptGUID const* getNodeTypeId() { return &C::typeGUID; }
  ZptGUID const* getTypeId() const override { return &C::typeGUID; }

  // C's whole layout, its ancestors' fields first.
  static std::span<ZpClassField const> classFields() { return ZpNodeLayout<C>::fields; }

  // The factory behind createZp<Name>: null, with the refusal logged once by the
  // prototype, when its interface does not match C's fields.
  static ZpNode* create(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
    if (data == nullptr || proto == nullptr) return nullptr;
    if (ZpTypeManager* manager = ZpTypeManager::theTypeManager.load(std::memory_order_acquire))
      proto->setType(initNodeType(manager));
    bool const accepted = (proto->getFlags() & ZpVProto::SkipClassDeclarations) != 0
                              ? proto->isLaidOut()
                              : proto->bindClassLayout(classFields());
    if (!accepted) return nullptr;
    return new C(data, proto, sceneManager, 1);
  }

protected:
  template <ZpFieldName Name>
  static constexpr size_t positionOf() {
    constexpr size_t pos = ZpNodeLayout<C>::find(Name.view());
    static_assert(pos < ZpNodeLayout<C>::count, "no field of that name in this node class");
    return pos;
  }

  template <ZpFieldName Name>
  auto& get() {
    constexpr ZpClassField field = ZpNodeLayout<C>::fields[positionOf<Name>()];
    using F = typename ZpFieldClassOf<field.type>::type;
    return *static_cast<F*>(static_cast<ZpField*>(this->getNodeData()->at(field.offset)));
  }

  template <ZpFieldName Name>
  auto const& get() const {
    constexpr ZpClassField field = ZpNodeLayout<C>::fields[positionOf<Name>()];
    using F = typename ZpFieldClassOf<field.type>::type;
    return *static_cast<F const*>(static_cast<ZpField const*>(this->getNodeData()->at(field.offset)));
  }

  // The field's index in this node's prototype (the prototype's declaration order).
  template <ZpFieldName Name>
  unsigned short getID() const {
    return this->getProto()->getClassFieldIndex(positionOf<Name>());
  }
};
