#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "ZpNodeClass.h"

namespace viewtest {

// A node with the user navigator's eventIns that keeps, in order, every event it hears as
// "<field> <value>" ("mousePosition 10 20", "mouseButtons 1 0 0", "keyPressed TRUE"),
// and whether each came on its scene's transaction thread.
class InputRecorder : public ZpNodeClass<InputRecorder, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e573000, 0x0001, 0x0001, 1, 2, 3, 4, 5, 6, 10, 1};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"mousePosition", ZpField::SFVec2f, ZpField::EventIn},
      {"mouseButtons", ZpField::MFInt32, ZpField::EventIn},
      {"mouseExtent", ZpField::SFVec2f, ZpField::EventIn},
      {"keyboardKey", ZpField::SFInt32, ZpField::EventIn},
      {"keyPressed", ZpField::SFBool, ZpField::EventIn},
      {"keyboardModifiers", ZpField::MFInt32, ZpField::EventIn},
      {"joystickPosition", ZpField::SFVec3f, ZpField::EventIn},
      {"joystickOrientation", ZpField::SFVec3f, ZpField::EventIn},
      {"joystickButtons", ZpField::SFInt32, ZpField::EventIn},
  };
  using ZpNodeClass::ZpNodeClass;

  uint32_t eventInChanged(short index) override;

  std::vector<std::string> events() const;
  void clear();
  bool allOnWorker() const { return mAllOnWorker.load(); }

private:
  mutable std::mutex mMutex;
  std::vector<std::string> mEvents;
  std::atomic<bool> mAllOnWorker{true};
};

// A field's current value as the recorder writes it: "10 20", "1 0 0" for a list, TRUE, NULL.
std::string valueText(ZpNode* node, short index);

}  // namespace viewtest
