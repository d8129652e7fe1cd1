#pragma once

#include <cstdint>

#include "KelArray.h"
#include "KelObject.h"

class ZpNode;
class ZpSceneManager;

// The one render array a geometry property node owns: made through the scene's renderer
// on first need and refilled in place while it lives. The array copies what it is given,
// so the node's field storage may move at once. `valid` says the array holds the field's
// current values, or that the back-end refused one and the node gave up until the field
// changes again.
class ZpPropertyArray {
public:
  explicit ZpPropertyArray(KelObjectType type) : type_(type) {}
  ~ZpPropertyArray() { release(); }
  ZpPropertyArray(ZpPropertyArray const&) = delete;
  ZpPropertyArray& operator=(ZpPropertyArray const&) = delete;

  template <class T>
  T* as() const {
    return static_cast<T*>(array_);
  }
  // The held array, or a new one from the scene's renderer. Null without a renderer (not
  // yet settled: the next request tries again) or when the back-end refuses (refused set).
  KelArray* make(ZpSceneManager* sceneManager, bool* refused);
  // The array filled with count elements of values (valid from then on); null as make.
  KelArray* fill(ZpSceneManager* sceneManager, float const* values, int32_t count);
  // Lets go of the array; whether one was held. Leaves the array invalid.
  bool release();

  // What the node's field change does: the array goes stale, the holders hear bit and the
  // scene is asked for a frame.
  void fieldChanged(ZpNode& node, uint32_t bit);
  // Drops the array; when one was held and bit is not 0, the holders hear bit.
  void drop(ZpNode& node, uint32_t bit);

  bool valid = false;

private:
  KelObjectType type_;
  KelArray* array_ = nullptr;
};
