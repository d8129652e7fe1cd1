#pragma once

#include <cstdint>
#include <vector>

#include "VbString.h"
#include "ZpBoundedGroup.h"
#include "ZpDeferredCall.h"

class ZpFetchVrml;
class ZpGroup;

// The Inline node: another world file, loaded into a private group that the node then
// stands for. Until the file is in, a given box is drawn as a wire frame. The nodes inside
// are the file's own: their bindables are not bound at start and their DEF names stay
// hidden from searches outside.
class ZpInline : public ZpNodeClass<ZpInline, ZpBoundedGroup>, public ZpDeferredCall {
public:
  static constexpr ZptGUID typeGUID{0x5a7c1e01, 0x6a01, 0x4b01, 0x81, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x27};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"url", ZpField::MFString, ZpField::ExposedField},
      {"bboxCenter", ZpField::SFVec3f, ZpField::Field, "0 0 0"},
      {"bboxSize", ZpField::SFVec3f, ZpField::Field, "-1 -1 -1"},
  };
  static constexpr uint32_t kTooSmallBox = 0x400005c7u;
  static constexpr uint32_t kNestedTooDeep = 0xc00005c9u;
  // Inlines nested deeper than this load nothing: a chain of files inlining each other
  // would otherwise load without end.
  static constexpr size_t kMaxDepth = 32;

  ZpInline(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  ~ZpInline() override;

  ZptVec3f const& bboxCenter() override { return get<"bboxCenter">().getLocalValue(); }
  ZptVec3f const& bboxSize() override { return get<"bboxSize">().getLocalValue(); }

  ZpNode* const* getChildren(int32_t& count) override;
  uint32_t getKidType() const override;
  void renderTraverse(ZpRenderer* renderer) override;
  void preRenderTraverse(ZpRenderer* renderer, uint32_t kinds) override;
  void extendBBox(ZpBox3f& box) override;
  void extendColBox(ZpBox3f& box) override;
  void invalidateBoxes() override;
  void activateTraverse(uint32_t on) override;
  void initialize(ZpSceneManager* sceneManager) override;
  uint32_t eventInChanged(short index) override;
  void initialBindTraverse(ZpBindingStackMgr*) override {}
  void searchForDefName(ZpSearchMgr*) override {}

  ZpGroup* getContent() const { return content_; }
  bool isLoading() const { return loader_ != nullptr; }

protected:
  void updateBox(bool collision) override;
  // The loader has built the file's nodes (transaction thread).
  uint32_t run(void* data) override;

private:
  void load();
  void dropContent();
  void abandonLoad();
  void checkBox();
  // The first url value, for messages.
  VbString firstURL();

  ZpSceneManager* sceneManager_ = nullptr;
  int32_t baseURLIndex_ = -1;
  ZpGroup* content_ = nullptr;
  bool boxCheckPending_ = true;
  ZpFetchVrml* loader_ = nullptr;
  // The files this Inline sits in, outermost first: none of them is loaded again below.
  std::vector<VbString> enclosing_;
  // What the loader is fetching: the enclosing files of nodes it builds.
  std::vector<VbString> loading_;
};
