#pragma once

class ZpNode;
class ZpNodeData;
class ZpSceneManager;
class ZpVProto;

// An entry point that makes nodes (or script language instances) of one type. A
// prototype owns the proc that makes its nodes.
class ZpNativeProc {
public:
  ZpNativeProc() = default;
  ZpNativeProc(ZpNativeProc const&) = delete;
  ZpNativeProc& operator=(ZpNativeProc const&) = delete;
  virtual ~ZpNativeProc();

  // A new node of proto's type on data; null when this proc makes no nodes.
  virtual ZpNode* createNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
  virtual void* createInstance(void* argument);
  virtual void releaseInstance(void* argument);
};
