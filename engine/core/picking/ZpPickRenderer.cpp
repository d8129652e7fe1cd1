#include "ZpPickRenderer.h"

#include "ZpNode.h"
#include "ZpPickCamera.h"
#include "ZpPickManager.h"

uint32_t ZpPickRenderer::pick(int32_t x, int32_t y, ZpNode* root) {
  ZpPickManager* manager = getPickManager();
  if (manager == nullptr) return 0;
  int32_t const width = getWidth();
  int32_t const height = getHeight();
  ZpPickCamera* camera = getPickCamera();
  if (width <= 0 || height <= 0 || camera == nullptr) {
    // Opened all the same, so that the caller's finalizePick stays paired with it.
    manager->initializePick(ZptVec3f(), ZptVec3f(), this);
    return 0;
  }
  ZptVec3f nearPoint;
  ZptVec3f farPoint;
  // Through the pixel's centre, where the rasterizer samples what it draws; its corner
  // would hit a face one pixel beyond the face's drawn right and bottom edges.
  camera->screenToWorld((static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                        (static_cast<float>(y) + 0.5f) / static_cast<float>(height), nearPoint, farPoint);
  manager->initializePick(nearPoint, farPoint, this);
  if (root != nullptr) root->pick(manager);
  return manager->getSuccess();
}

void ZpPickRenderer::finalizePick() {
  if (ZpPickManager* manager = getPickManager()) manager->finalizePick();
}
