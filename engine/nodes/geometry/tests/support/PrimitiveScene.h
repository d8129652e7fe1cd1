#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GeometryScene.h"

class KelArray;
class ZpBox3f;

namespace primtest {

// The log's messages while it lives, each with its level ("warning"), code and text.
class Messages {
public:
  struct Line {
    std::string level;
    uint32_t code;
    std::string text;
  };
  // Ends the capture the first time.
  std::vector<Line> const& lines();

private:
  urntest::LogCapture capture_;
  bool read_ = false;
  std::vector<Line> lines_;
};

// The geometry scene for the primitives and the property nodes: nodes of the built-in
// types made one at a time with given field values, holders that write down what they
// hear, and the back-end's log at hand.
class PrimitiveScene : public geometrytest::GeometryScene {
protected:
  using Fields = std::initializer_list<std::pair<char const*, char const*>>;

  void TearDown() override;

  // A built node of a built-in type whose fields then take the given values (VRML value
  // text; "nan" and "inf" too, which a world cannot say).
  ZpNode* builtIn(char const* type, Fields fields = {});
  template <class T>
  T* make(char const* type, Fields fields = {}) {
    ZpNode* node = builtIn(type, fields);
    return node != nullptr ? dynamic_cast<T*>(node) : nullptr;
  }
  // A holder of node, as a geometry or a Shape holds it.
  geometrytest::ChangeLog* holderOf(ZpNode* node);
  // The node's field of that name.
  static ZpField* fieldOf(ZpNode* node, char const* field);
  void dropRenderer() { attachRendererView(false); }
  void restoreRenderer() { attachRendererView(true); }

  std::vector<std::string>& log() { return backEnd.log; }
  std::vector<std::string> entries(char const* prefix) const { return backEnd.entries(prefix); }

private:
  std::vector<std::unique_ptr<geometrytest::ChangeLog>> holders_;
};

// A back-end array's values, every component in order; empty for none.
std::vector<float> valuesOf(KelArray* array);
// "x y z to x y z", or "empty".
std::string boxText(ZpBox3f const& box);

}  // namespace primtest
