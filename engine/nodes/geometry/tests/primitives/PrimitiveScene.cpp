/*
 * Builds built-in nodes for tests straight from their prototypes: a placeholder takes the field
 * values, and buildTraverse makes the real node from it. The fixture keeps one reference to each
 * node it builds, in nodes_, so tests use the returned pointers without releasing them and must
 * not rely on them past TearDown. SetUp has to run first, as it attaches the view and makes the
 * prototype that holderOf needs.
 */
#include "PrimitiveScene.h"

#include "VbDict.h"
#include "VbNameEntry.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpNodeData.h"
#include "ZpScene.h"
#include "ZpValueText.h"
#include "ZpView.h"
#include "support/NodeTestSupport.h"

namespace primtest {

namespace {

// The scene's view: it answers the test's renderer.
class RendererView : public ZpView {
public:
  explicit RendererView(ZpRenderer* renderer) : renderer_(renderer) {}
  ZpControlPanel* getControlPanel() const override { return nullptr; }
  ZpRenderer* getRenderer() const override { return renderer_; }

private:
  ZpRenderer* renderer_;
};

}  // namespace

void PrimitiveScene::SetUp() {
  SceneFixture::SetUp();
  restoreRenderer();
  holderProto_ = nodetest::makeProtoOf("Holder", Holder::classFields(), &Holder::create);
}

void PrimitiveScene::TearDown() {
  // The nodes go before the base class takes the scene down, and the prototype goes after the
  // holders built from it.
  for (ZpNode* node : nodes_) node->unref();
  nodes_.clear();
  if (holderProto_ != nullptr) holderProto_->unref();
  SceneFixture::TearDown();
}

// A view that answers null is attached, rather than no view, so the scene still has a view to ask.
void PrimitiveScene::dropRenderer() { scene->attachView(new RendererView(nullptr)); }

void PrimitiveScene::restoreRenderer() { scene->attachView(new RendererView(render.renderer.get())); }

ZpNode* PrimitiveScene::builtIn(char const* type, Fields fields) {
  auto* globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
  void* found = nullptr;
  if (globals == nullptr || !globals->getProtoDict()->find(VbNameEntry::insert(type), found)) return nullptr;
  ZpNode* const parsed = nodetest::placeholder(static_cast<ZpVProto*>(found));
  parsed->ref();
  for (auto const& [name, text] : fields) nodetest::give(parsed, name, text);
  ZpNode* const built = parsed->buildTraverse(manager, nullptr);
  if (built != nullptr) {
    built->ref();
    nodes_.push_back(built);
  }
  parsed->unref();
  return built;
}

Holder* PrimitiveScene::holderOf(ZpNode* node) {
  ZpNode* const parsed = nodetest::placeholder(holderProto_);
  parsed->ref();
  auto* holder = static_cast<Holder*>(parsed->buildTraverse(manager, nullptr));
  holder->ref();
  parsed->unref();
  nodetest::addChild(holder, "node", node);
  // Released first, so the node it holds is let go before the fixture's own reference.
  nodes_.insert(nodes_.begin(), holder);
  return holder;
}

ZpField* PrimitiveScene::fieldOf(ZpNode* node, char const* field) {
  ZpNodeData* const data = node->getNodeData();
  return data->getField(data->getFieldIndex(VbString(field), 0, 0));
}

// The value is written between the two event calls, so the node hears of the event before its
// field changes and again once the new value can be read.
void PrimitiveScene::send(ZpNode* node, char const* field, char const* text) {
  ZpNodeData* const data = node->getNodeData();
  unsigned short const index = data->getFieldIndex(VbString(field), 0, 0);
  node->eventInAboutToChange(static_cast<short>(index));
  ZpValueText::assign(*data->getField(index), text);
  node->eventInChanged(static_cast<short>(index));
}

}  // namespace primtest
