#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "VbString.h"
#include "ZpNode.h"

// The parse-time placeholder of a node: it holds the field block the parser fills
// until the build walk makes the real node of its type, which takes the block over.
// A type that cannot be made leaves the placeholder in the graph, where it renders,
// picks and collides as nothing.
class ZpUnbuiltNode : public ZpNode {
public:
  static const ZptGUID typeGUID;

  ZpUnbuiltNode(ZpVProto* proto, ZpSceneManager* sceneManager);
  ~ZpUnbuiltNode() override;

  ZptGUID const* getTypeId() const override { return &typeGUID; }
  ZpNode* getBuiltNode() const override { return built_; }
  // A placeholder is no object of a node class, whatever type its prototype declares:
  // only a cast to the placeholder itself answers it.
  ZpNode* dynamicCast(ZptGUID const* guid) override { return guid == &typeGUID ? this : nullptr; }
  ZpFetchVrml* getLoad() const { return load_; }
  void setLoad(ZpFetchVrml* load) { load_ = load; }
  // How deep in PROTO instances the placeholder was met when it had to wait for its
  // EXTERNPROTO's definition: its own instance nests that deep when it comes.
  int32_t getInstancingDepth() const { return instancingDepth_; }
  void setInstancingDepth(int32_t depth) { instancingDepth_ = depth; }
  VbString const& getDefName() const { return defName_; }
  int32_t getActivationCount() const { return activations_; }

  void activateTraverse(uint32_t on) override;
  uint32_t isInActiveSceneGraph() const override { return activations_ > 0 ? 1 : 0; }
  void setDefName(VbString const& name) override { defName_ = name; }
  // Makes the real node and puts it in every place that holds this placeholder;
  // answers the built node, or the placeholder when its type cannot be made yet.
  ZpNode* buildTraverse(ZpSceneManager* sceneManager, ZpFetchVrml* load) override;
  void initializeTraverse(ZpSceneManager*) override {}

  // Field index (as declared) held a number beyond the float range and was left to take
  // its default: the node, once built, says so with the default it took. Copies made
  // for PROTO instances share the note, so that it is said once.
  void addUnusableField(unsigned short index);
  void shareUnusableFields(ZpUnbuiltNode const& source) { unusable_ = source.unusable_; }

  // A walk about to build node (when it is a placeholder) from place `position` of a
  // node list tells it so: that place is then replaced without searching the list.
  static void hintPosition(ZpNode* node, int32_t position);

private:
  // Where the last search for this placeholder in a node list stopped, so that a
  // holder listing it several times is searched once.
  struct Search {
    ZpNodeAuditor* target = nullptr;
    ZpField* field = nullptr;
    int next = 0;
  };

  // Puts built in place of this placeholder in target's node fields: every SFNode field
  // holding it, and one place of each MFNode field.
  void replaceIn(ZpNodeAuditor* target, ZpNode* built, Search& search);
  // The warnings addUnusableField promised, about built.
  void tellUnusableFields(ZpNode* built);

  // Puts built in place of this placeholder wherever holder (or the node it was built
  // into) keeps it.
  void replaceFor(ZpNodeAuditor* holder, ZpNode* built, Search& search);

  ZpNode* built_ = nullptr;
  int32_t activations_ = 0;
  // The place in a node list that the walk building this placeholder came from; -1
  // when not known.
  int32_t position_ = -1;
  int32_t instancingDepth_ = 0;
  ZpFetchVrml* load_ = nullptr;
  VbString defName_;
  struct UnusableFields {
    std::vector<unsigned short> indexes;
    bool told = false;
  };
  std::shared_ptr<UnusableFields> unusable_;
};

// A placeholder of proto's type without node data, pending.
ZpUnbuiltNode* createZpUnbuiltNode(ZpVProto* proto, ZpSceneManager* sceneManager);
