#pragma once

#include <cstdint>

#include "MFFloat.h"
#include "SField.h"
#include "ZpNodeClass.h"

class MField;
class ZpRouteList;

// Base of the key-frame interpolators: the fraction eventIn and the key list, the key
// check, and the search for the key interval holding a fraction. A subclass declares
// keyValue and value_changed and computes its value in evaluate, which runs on every
// fraction and whenever value_changed is read on demand.
//
// The last interval found is cached with the inverse of its width, so a fraction that
// advances steadily inside one interval costs a multiplication.
//
// A subclass that names its output in deferredOutput sends each fraction's value at once
// but, while the scene is stepped without frames, works it out when it is first read:
// snapshots and console runs step the clock many times for the one frame they draw, and a
// morphing mesh's points or an arc's sines would be worked out at every step for nobody.
class ZpInterpolatorNode : public ZpNodeClass<ZpInterpolatorNode, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0740, 0x0001, 0x4e4f, 0x80, 0x00, 0x5a, 0x70, 0x49, 0x6e, 0x74, 0x70};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"set_fraction", ZpField::SFFloat, ZpField::EventIn, "0"},
      {"key", ZpField::MFFloat, ZpField::ExposedField},
  };

  // The interval index after a change of key or key values: the next evaluation checks
  // the counts again.
  static constexpr int32_t kChanged = -3;
  // No keys.
  static constexpr int32_t kNoKeys = -1;

  ZpInterpolatorNode(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);

  void initialize(ZpSceneManager* sceneManager) override;
  // The last holder gone, a value sent on demand is worked out while the node is whole: the
  // routes its end removes leave each receiver with the value read through them.
  void unref() override;
  uint32_t eventInChanged(short index) override;
  void eventInAboutToChange(short index) override;
  void eventOutPulled(short index) override;

  // Marks value_changed as computed on demand and passes that on; 1.
  virtual uint32_t markValueChanged();
  // Computes value_changed from the fraction, the keys and the key values, and sends it.
  virtual void evaluate();
  // The key values' list; every interpolator declares one.
  virtual MField const* keyValues() const { return nullptr; }

  int32_t getIntervalIndex() const { return interval_; }
  float getWeight() const { return weight_; }

protected:
  // The index of value_changed when its value may wait until it is read; -1 when every
  // fraction works it out at once.
  virtual short deferredOutput() const { return -1; }

  // Finds the interval of fraction among n keys: the index of its upper key (0 before the
  // first key, n at or after the last) and the weight of its lower key. 0 without keys.
  // A fraction still inside the interval found last, the step of a running animation, is
  // answered inline; the tests are the search's own, in its order.
  uint32_t findInterval(float fraction, float const* keys, int32_t n) {
    int32_t const cached = interval_;
    if (n >= 1 && keys != nullptr && !(fraction < keys[0]) && !(fraction >= keys[n - 1]) && cached > 0 &&
        cached < n && fraction > keys[cached - 1] && fraction < keys[cached]) {
      weight_ = static_cast<float>((keys[cached] - fraction) * inverseGap_);
      return 1;
    }
    return searchInterval(fraction, keys, n);
  }
  // The current fraction and keys, brought up to date from their routes. Read by every
  // evaluation: inline.
  float currentFraction() {
    return get<"set_fraction">().getValue(getNodeData(), static_cast<short>(getID<"set_fraction">()));
  }
  float const* currentKeys(int32_t& count) {
    count = 0;
    float const* keys = get<"key">().getValues(getNodeData(), static_cast<short>(getID<"key">()), 0, &count);
    if (keys == nullptr) count = 0;
    return keys;
  }
  // True once per change of key or key values: the evaluation that should check the
  // counts. The cached interval is dropped as well.
  bool takeChanged() {
    if (interval_ != kChanged) return false;
    // Any index but the changed mark: the search starts afresh and the counts are not
    // reported again.
    interval_ = kNoKeys;
    return true;
  }

private:
  // Sends the value of the fraction just arrived without working it out; false when it
  // must be worked out now (see the definition).
  bool deferValue();
  // Takes the on-demand mark off value_changed, which then reads as set: the route list
  // when the mark was there, else null.
  ZpRouteList* takeDeferred();
  // Works out a value sent on demand and not read yet, without sending it again.
  void settleDeferred();
  // findInterval apart from its inline answer.
  uint32_t searchInterval(float fraction, float const* keys, int32_t n);
  // Warns of every key that is below its predecessor; the keys are used as they are.
  void checkKeys();

  int32_t interval_ = kChanged;
  float weight_ = 0.0f;
  double inverseGap_ = 1.0;
  // value_changed was sent to be worked out when read, and has not been yet.
  bool deferred_ = false;
};
