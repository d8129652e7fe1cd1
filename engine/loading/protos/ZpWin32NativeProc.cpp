/*
 * Pairs one function pointer with its kind and checks the kind before each call, so an entry never
 * runs as the other kind; a mismatch gives null or does nothing.
 */
#include "ZpWin32NativeProc.h"

#include "ZpGenericNode.h"
#include "ZpNativeLibrary.h"

ZpWin32NativeProc::ZpWin32NativeProc(ZpNodeFactory factory) : kind_(ZpNodeProcKind), factory_(factory) {}

ZpWin32NativeProc::ZpWin32NativeProc(ZpLanguageEntry entry) : kind_(ZpLanguageProcKind), entry_(entry) {}

ZpNode* ZpWin32NativeProc::createNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  if (kind_ != ZpNodeProcKind) return nullptr;
  if (factory_ == nullptr) return createZpGenericNode(data, proto, sceneManager);
  return factory_(data, proto, sceneManager);
}

// One entry function serves both ways: second argument 1 here, 0 in releaseInstance.
void* ZpWin32NativeProc::createInstance(void* argument) {
  return kind_ == ZpLanguageProcKind && entry_ != nullptr ? entry_(argument, 1) : nullptr;
}

void ZpWin32NativeProc::releaseInstance(void* argument) {
  if (kind_ == ZpLanguageProcKind && entry_ != nullptr) entry_(argument, 0);
}
