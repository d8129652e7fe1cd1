#pragma once

#include <string>
#include <vector>

#include "ZpNode.h"

class VbDict;

// An instance of a PROTO: a node with the PROTO's interface fields that owns a private
// copy of the PROTO body. The copy's nodes are its implementation nodes (placeholders
// until the instance is built); the interface reaches them through the IS mappings,
// mostly as routes. The instance acts for its first implementation node.
class ZpProtoNode : public ZpNode {
public:
  // How deep the instances being built on this thread nest now.
  static int instancingDepth();
  // The build of a node that waited for its EXTERNPROTO's definition goes on at the
  // depth the node was met at: instances that name each other through files nest as
  // they would in one file, against the same bound.
  class ResumedInstancing {
  public:
    explicit ResumedInstancing(int depth);
    ~ResumedInstancing();
    ResumedInstancing(ResumedInstancing const&) = delete;
    ResumedInstancing& operator=(ResumedInstancing const&) = delete;

  private:
    int outer_;
  };

  static const ZptGUID typeGUID;

  ZpProtoNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  // Removes itself as holder from its implementation nodes and drops them.
  ~ZpProtoNode() override;

  static ZpType initNodeType(ZpTypeManager* manager);
  static ZptGUID const* getNodeTypeId() { return &typeGUID; }
  ZptGUID const* getTypeId() const override { return &typeGUID; }

  int getNumImplementationNodes() const { return static_cast<int>(implementation_.size()); }
  ZpNode* getImplementationNode(int i) const;
  ZpNode* getFirstNode() const { return implementation_.empty() ? nullptr : implementation_.front(); }
  // A placeholder of the body has been built into node: it takes the placeholder's place
  // `position` of the list when it is there, else every place still holding it.
  void replaceImplementationNode(ZpNode* placeholder, ZpNode* node, int32_t position = -1);

  // Passed on to the first implementation node.
  void renderTraverse(ZpRenderer* renderer) override;
  void extendBBox(ZpBox3f& box) override;
  ZpBox3f const& getBBox() override;
  void extendColBox(ZpBox3f& box) override;
  ZpBox3f const& getColBox() override;
  void preRenderTraverse(ZpRenderer* renderer, uint32_t flags) override;
  void pick(ZpPickManager* manager) override;
  void initialBindTraverse(ZpBindingStackMgr* manager) override;
  void handleEvent(ZpEventHandler* handler) override;
  void collide(ZpCollisionManager* manager) override;
  void activateTraverse(uint32_t on) override;
  void destroyKelCaches() override;
  uint32_t getKidType() const override;
  uint32_t isActivePointerSensor() const override;
  uint32_t hasActivePointerSensorChild() const override;
  uint32_t isEnabledPointerSensor() const override;
  uint32_t hasEnabledPointerSensorChild() const override;
  uint32_t isInActiveSceneGraph() const override;
  uint32_t isPendingCheckChild() const override;
  // Without an implementation node: 0 and null, for every type.
  uint32_t maybeType(ZptGUID const* guid) const override;
  ZpNode* dynamicCast(ZptGUID const* guid) override;

  // The instance's own answers: events are taken without a redraw or a report.
  uint32_t eventInChanged(short index) override;
  void eventInAboutToChange(short index) override;
  void evalContainer(short index) override;
  void eventOutPulled(short index) override;
  void postRenderTraverse() override;
  uint32_t isGrabbingEvents() const override;
  uint32_t getCollisionType() const override;
  void searchForDefName(ZpSearchMgr* search) override;
  void setDefName(VbString const& name) override;
  uint32_t modifyMatrix(ZptMatrix& matrix) override;
  void preload(ZpFetchVrml* load) override;
  void initialize(ZpSceneManager* sceneManager) override;

  // Builds the interface's nodes, then the implementation nodes. An instance built
  // inside maxInstancingDepth others is left empty, with a logged error: each level of
  // a chain of PROTOs instancing each other nests the build one step deeper.
  ZpNode* buildTraverse(ZpSceneManager* sceneManager, ZpFetchVrml* load) override;
  static constexpr int maxInstancingDepth = 1000;
  void initializeTraverse(ZpSceneManager* sceneManager) override;

  // As holder of its implementation nodes.
  uint32_t isProtoNode() const override { return 1; }
  void nodeChanged(uint32_t change, ZpNode* node) override;
  void deleteAuditorRef(ZpNode* node) override;

private:
  void cloneBody(ZpSceneManager* sceneManager);
  void dropImplementation();
  void wireIS(VbDict* clones);

  // ", at line 12 of 'file'" for messages; "" when not known.
  std::string placeText() const;
  static std::string requesterText(ZpFetchVrml const* load);

  std::vector<ZpNode*> implementation_;
  // The world's node bound left no room for the copy: the instance is empty.
  bool refused_ = false;
};

// The PROTO instance factory: stores ZpProtoNode's type into proto and builds the
// instance on data.
ZpNode* createZpProtoNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
