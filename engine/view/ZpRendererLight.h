#pragma once

#include <cstdint>

#include "ZpRefCount.h"
#include "ZptMatrix.h"
#include "ZptVec3f.h"

class KelFactory;
class KelLight;
class KelView;
class ZpLightValues;

// One light node lit for one frame: a back-end light object with the node's values, and
// the world-space direction or location computed from the model matrix it was added
// under. Shared by the light manager and the snapshots of deferred shapes.
class ZpRendererLight : public ZpRefCount {
public:
  enum Kind : int32_t { Directional = 0, Point = 1, Spot = 2 };

  // Null when the factory cannot make a light object.
  static ZpRendererLight* create(Kind kind, ZpLightValues* node, const ZptMatrix& model, KelFactory* factory);
  ~ZpRendererLight() override;

  // Sends the node's values (world values when useWorld is set and computed) and enables
  // the light in the view.
  void enable(int32_t useWorld, KelView* view);
  void disable(KelView* view);
  // Once per record; later calls do nothing.
  void computeWorld();
  ZpLightValues* getLightNode() const { return mNode; }
  Kind getKind() const { return mKind; }
  const ZptVec3f& getWorldVector() const { return mWorldVector; }
  const ZptVec3f& getWorldDirection() const { return mWorldDirection; }

private:
  ZpRendererLight(Kind kind, ZpLightValues* node, const ZptMatrix& model, KelLight* light);

  Kind mKind;
  bool mWorldReady = false;
  KelLight* mLight;
  ZptMatrix mModel;
  ZpLightValues* mNode;
  ZptVec3f mWorldVector;
  ZptVec3f mWorldDirection;
};
