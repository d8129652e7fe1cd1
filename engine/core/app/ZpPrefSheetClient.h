#pragma once

#include <cstdint>

// What the preferences sheet reads and changes outside the preference set: the current
// world's navigation settings and the view's full-screen state. The dashboard is the one
// client; the words are those of its navigation record.
class ZpPrefSheetClient {
public:
  virtual ~ZpPrefSheetClient() = default;

  virtual void showConsoleNow() = 0;
  virtual void sendFeedback() = 0;
  virtual void setCollision(int32_t on) = 0;
  virtual int32_t getCollision() = 0;
  virtual void setHeadlight(int32_t on) = 0;
  virtual int32_t getHeadlight() = 0;
  // -1 much slower, -2 slower, -3 as is, -4 faster, -5 much faster, 0 the custom factor.
  virtual int32_t getSpeedChoice() = 0;
  virtual float getCustomSpeedFactor() = 0;
  virtual void setSpeedChoice(int32_t choice) = 0;
  virtual void setCustomSpeedFactor(float factor) = 0;
  virtual int32_t getCollisionAllowed() = 0;
  virtual int32_t getSpeedSettingsAllowed() = 0;
  virtual int32_t getHeadlightAllowed() = 0;
  virtual void setFullScreen(int32_t on) = 0;
  virtual int32_t isFullScreen() = 0;
};
