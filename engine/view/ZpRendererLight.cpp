/*
 * Pairs a scene light with a back-end light object for as long as the record lives. Creation
 * stores the model matrix, computeWorld turns the node's vectors into world space once, and enable
 * reads the node's other values afresh before switching the light on. A change to the node
 * therefore shows at the next enable, except in world vectors already computed.
 */
#include "ZpRendererLight.h"

#include <cmath>

#include "KelFactory.h"
#include "KelLight.h"
#include "ZpLightValues.h"
#include "ZpNode.h"

// The record takes over the reference the factory returned and gives it up in its destructor.
ZpRendererLight* ZpRendererLight::create(Kind kind, ZpLightValues* node, const ZptMatrix& model, KelFactory* factory)
{
  if (!node || !factory) return nullptr;
  auto* light = static_cast<KelLight*>(factory->create(static_cast<int>(KelObjectType::Light)));
  if (!light) return nullptr;
  light->setType(kind);
  auto* record = new ZpRendererLight(kind, node, model, light);
  // A directional record starts without world values; until computeWorld is called, enable sends
  // the node's own direction even when useWorld is set.
  if (kind != Directional) record->computeWorld();
  return record;
}

ZpRendererLight::ZpRendererLight(Kind kind, ZpLightValues* node, const ZptMatrix& model, KelLight* light)
    : mKind(kind), mLight(light), mModel(model), mNode(node)
{
  // The reference is held on the node behind the light values, which may be null. The destructor
  // asks for that node again, so the answer must not change in between.
  if (ZpNode* held = mNode->getLightNode()) held->ref();
}

ZpRendererLight::~ZpRendererLight()
{
  mLight->release();
  if (ZpNode* held = mNode->getLightNode()) held->unref();
}

void ZpRendererLight::computeWorld()
{
  if (mWorldReady) return;
  if (mKind == Directional) {
    // mWorldVector holds a direction for this kind but a location for the others; a spot keeps its
    // direction in mWorldDirection.
    mModel.multDirMatrix(mNode->getDirection(), mWorldVector);
  } else {
    mModel.multVecMatrix(mNode->getLocation(), mWorldVector);
    if (mKind == Spot) mModel.multDirMatrix(mNode->getDirection(), mWorldDirection);
  }
  mWorldReady = true;
}

void ZpRendererLight::enable(int32_t useWorld, KelView* view)
{
  float intensity = mNode->getIntensity();
  // NaN fails every ordered comparison, so it needs its own test. The intensity is read again
  // below to pick up the clamped value.
  if (intensity < 0.0f || std::isnan(intensity)) mNode->clampValues();
  float rgb[3] = {0, 0, 0};
  mNode->getColor(rgb);
  mLight->setColor(rgb);
  mLight->setIntensity(mNode->getIntensity());
  mLight->setAmbientIntensity(mNode->getAmbientIntensity());

  const bool world = useWorld && mWorldReady;
  ZptVec3f attenuation = mNode->getAttenuation();
  switch (mKind) {
  case Directional:
    mLight->setDirection((world ? mWorldVector : mNode->getDirection()).getValue());
    break;
  case Point:
    mLight->setLocation((world ? mWorldVector : mNode->getLocation()).getValue());
    mLight->setAttenuation(attenuation.getValue());
    mLight->setRadius(mNode->getRadius());
    break;
  case Spot:
    mLight->setDirection((world ? mWorldDirection : mNode->getDirection()).getValue());
    mLight->setLocation((world ? mWorldVector : mNode->getLocation()).getValue());
    mLight->setBeamWidth(mNode->getBeamWidth());
    mLight->setCutOffAngle(mNode->getCutOffAngle());
    mLight->setAttenuation(attenuation.getValue());
    mLight->setRadius(mNode->getRadius());
    break;
  }
  mLight->enable(view);
}

void ZpRendererLight::disable(KelView* view) { mLight->disable(view); }
