#pragma once

#include <cstdint>

class KelFactory;
class ZpNode;
class ZpPickCamera;
class ZpPickManager;

// What picking needs of the view's renderer: its viewport size, the back-end factory that
// makes the face-set picker, its camera and the pick manager it owns. The renderer of the
// view implements it; engine code reaches the renderer for picking only through it.
class ZpPickRenderer {
public:
  virtual ~ZpPickRenderer() = default;

  // Viewport size in pixels.
  virtual int32_t getWidth() const = 0;
  virtual int32_t getHeight() const = 0;
  // Null while no back-end is attached.
  virtual KelFactory* getFactory() const = 0;
  // Null when the renderer has no camera.
  virtual ZpPickCamera* getPickCamera() = 0;
  virtual ZpPickManager* getPickManager() = 0;

  // Starts a pointer pick on the ray through the centre of window pixel (x, y) and walks
  // root with it;
  // the hit flag. The pick stays open for its results until finalizePick. An empty
  // viewport or a renderer without a camera opens a pick that finds nothing.
  uint32_t pick(int32_t x, int32_t y, ZpNode* root);
  void finalizePick();

protected:
  ZpPickRenderer() = default;
  ZpPickRenderer(ZpPickRenderer const&) = default;
  ZpPickRenderer& operator=(ZpPickRenderer const&) = default;
};
