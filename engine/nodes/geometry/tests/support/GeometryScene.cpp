/*
 * Gives tests a small square geometry, a texture node and a scene that draws through a recording
 * back-end. world() puts the declarations from testTypes before the test's text, builds the nodes
 * and initialises them; send, sendNode and draw then change or render them, and take reads what
 * the back-end logged. Changes to built nodes and their drawing go through onWorker with lambdas
 * that capture locals by reference, so it must finish each job before it returns.
 */
#include "GeometryScene.h"

#include "BuiltinUrn.h"
#include "KelFaceSet.h"
#include "KelTexture.h"
#include "SFNode.h"
#include "ZpLog.h"
#include "ZpNodeData.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpValueText.h"
#include "support/RendererView.h"

namespace geometrytest {

namespace {

// Namespace-scope objects, so both create functions are registered before a test's SetUp runs.
ZpNodeFactoryRegistration const registerQuad{"createZpTestQuad", &TestQuad::create};
ZpNodeFactoryRegistration const registerTexture{"createZpTestTexture", &TestTexture::create};

// The square's corners, counter-clockwise from the lower left, for a side of 1.
constexpr float kCorners[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
constexpr int kIndex[] = {0, 1, 2, 3, -1};

}  // namespace

// The build comes first because the presence of a face set decides the result: without one the box
// stays as it was. A size of 2 extends it from -1 -1 0 to 1 1 0.
void TestQuad::extendBBox(ZpBox3f& box) {
  buildGeometry();
  if (getFaceSet() == nullptr) return;
  float const half = get<"size">().getLocalValue() / 2;
  box.extend(ZptVec3f(-half, -half, 0));
  box.extend(ZptVec3f(half, half, 0));
}

void TestQuad::invalidateBBox() {
  ++invalidations;
  ZpFaceSetGeometry::invalidateBBox();
}

void TestQuad::activateTraverse(uint32_t entering) {
  activations.push_back(entering);
  ZpFaceSetGeometry::activateTraverse(entering);
}

void TestQuad::buildGeometry() {
  if (isFaceSetCurrent() != 0) return;
  float const size = get<"size">().getValue(getNodeData(), static_cast<short>(getID<"size">()));
  // Written as a negation so that nan is refused along with 0 and negative sizes.
  if (!(size > 0)) {
    ZpLog::postWarn(0x80000001u, "TestQuad size must be above 0");
    return;
  }
  switch (createFaceSet(kPrimitiveFlags, kPrimitiveMask)) {
  case Creation::Made: break;
  case Creation::NoRenderer: return;
  case Creation::Refused: ZpLog::postWarn(0x80000002u, "TestQuad: no face set"); return;
  }
  float corners[12];
  for (int i = 0; i < 12; ++i) corners[i] = kCorners[i] * size;
  if (!setFaceCoordinates(corners, 4, kIndex, 5)) {
    ZpLog::postWarn(0x80000002u, "TestQuad: no coordinates");
    releaseFaceSet();
    return;
  }
  ++builds;
}

TestTexture::~TestTexture() { dropTexture(); }

// Clearing the pointer after the release keeps a second call, such as the destructor's after
// destroyKelCaches, from releasing the texture twice.
void TestTexture::dropTexture() {
  if (KelTexture* texture = getKelTexture()) texture->release();
  setKelTexture(nullptr);
}

KelTexture* TestTexture::giveTexture(ZpRenderer* renderer, int32_t components) {
  auto* texture = static_cast<KelTexture*>(renderer->getFactory()->create(static_cast<int>(KelObjectType::Texture)));
  // The old texture is dropped only once the new one exists, so a back-end that makes none leaves
  // the node as it was. The node keeps the reference from create, and the caller's pointer is
  // borrowed.
  if (texture == nullptr) return nullptr;
  dropTexture();
  announceTexture(texture, components);
  return texture;
}

void TestTexture::destroyKelCaches() {
  dropTexture();
  setComponents(0);
  ZpTextureNode::destroyKelCaches();
}

std::string testTypes() {
  std::string const urn = kBuiltinUrnPrefix;
  return "EXTERNPROTO TestQuad [ exposedField SFFloat size ] \"" + urn + "#ZpTestQuad\"\n" +
         "EXTERNPROTO TestTexture [ field SFBool repeatS field SFBool repeatT ] \"" + urn + "#ZpTestTexture\"\n";
}

void GeometryScene::SetUp() {
  ExternProtoScene::SetUp();
  ASSERT_NE(renderer, nullptr);
  ASSERT_NE(renderer->getView(), nullptr);
  attachRendererView(true);
  renderer->setViewport(0, 0, 200, 100);
  renderer->getCamera()->setPosition(ZptVec3f(0, 0, 10));
  renderer->getCamera()->setFieldOfView(0.785398f, 2.0f);
  backEnd.log.clear();
}

void GeometryScene::TearDown() {
  // The nodes give their render objects back while the back-end is there.
  if (scene != nullptr) releaseNodes();
  // The view points at the renderer of this fixture's drawing member, so the scene lets go of it
  // before the fixture is destroyed.
  if (scene != nullptr) scene->attachView(nullptr);
  ExternProtoScene::TearDown();
}

std::vector<ZpNode*> GeometryScene::world(std::string_view vrml) {
  std::vector<ZpNode*> nodes = build(testTypes() + std::string(vrml));
  onWorker([&] {
    for (ZpNode* node : nodes) node->initializeTraverse(manager);
  });
  return nodes;
}

ZpNode* GeometryScene::child(ZpNode* node, char const* field) {
  ZpNodeData* data = node->getNodeData();
  unsigned short const index = data->getFieldIndex(VbString(field), 0, 0);
  // 0xFFFF stands for an unknown name. The type is checked before the cast, so a field of another
  // type gives null like a missing one.
  ZpField* found = index != 0xFFFF ? data->getField(index) : nullptr;
  return found != nullptr && found->getType() == ZpField::SFNode ? static_cast<SFNode*>(found)->getLocalValue()
                                                                  : nullptr;
}

void GeometryScene::send(ZpNode* node, char const* field, char const* text) {
  onWorker([&] {
    ZpNodeData* data = node->getNodeData();
    auto const index = static_cast<short>(data->getFieldIndex(VbString(field), 0, 0));
    ZpField* target = data->getField(static_cast<unsigned short>(index));
    ZpValueText::assign(*target, text);
    target->tellContainer(data, index);
  });
}

void GeometryScene::sendNode(ZpNode* node, char const* field, ZpNode* value) {
  onWorker([&] {
    ZpNodeData* data = node->getNodeData();
    auto const index = static_cast<short>(data->getFieldIndex(VbString(field), 0, 0));
    node->eventInAboutToChange(index);
    auto* target = static_cast<SFNode*>(data->getField(static_cast<unsigned short>(index)));
    target->setLocalValue(value, node);
    target->tellContainer(data, index);
  });
}

void GeometryScene::draw(ZpNode* node) {
  onWorker([&] {
    renderer->beginFrame();
    renderer->renderScene(node, nullptr, nullptr, nullptr);
    renderer->endFrame();
  });
}

std::vector<std::string> GeometryScene::take(std::string const& prefix) {
  std::vector<std::string> found = backEnd.entries(prefix);
  // The whole log is cleared, so entries without the prefix are lost as well and a later take sees
  // only what was logged since.
  backEnd.log.clear();
  return found;
}

void GeometryScene::attachRendererView(bool on) {
  scene->attachView(on ? new viewtest::RendererView(renderer) : nullptr);
}

void GeometryScene::replaceBackEnd() {
  onWorker([&] {
    renderer->detachBackEnd();
    renderer->attachBackEnd(&drawing.target, 0);
  });
}

}  // namespace geometrytest
