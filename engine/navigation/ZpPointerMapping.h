#pragma once

#include <cstdint>

class ZpUserNavigator;

// The user navigator's pointer: event by event it decides whether the pointer belongs to
// the world's pointing-device sensors, which then hear it through the navigation
// controller, or to navigation, where drags become the navigator's velocities and
// rotations, fast EXAMINE releases throw, and clicks seek. Transaction thread.
class ZpPointerMapping {
public:
  static constexpr int32_t kDeadZone = 10;
  static constexpr double kThrowWindow = 0.2;
  static constexpr float kThrowSpeed = 100.0f;

  explicit ZpPointerMapping(ZpUserNavigator& navigator) : nav_(navigator) {}

  // Times are event times in seconds; 0 for events that carry none.
  void pointerMove(int32_t x, int32_t y, double time);
  // Entries: 1 pressed, anything else up (left, middle, right).
  void buttonChange(int32_t const* values, int32_t count, double time);
  // After the navigator stored the new modifier keys.
  void modifierChange(bool shiftWas);
  void extentChange(int32_t width, int32_t height);
  void reset();

  // The drag amount outside the dead zone around the press.
  static float deadZone(float d);
  // d as a fraction of r, clamped to [-r, r] first when clamp, squared (sign kept) when
  // square; 0 for r of 0 or below, as before the window's first extent.
  static float scaleDragDistance(float d, float r, bool square, bool clamp);

  // SHIFT seeking, or the seek button held.
  bool seekGesture() const;
  bool isUserNavigating() const { return userNavigating_; }
  bool isDragged() const { return dragged_; }
  float getVelocityX() const { return velocityX_; }
  float getVelocityY() const { return velocityY_; }

private:
  // The navigator's in-window flag from the last position and extent.
  void trackWindow();
  // Enter and exit for the sensors; a drag sends them when it ends.
  void checkEnterExit();
  uint32_t pass(int32_t kind);
  bool isSeekButton(int32_t button) const;
  // The dashboard's Seek button: perpetual during a seek gesture, else the seek mode.
  void updateSeekDisplay();
  void sendSeekMode(int32_t mode);
  void sendNavMode();
  void mouseDown();
  void startExamineDrag();
  void drag(double time);
  void mouseUp(double time, bool seekButtonReleased);
  void requestSeek();

  ZpUserNavigator& nav_;
  bool userNavigating_ = false;
  bool dragged_ = false;
  // The side of the window the sensors last heard the pointer on.
  bool sensorsInside_ = false;
  int32_t lastX_ = 0;
  int32_t lastY_ = 0;
  int32_t anchorX_ = 0;
  int32_t anchorY_ = 0;
  double motionTime_ = 0.0;
  float velocityX_ = 0.0f;
  float velocityY_ = 0.0f;
  int32_t startMajor_ = 2;
  int32_t startMinor_ = 99;
  bool startTurbo_ = false;
};
