#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AuditedSFNode.h"
#include "ExternProtoScene.h"
#include "support/RendererFixture.h"
#include "ZpFaceSetGeometry.h"
#include "ZpNodeCast.h"
#include "ZpRenderer.h"
#include "ZpTextureNode.h"

class ZpAppearance;
class ZpShape;

namespace geometrytest {

// A face-set geometry for tests: a square of side `size` in the plane z = 0, centred at
// the origin. A size of 0 or less is refused with a warning, so it builds nothing.
class TestQuad : public ZpNodeClass<TestQuad, ZpFaceSetGeometry> {
public:
  static constexpr ZptGUID typeGUID{0x7e570601, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 7, 1};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"size", ZpField::SFFloat, ZpField::ExposedField, "1"},
  };
  using ZpNodeClass::ZpNodeClass;

  void extendBBox(ZpBox3f& box) override;
  void buildGeometry() override;
  void invalidateBBox() override;
  void activateTraverse(uint32_t entering) override;

  int builds = 0;  // builds that made a face set
  int invalidations = 0;
  std::vector<uint32_t> activations;  // the argument of every activateTraverse
};

// A holder that writes down what it hears.
class ChangeLog : public AuditedSFNode {
public:
  explicit ChangeLog(ZpNode* node) { setLocalValue(node); }
  void nodeChanged(uint32_t change, ZpNode*) override { changes.push_back(change); }
  std::vector<uint32_t> changes;
};

// A texture node for tests: the test hands it a texture object through giveTexture.
class TestTexture : public ZpNodeClass<TestTexture, ZpTextureNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e570601, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 7, 2};
  using ZpNodeClass::ZpNodeClass;
  ~TestTexture() override;

  // A new texture object of the renderer's back-end with components, announced to the
  // holders (0x002); null from a back-end that makes none.
  KelTexture* giveTexture(ZpRenderer* renderer, int32_t components);
  void destroyKelCaches() override;
  int32_t getImageFlags() override { return binaryAlpha; }

  int32_t binaryAlpha = 0;

private:
  void dropTexture();
};

// The text that declares the two test types for a world.
std::string testTypes();

// A running scene whose view draws through a real renderer on the recording back-end
// (200 x 100, camera at 0 0 10 looking along -z). Worlds are built from VRML text on
// the transaction thread; the test types above are declared first.
class GeometryScene : public urntest::ExternProtoScene {
public:
  // The node in an SFNode field of node.
  static ZpNode* child(ZpNode* node, char const* field);
  template <class T>
  static T* as(ZpNode* node) {
    return zpNodeCast<T>(node);
  }

protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the world and initialises its nodes, as a world load does.
  std::vector<ZpNode*> world(std::string_view vrml);
  // Sets a field from VRML value text, or to a DEF node, as an event from outside.
  void send(ZpNode* node, char const* field, char const* text);
  void sendNode(ZpNode* node, char const* field, ZpNode* value);
  // One frame's draw of node as the root, on the transaction thread.
  void draw(ZpNode* node);
  // Entries of the back-end's log with a prefix, then the log cleared.
  std::vector<std::string> take(std::string const& prefix = "");
  // Gives the scene its view with the test's renderer (on) or no view at all (off).
  void attachRendererView(bool on);
  // A second back-end view for the same renderer (as after a back-end switch).
  void replaceBackEnd();

  // The renderer the scene's view answers, on its recording back-end.
  viewtest::RendererFixture drawing;
  viewtest::RecordingBackEnd& backEnd = drawing.backEnd;
  ZpRenderer* renderer = drawing.renderer.get();
};

}  // namespace geometrytest
