#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "RendererFixture.h"
#include "SceneTestSupport.h"
#include "ZpNodeClass.h"

namespace primtest {

// A node that holds another in its one field and records the change bits it hears.
class Holder : public ZpNodeClass<Holder, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e576107, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 7, 1};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"node", ZpField::SFNode, ZpField::ExposedField},
  };
  using ZpNodeClass::ZpNodeClass;
  void nodeChanged(uint32_t change, ZpNode*) override { heard.push_back(change); }

  std::vector<uint32_t> heard;
};

// A running scene whose view draws through a renderer on the recording back-end. Nodes are
// made from the built-in prototypes as a world file would make them, and are released
// before the back-end goes.
class PrimitiveScene : public scenetest::SceneFixture {
protected:
  using Fields = std::initializer_list<std::pair<char const*, char const*>>;

  void SetUp() override;
  void TearDown() override;

  // A built node of a built-in type with the given field values (VRML text).
  ZpNode* builtIn(char const* type, Fields fields = {});
  template <class T>
  T* make(char const* type, Fields fields = {}) {
    ZpNode* node = builtIn(type, fields);
    return node != nullptr ? dynamic_cast<T*>(node) : nullptr;
  }
  // A holder of node, as a geometry or a Shape holds it.
  Holder* holderOf(ZpNode* node);
  // A field given a new value by an event.
  void send(ZpNode* node, char const* field, char const* text);
  // The node's field of that name.
  static ZpField* fieldOf(ZpNode* node, char const* field);
  // The scene's view has no renderer from now on, or the test's renderer again.
  void dropRenderer();
  void restoreRenderer();

  std::vector<std::string>& log() { return render.backEnd.log; }
  std::vector<std::string> entries(char const* prefix) const { return render.backEnd.entries(prefix); }

  viewtest::RendererFixture render;

private:
  std::vector<ZpNode*> nodes_;
  ZpVProto* holderProto_ = nullptr;
};

}  // namespace primtest
