#pragma once

#include <cstdint>

#include "ZpNativeLibraryRegistrar.h"
#include "ZpNativeProc.h"

// A registered entry point of one kind. A node proc only ever makes nodes and a
// language proc only ever makes and releases language instances, whatever the caller
// asks of it.
class ZpWin32NativeProc : public ZpNativeProc {
public:
  // A node proc; without a factory (a built-in type whose class is not there) it
  // makes generic nodes that keep their fields.
  explicit ZpWin32NativeProc(ZpNodeFactory factory);
  explicit ZpWin32NativeProc(ZpLanguageEntry entry);

  uint32_t getKind() const { return kind_; }
  ZpNodeFactory getNodeFactory() const { return factory_; }
  ZpLanguageEntry getLanguageEntry() const { return entry_; }

  ZpNode* createNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) override;
  void* createInstance(void* argument) override;
  void releaseInstance(void* argument) override;

private:
  uint32_t kind_;
  ZpNodeFactory factory_ = nullptr;
  ZpLanguageEntry entry_ = nullptr;
};
