/*
 * Keeps a renderer's active lights in a list whose room is reserved once, turning away lights past
 * the capacity. The manager holds one reference per listed light and gives it up on removal, after
 * the light was disabled in the view. Lights added or restored outside an active frame wait until
 * enableAll switches them on. Snapshots hold references of their own, so their lights outlive
 * removal from the active set.
 */
#include "ZpLightManager.h"

#include "ZpRenderer.h"

ZpLightManager::ZpLightManager(ZpRenderer* renderer, int32_t capacity)
    : mCapacity(capacity > 0 ? capacity : 0), mRenderer(renderer)
{
  // Allocated once: nothing is allocated per frame.
  mItems.reserve(static_cast<size_t>(mCapacity));
}

ZpLightManager::~ZpLightManager() { removeAll(); }

ZpRendererLight* ZpLightManager::getLight(int32_t index) const
{
  return index >= 0 && index < getCount() ? mItems[static_cast<size_t>(index)] : nullptr;
}

ZpRendererLight* ZpLightManager::find(ZpLightValues* node) const
{
  for (ZpRendererLight* light : mItems)
    if (light->getLightNode() == node) return light;
  return nullptr;
}

ZpRendererLight* ZpLightManager::addDirectional(ZpLightValues* node, const ZptMatrix& model)
{
  return add(ZpRendererLight::Directional, node, model);
}

ZpRendererLight* ZpLightManager::addPoint(ZpLightValues* node, const ZptMatrix& model)
{
  return add(ZpRendererLight::Point, node, model);
}

ZpRendererLight* ZpLightManager::addSpot(ZpLightValues* node, const ZptMatrix& model)
{
  return add(ZpRendererLight::Spot, node, model);
}

ZpRendererLight* ZpLightManager::add(ZpRendererLight::Kind kind, ZpLightValues* node, const ZptMatrix& model)
{
  if (getCount() >= mCapacity) return nullptr;
  ZpRendererLight* light = ZpRendererLight::create(kind, node, model, mRenderer->getFactory());
  if (!light) return nullptr;
  light->ref();
  mItems.push_back(light);
  // A directional light met while drawing shines under the view's current matrix, its own.
  if (mFrameActive) light->enable(kind == ZpRendererLight::Directional ? 0 : 1, mRenderer->getView());
  return light;
}

void ZpLightManager::removeAt(size_t index)
{
  ZpRendererLight* light = mItems[index];
  // Disabled first, because the unref below may destroy the light.
  light->disable(mRenderer->getView());
  mItems.erase(mItems.begin() + static_cast<std::ptrdiff_t>(index));
  light->unref();
}

void ZpLightManager::remove(ZpRendererLight* light)
{
  for (size_t i = 0; i < mItems.size(); ++i)
    if (mItems[i] == light) return removeAt(i);
}

void ZpLightManager::removeAll()
{
  while (!mItems.empty()) removeAt(mItems.size() - 1);
}

void ZpLightManager::enableAll()
{
  for (ZpRendererLight* light : mItems) light->enable(1, mRenderer->getView());
}

int32_t ZpLightManager::snapshot(Snapshot& lights)
{
  if (mItems.empty()) return 0;
  // Entries beyond the new size are released before resize drops them: with three old entries and
  // one active light, entries 1 and 2 go here.
  for (size_t i = mItems.size(); i < lights.size(); ++i)
    if (lights[i]) lights[i]->unref();
  lights.resize(mItems.size(), nullptr);
  for (size_t i = 0; i < mItems.size(); ++i) {
    // The new light is referenced before the old one is released, so a light already in this slot
    // survives the exchange.
    mItems[i]->ref();
    if (lights[i]) lights[i]->unref();
    lights[i] = mItems[i];
    lights[i]->computeWorld();
  }
  return getCount();
}

void ZpLightManager::restore(const Snapshot& lights)
{
  // Emptying the active set cannot destroy the snapshot's lights, since the snapshot holds its own
  // references.
  removeAll();
  for (ZpRendererLight* light : lights) {
    // Null entries and lights beyond the capacity are passed over.
    if (!light || getCount() >= mCapacity) continue;
    light->ref();
    mItems.push_back(light);
    if (mFrameActive) light->enable(1, mRenderer->getView());
  }
}

void ZpLightManager::clear(Snapshot& lights)
{
  for (ZpRendererLight* light : lights)
    if (light) light->unref();
  lights.clear();
}
