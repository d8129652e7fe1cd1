#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "ZpBox3f.h"
#include "ZpNode.h"

class ZpEventHandler;
class ZpSceneManager;

namespace behaviourtest {

struct ProtoRelease {
  void operator()(ZpVProto* proto) const { proto->unref(); }
};
using ProtoPtr = std::unique_ptr<ZpVProto, ProtoRelease>;

// A prototype whose nodes are made by class C's factory, with C's interface.
template <class C>
ProtoPtr protoOf(char const* name) {
  return ProtoPtr(nodetest::makeProtoOf(name, C::classFields(), &C::create));
}

// A built node of proto with one reference, the caller's.
ZpNode* build(ZpVProto* proto, ZpSceneManager* sceneManager = nullptr);

// Holds one reference to a node.
class NodeRef {
public:
  NodeRef() = default;
  explicit NodeRef(ZpNode* node) : node_(node) {}
  ~NodeRef() { reset(); }
  NodeRef(NodeRef&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
  NodeRef& operator=(NodeRef&& other) noexcept;
  NodeRef(NodeRef const&) = delete;
  NodeRef& operator=(NodeRef const&) = delete;
  void reset();
  ZpNode* get() const { return node_; }
  template <class T>
  T* as() const {
    return static_cast<T*>(node_);
  }

private:
  ZpNode* node_ = nullptr;
};

// Field values as the parser stores them: text, or nodes appended to a node field.
void give(ZpNode* node, char const* field, char const* text);
void giveChildren(ZpNode* node, std::initializer_list<ZpNode*> children);
// The values of node's children field, brought up to date.
std::vector<ZpNode*> childrenOf(ZpNode* node);
unsigned short fieldIndex(ZpNode* node, char const* field);
// An event as a route delivers it: the value (VRML text) is stored, then the node is told.
void sendEvent(ZpNode* node, char const* field, char const* text);
// One frame over root: the pre-render pass with the scene's kinds, then the drawing.
void drawFrame(ZpRenderer* renderer, ZpNode* root);

// A leaf that writes what happens to it into a shared log ("<name>.render",
// "<name>.prerender", "<name>.event", "<name>.pick", and "<name>.on" and "<name>.off" as
// it enters and leaves the active scene graph) and answers the
// queries a grouping node asks with what the test sets.
class Probe : public ZpNode {
public:
  Probe(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}

  uint32_t isPending() const override { return 0; }
  int getNumFields() const override { return 0; }
  ZpField* getField(unsigned short) override { return nullptr; }
  void deleteAuditorRef(ZpNode*) override {}
  void write(FILE*, int, int) const override {}

  void renderTraverse(ZpRenderer* renderer) override;
  void preRenderTraverse(ZpRenderer* renderer, uint32_t kinds) override;
  void handleEvent(ZpEventHandler* handler) override;
  void pick(ZpPickManager* manager) override;
  void activateTraverse(uint32_t on) override;
  uint32_t isInActiveSceneGraph() const override { return activations > 0 ? 1 : 0; }
  uint32_t getKidType() const override { return kidType; }
  void extendBBox(ZpBox3f& box) override { box.extend(this->box); }
  ZpBox3f const& getBBox() override { return box; }
  uint32_t isActivePointerSensor() const override { return activeSensor ? 1 : 0; }
  uint32_t isEnabledPointerSensor() const override { return enabledSensor ? 1 : 0; }

  std::string const& name() const { return name_; }

  ZpBox3f box;
  uint32_t kidType = 0;
  int32_t activations = 0;
  bool activeSensor = false;
  bool enabledSensor = false;
  // Set: a button down starts a grab, an event while active keeps it, a button up
  // lets go (a pointer sensor's behaviour as the grouping nodes see it).
  bool grabs = false;
  // Runs inside renderTraverse.
  std::function<void(ZpRenderer*)> onRender;
  // The current matrix of each render, and the local pick ray origin of each pick.
  std::vector<ZptMatrix> renderMatrices;
  std::vector<ZptVec3f> pickOrigins;

private:
  void note(char const* what);

  std::string name_;
  std::vector<std::string>* log_;
};

// Probes made with new and one reference each, released at the end.
class Probes {
public:
  explicit Probes(std::vector<std::string>* log) : log_(log) {}
  ~Probes();
  Probe* make(std::string const& name);

private:
  std::vector<std::string>* log_;
  std::vector<Probe*> made_;
};

// A recorded frame as lights switched on and off ("on 0.5", "off 0.5", named by their
// intensity) and probes drawn (by name), in order.
std::vector<std::string> lightStory(std::vector<std::string> const& log);

}  // namespace behaviourtest
