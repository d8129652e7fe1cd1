/*
 * Adds to the geometry scene what tests of single nodes need: a built node with given fields, a
 * holder that records its changes, the messages posted, and plain values or text to compare arrays
 * and boxes with.
 */
#include "PrimitiveScene.h"

#include <cstdio>
#include <sstream>

#include "KelArray.h"
#include "ZpBox3f.h"
#include "ZpNodeData.h"
#include "ZpValueText.h"

namespace primtest {

std::vector<Messages::Line> const& Messages::lines() {
  if (read_) return lines_;
  read_ = true;
  std::istringstream text(capture_.text());
  for (std::string line; std::getline(text, line);) {
    char level[16] = {};
    unsigned code = 0;
    // %n is not counted in sscanf's result and leaves this at 0 unless the closing bracket
    // matched, hence both tests. "[L 0x80000001] abc" gives 15 here and the text "abc"; lines of
    // another form are skipped.
    int consumed = 0;
    if (std::sscanf(line.c_str(), "[%15s 0x%x] %n", level, &code, &consumed) >= 2 && consumed > 0)
      lines_.push_back({level, code, line.substr(static_cast<size_t>(consumed))});
  }
  return lines_;
}

void PrimitiveScene::TearDown() {
  // Let go of the nodes while the back-end their render objects came from is there.
  onWorker([this] { holders_.clear(); });
  GeometryScene::TearDown();
}

ZpNode* PrimitiveScene::builtIn(char const* type, Fields fields) {
  std::vector<ZpNode*> const nodes = world(std::string(type) + " { }");
  if (nodes.size() != 1 || nodes[0] == nullptr) return nullptr;
  ZpNode* const node = nodes[0];
  onWorker([&] {
    for (auto const& [name, text] : fields) ZpValueText::assign(*fieldOf(node, name), text);
  });
  return node;
}

geometrytest::ChangeLog* PrimitiveScene::holderOf(ZpNode* node) {
  // Held through unique_ptr, so the pointers already given out stay valid when the vector grows.
  onWorker([&] { holders_.push_back(std::make_unique<geometrytest::ChangeLog>(node)); });
  return holders_.back().get();
}

ZpField* PrimitiveScene::fieldOf(ZpNode* node, char const* field) {
  ZpNodeData* const data = node->getNodeData();
  return data->getField(data->getFieldIndex(VbString(field), 0, 0));
}

std::vector<float> valuesOf(KelArray* array) {
  if (array == nullptr || array->getData() == nullptr) return {};
  // The length is count times width: 2 points of width 3 give 6 floats.
  return std::vector<float>(array->getData(), array->getData() + array->getCount() * array->getWidth());
}

std::string boxText(ZpBox3f const& box) {
  if (box.isEmpty()) return "empty";
  // %g drops trailing zeros, so a square of size 1 reads "-0.5 -0.5 0 to 0.5 0.5 0".
  char text[128];
  std::snprintf(text, sizeof text, "%g %g %g to %g %g %g", box.getMin()[0], box.getMin()[1], box.getMin()[2],
                box.getMax()[0], box.getMax()[1], box.getMax()[2]);
  return text;
}

}  // namespace primtest
