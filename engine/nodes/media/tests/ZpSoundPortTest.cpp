/*
 * Drives ZpSoundPort by hand and compares, call by call, what it sends to an audio port. Finding a
 * source makes it wait for a port, setAudioPort hands it one, and from then on levels, activation
 * and spatializing reach that port. What was set earlier is kept and sent when a port arrives, so
 * the tests set things up in different orders. CallPort stands at the receiving end and turns each
 * setter call into a line of text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ZmAudioOutputPort.h"
#include "ZpSoundPort.h"
#include "support/MediaLog.h"

namespace {

using namespace mediatest;

using Calls = std::vector<std::string>;

// Writes down every call; setPan answers what the test chooses (1000: a 3D port).
class CallPort : public ZmAudioOutputPort {
public:
  explicit CallPort(ZmResult panAnswer) : panAnswer_(panAnswer) {}
  ZmResult setSoundLocation(const float* xyz) override { return note("location", xyz[0], xyz[1], xyz[2]); }
  const float* getLocation() const override { return nullptr; }
  ZmResult setGain(float gain) override { return note("gain", gain); }
  // The call is noted like the others, but the answer is the one given to the constructor, since
  // that answer decides whether the port counts as panning.
  ZmResult setPan(float pan) override {
    note("pan", pan);
    return panAnswer_;
  }
  float getPan() const override { return 0; }
  float getGain() const override { return 0; }
  ZmResult setPriority(float priority) override { return note("priority", priority); }
  float getPriority() const override { return 0; }
  ZmResult setSpatialize(char on) override { return note("spatialize", on); }
  char getSpatialize() const override { return 0; }
  ZmResult grantChannel() override { return ZM_OK; }
  ZmResult revokeChannel() override { return ZM_OK; }

  // Hands over the calls noted since the last take and leaves the list empty, so each expectation
  // covers just the steps between two takes.
  Calls take() {
    Calls out;
    out.swap(calls_);
    return out;
  }

private:
  // Needs at least one value, as the loop can't run over empty braces. The values become doubles
  // first, so the char of setSpatialize is written as a number, and %g drops trailing zeros: 0.5f
  // gives "gain 0.5", 1.0f gives "gain 1".
  template <typename... V>
  ZmResult note(char const* what, V... values) {
    std::string line = what;
    for (double v : {static_cast<double>(values)...}) {
      char text[32];
      std::snprintf(text, sizeof text, " %g", v);
      line += text;
    }
    calls_.push_back(line);
    return ZM_OK;
  }

  ZmResult panAnswer_;
  Calls calls_;
};

TEST(SoundPort, APortWithoutPanningNeverGetsPans) {
  ZpSoundPort sound;
  sound.setSourceFound(true);
  sound.activate(true);
  sound.setLevels(0.5f, 0.8f);
  CallPort port(ZM_PORT_PAN_UNAVAILABLE);
  sound.setAudioPort(&port);
  EXPECT_FALSE(sound.isPanning());
  // The "pan 0" is the trial that finds out whether the port can pan. It is refused, so the 0.8
  // set earlier is not sent, nor is the -1 that follows.
  EXPECT_EQ(port.take(), (Calls{"pan 0", "gain 0.5", "priority 0", "spatialize 1"}));
  sound.setLevels(0.25f, -1);
  EXPECT_EQ(port.take(), Calls{"gain 0.25"});
}

TEST(SoundPort, APanningPortGetsEveryPan) {
  // A MIDI port answers 1 to a pan: it counts as panning, though the pans do nothing there.
  ZpSoundPort sound;
  sound.setSourceFound(true);
  sound.activate(true);
  CallPort port(ZM_OK);
  sound.setAudioPort(&port);
  EXPECT_TRUE(sound.isPanning());
  EXPECT_EQ(port.take(), (Calls{"pan 0", "gain 0", "priority 0", "spatialize 1"})) << "no levels computed yet";
  sound.setLevels(1, -0.5f);
  EXPECT_EQ(port.take(), (Calls{"pan -0.5", "gain 1"}));
  sound.setSpatialize(false);
  sound.setLevels(1, 0.75f);
  EXPECT_EQ(port.take(), (Calls{"spatialize 0", "pan 0", "gain 1"})) << "not spatialized: centred";
}

// Activation is counted, so two entries need two leaves before the port falls silent. The level
// outlives the silence: on re-entry the gain is 0.5 * 0.8 = 0.4 with no new setLevels.
TEST(SoundPort, LeavingAndReenteringRestoresTheGain) {
  ZpSoundPort sound;
  sound.setSourceFound(true);
  CallPort port(ZM_PORT_PAN_UNAVAILABLE);
  sound.setAudioPort(&port);
  EXPECT_EQ(sound.activate(true), ZpSoundPort::Activity::Entered);
  EXPECT_EQ(sound.activate(true), ZpSoundPort::Activity::Unchanged);
  sound.setIntensity(0.5f);
  sound.setLevels(0.8f, 0);
  port.take();
  EXPECT_EQ(sound.activate(false), ZpSoundPort::Activity::Unchanged);
  EXPECT_EQ(port.take(), Calls{}) << "one holder still active";
  EXPECT_EQ(sound.activate(false), ZpSoundPort::Activity::Left);
  EXPECT_EQ(port.take(), Calls{"gain 0"});
  // If this extra leave took the count to -1, the next activate(true) would bring it just to 0 and
  // would not answer Entered.
  EXPECT_EQ(sound.activate(false), ZpSoundPort::Activity::Unchanged) << "never below zero";
  EXPECT_EQ(sound.activate(true), ZpSoundPort::Activity::Entered);
  EXPECT_EQ(port.take(), Calls{"gain 0.4"});
}

TEST(SoundPort, ASourceChangeMovesToTheNewClipsPort) {
  ZpSoundPort sound;
  sound.setSourceFound(true);
  sound.activate(true);
  sound.setLevels(1, 0);
  sound.setLocation(ZptVec3f(1, 2, 3));
  CallPort first(ZM_PORT_PAN_UNAVAILABLE);
  sound.setAudioPort(&first);
  EXPECT_EQ(first.take(), (Calls{"pan 0", "gain 1", "priority 0", "spatialize 1", "location 1 2 3"}))
      << "a location met before the port arrives is sent with it";
  // Finding a source again, even with a port in hand, lets go of that port after setting its gain
  // to 0. Levels set while waiting are kept, which is why the second port starts at gain 0.5.
  sound.setSourceFound(true);
  EXPECT_EQ(first.take(), Calls{"gain 0"}) << "the old port is silenced";
  EXPECT_EQ(sound.getState(), ZpSoundPort::WaitingForPort);
  sound.setLevels(0.5f, 0);
  EXPECT_EQ(first.take(), Calls{});
  CallPort second(ZM_PORT_PAN_UNAVAILABLE);
  sound.setAudioPort(&second);
  EXPECT_EQ(second.take(), (Calls{"pan 0", "gain 0.5", "priority 0", "spatialize 1", "location 1 2 3"}));
  // The clip's player went away: the port is forgotten, the node waits for another.
  sound.setAudioPort(nullptr);
  // The port given up through a null pointer gets no further call, not even a gain of 0, as it may
  // no longer exist. Without a port the current gain is 0, though the node is active and the level
  // is 1.
  sound.setLevels(1, 0);
  EXPECT_EQ(second.take(), Calls{});
  EXPECT_EQ(sound.currentGain(), 0.0f);
}

// The port clamps; the Sound node tells (SoundTest).
TEST(SoundPort, IntensityOutsideZeroToOneIsClampedAndAnswered) {
  // The answer is true when the value was kept as given and false when it was clamped: 1.5 is used
  // as 1 and -0.25 as 0. Nothing is logged at this level.
  struct {
    float given;
    float used;
    bool kept;
  } const rows[] = {{0.5f, 0.5f, true}, {1.5f, 1.0f, false}, {-0.25f, 0.0f, false}};
  for (auto const& row : rows) {
    ZpSoundPort sound;
    MediaLog log;
    EXPECT_EQ(sound.setIntensity(row.given), row.kept);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
    EXPECT_EQ(sound.getIntensity(), row.used);
  }
}

}  // namespace
