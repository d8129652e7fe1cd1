#include "FakeNodes.h"

#include <algorithm>
#include <cmath>

#include "KelCoordinates.h"
#include "KelFaceSet.h"
#include "KelFactory.h"
#include "KelMaterial.h"
#include "KelView.h"
#include "ZpRenderer.h"

namespace viewtest {

void FakeLight::clampValues()
{
  ++clamps;
  auto clamp = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
  for (float& c : color) c = clamp(c);
  intensity = clamp(intensity);
  ambientIntensity = clamp(ambientIntensity);
}

FakeQuad::FakeQuad() { box.setBounds(ZptVec3f(-0.5f, -0.5f, 0), ZptVec3f(0.5f, 0.5f, 0)); }

FakeQuad::~FakeQuad() { dropKelObjects(); }

void FakeQuad::dropKelObjects()
{
  if (mFaceSet) mFaceSet->release();
  if (mMaterial) mMaterial->release();
  mFaceSet = nullptr;
  mMaterial = nullptr;
  mViewSerial = 0;
}

void FakeQuad::build(ZpRenderer* renderer)
{
  dropKelObjects();
  KelFactory* factory = renderer->getFactory();
  if (!factory) return;
  auto* coordinates = static_cast<KelCoordinates*>(factory->create(static_cast<int>(KelObjectType::Coordinates)));
  mFaceSet = static_cast<KelFaceSet*>(factory->create(static_cast<int>(KelObjectType::FaceSet)));
  mMaterial = static_cast<KelMaterial*>(factory->create(static_cast<int>(KelObjectType::Material)));
  if (coordinates && mFaceSet) {
    const float corners[4 * 3] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
    const int index[5] = {0, 1, 2, 3, -1};
    coordinates->setData(corners, 4);
    mFaceSet->setCoordinates(coordinates);
    mFaceSet->setCoordIndex(index, 5);
    mFaceSet->setFlags(KelFaceSet::kConvex | KelFaceSet::kCounterClockwise | KelFaceSet::kSolid, 0xff);
  }
  if (coordinates) coordinates->release();
  if (mMaterial) {
    mMaterial->setDiffuseColor(diffuse);
    mMaterial->setSpecularColor(specular);
    mMaterial->setShininess(shininess);
    mMaterial->setAmbientIntensity(ambientIntensity);
  }
  mViewSerial = renderer->getViewSerial();
  ++builds;
}

void FakeQuad::renderTraverse(ZpRenderer* renderer)
{
  FakeNode::renderTraverse(renderer);
  if (!renderer->getView()) return;
  if (mViewSerial != renderer->getViewSerial()) build(renderer);
  renderer->applyAppearance(this);
  if (mFaceSet) mFaceSet->render(renderer->getView());
}

void FakeQuad::apply(ZpRenderer* renderer)
{
  if (renderer->getView()) renderer->getView()->setMaterial(mMaterial);
}

}  // namespace viewtest
