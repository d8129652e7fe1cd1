#pragma once

#include <cstdint>
#include <mutex>

#include "ZmSoundNodeNotifier.h"
#include "ZptVec3f.h"

class ZmAudioOutputPort;

// A Sound node's hold on the audio port its source clip lends it, and the levels it
// sends there. The gain is attenuation x intensity while the node holds a port and is in
// the active scene graph, else 0. A port that answers 1000 to a pan places sound in 3D
// and never gets pans; any other port gets the node's pan, or the centre when the node
// does not spatialize.
//
// The clip's glue hands ports over on the transaction thread or the media core's; the
// node's lock guards everything here.
class ZpSoundPort : public ZmSoundNodeNotifier {
public:
  enum State : int32_t { NoSource = 0, WaitingForPort = 1, HoldingPort = 2 };

  // From the glue: a port, or null when the clip's player went away.
  void setAudioPort(ZmAudioOutputPort* port) override;

  // A usable source was found (WaitingForPort) or none is left (NoSource, the port
  // forgotten after its gain went to 0).
  void setSourceFound(bool found);
  // Counts the node's holders in the active scene graph; the first entry and the last
  // exit change the gain. Answers whether the node entered (true) or left (false) with
  // this call, so that the source follows it.
  enum class Activity { Unchanged, Entered, Left };
  Activity activate(bool entering);

  // Clamps to [0, 1], with a log line showing the value given.
  // Clamped to 0..1; false when it had to be (the node says so).
  bool setIntensity(float intensity);
  void setPriority(float priority);
  void setSpatialize(bool spatialize);
  // The source's place in the world; kept for a port still to come.
  void setLocation(ZptVec3f const& world);
  // A new attenuation and pan for the listener.
  void setLevels(float attenuation, float pan);
  // Sends the gain again (after an intensity change).
  void applyGain();

  State getState();
  bool isPanning();
  float getIntensity();
  float currentGain();
  bool isInActiveGraph();

private:
  // Under the lock.
  float gainLocked() const;
  void sendLevelsLocked();

  std::mutex lock_;
  State state_ = NoSource;
  ZmAudioOutputPort* port_ = nullptr;
  bool panMode_ = false;
  float attenuation_ = 1.0f;
  bool computed_ = false;
  float pan_ = 0.0f;
  float intensity_ = 1.0f;
  float priority_ = 0.0f;
  bool spatialize_ = true;
  ZptVec3f location_;
  bool locationPending_ = false;
  int32_t activeCount_ = 0;
};
