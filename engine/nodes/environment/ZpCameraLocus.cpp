/*
 * Writes the bound node's pose and field of view straight into the camera of the scene's renderer.
 * An event on one of the three fields goes through eventInChanged to the matching apply method,
 * which reads the field, sets the camera and, by default, asks for a frame. The setters store the
 * value and stop there, so the camera follows only once the matching apply method is called.
 */
#include "ZpCameraLocus.h"

#include "ZpCamera.h"
#include "ZpLog.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"

namespace {

ZpNodeFactoryRegistration const registerCameraLocus{"createZpCameraLocus", &ZpCameraLocus::create};

// Null when the scene, its renderer or the camera is absent. The apply methods then leave the
// camera out but still ask for a frame if there is a scene.
ZpCamera* cameraOf(ZpSceneManager* scene) {
  ZpRenderer* const renderer = scene != nullptr ? scene->getRenderer() : nullptr;
  return renderer != nullptr ? renderer->getCamera() : nullptr;
}

}  // namespace

ZpCameraLocus::ZpCameraLocus(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager,
                             unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder) {
  if (ZpBindingStackMgr* manager = getManager()) manager->registerKind(kindIndex, "CameraLocus");
}

// Position and orientation ask for a frame too: an animated locus in a still world must
// show its moves.
void ZpCameraLocus::applyPosition(bool redraw) {
  ZptVec3f const position = getPosition();
  if (ZpCamera* camera = cameraOf(getSceneMgr())) camera->setPosition(position);
  if (ZpSceneManager* scene = getSceneMgr(); scene != nullptr && redraw) scene->requestRedraw(0);
}

void ZpCameraLocus::applyOrientation(bool redraw) {
  ZptRotation const orientation = getOrientation();
  if (ZpCamera* camera = cameraOf(getSceneMgr())) camera->setOrientation(orientation);
  if (ZpSceneManager* scene = getSceneMgr(); scene != nullptr && redraw) scene->requestRedraw(0);
}

void ZpCameraLocus::applyFieldOfView(bool redraw) {
  float const fieldOfView = getFieldOfView();
  // The camera takes angle and aspect together, so its present aspect is handed back to it and
  // only the angle changes.
  if (ZpCamera* camera = cameraOf(getSceneMgr())) camera->setFieldOfView(fieldOfView, camera->getAspect());
  if (ZpSceneManager* scene = getSceneMgr(); scene != nullptr && redraw) scene->requestRedraw(0);
}

uint32_t ZpCameraLocus::eventInChanged(short index) {
  ZpLog::postTrace("ZpCameraLocus::eventInChanged(%d)...", static_cast<int>(index));
  // Leaves before the base class is reached, which is why set_bind cannot bind an unbound locus
  // from here.
  if (!getIsBound()) return 1;
  if (index == static_cast<short>(getID<"position">())) {
    applyPosition();
  } else if (index == static_cast<short>(getID<"orientation">())) {
    applyOrientation();
  } else if (index == static_cast<short>(getID<"fieldOfView">())) {
    applyFieldOfView();
  } else {
    // The base class's answer is dropped; this method returns 1 on every path.
    ZpBindableNode::eventInChanged(index);
  }
  return 1;
}

void ZpCameraLocus::setPosition(ZptVec3f const& position) { get<"position">().setLocalValue(position); }

void ZpCameraLocus::setOrientation(ZptRotation const& orientation) {
  get<"orientation">().setLocalValue(orientation);
}

void ZpCameraLocus::setFieldOfView(float fieldOfView) { get<"fieldOfView">().setLocalValue(fieldOfView); }

ZptVec3f ZpCameraLocus::getPosition() { return get<"position">().getValue(getNodeData(), getID<"position">()); }

ZptRotation ZpCameraLocus::getOrientation() {
  return get<"orientation">().getValue(getNodeData(), getID<"orientation">());
}

float ZpCameraLocus::getFieldOfView() {
  return get<"fieldOfView">().getValue(getNodeData(), getID<"fieldOfView">());
}
