// Sound nodes over AudioClips in a running scene: the port the clip's glue lends, the gain
// as the node enters and leaves the active scene graph, a change of source, and the
// sources a Sound cannot play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SFNode.h"
#include "ZpAudioClip.h"
#include "ZpNodeData.h"
#include "ZpSound.h"
#include "support/MediaScene.h"
#include "support/RecordingPort.h"

namespace {

using namespace mediatest;

using routetest::CodeLog;

// Builds clips and Sounds for the tests and changes them through onWorker, which runs the node
// calls as jobs. readyClip comes first, as its player must exist before a test can look at the
// ports, then sound ties a node to the clip, and activate brings that node into the scene or takes
// it out.
class SoundTest : public MediaScene {
protected:
  // A clip of url, downloaded, its player ready with one port made in advance.
  ZpAudioClip* readyClip(std::string const& url) {
    // The field is set from text in the scene's own syntax, where a string carries its quotes.
    std::string const text = "\"" + url + "\"";
    auto* const clip = static_cast<ZpAudioClip*>(made(clipProto_, {{"url", text.c_str()}}, {}, {}));
    serve(url, "RIFF", "audio/wav");
    EXPECT_TRUE(clip->isInitialized());
    return clip;
  }

  ZpSound* sound(ZpNode* source, std::vector<std::pair<char const*, char const*>> const& fields = {}) {
    ZpNode* const node = make(soundProto_.get());
    // The fields and the source are set before initialize, so the node finds them in place when it
    // starts up.
    for (auto const& [field, text] : fields) nodetest::give(node, field, text);
    onWorker([&] {
      routetest::fieldOf<SFNode>(node, "source").setLocalValue(source, node);
      node->initialize(manager);
    });
    return static_cast<ZpSound*>(node);
  }

  // A new source sent to the node as an event is.
  void changeSource(ZpSound* node, ZpNode* source) {
    onWorker([&] {
      auto const index = static_cast<short>(routetest::indexOf(node, "source"));
      // Called while the field still holds the old source; eventInChanged follows once the new one
      // is in. Setting the field between the two gives the node a look at both.
      node->eventInAboutToChange(index);
      routetest::fieldOf<SFNode>(node, "source").setLocalValue(source, node);
      node->eventInChanged(index);
    });
    onWorker([] {});
  }

  // An entering of 1 brings the node into the active scene graph and 0 takes it out.
  void activate(ZpNode* node, uint32_t entering) {
    onWorker([&] { node->activateTraverse(entering); });
  }

  // The casts in readyClip and sound rely on these pairings: each proto makes its nodes with the
  // create function named here.
  routetest::ProtoPtr clipProto_{nodetest::makeProtoOf("AudioClip", ZpAudioClip::classFields(), &createZpAudioClip)};
  routetest::ProtoPtr soundProto_{nodetest::makeProtoOf("Sound", ZpSound::classFields(), &createZpSound)};
};

TEST_F(SoundTest, TheClipsPortPlaysAtTheIntensityOnlyInTheActiveSceneGraph) {
  ZpAudioClip* const clip = readyClip("http://media.test/a.wav");
  ZpSound* const node = sound(clip, {{"intensity", "0.5"}});
  // The port is held before the node is activated, so holding a port and being heard are separate
  // things. The gain stays 0 until activation and is then the intensity, 0.5.
  ASSERT_EQ(node->getPort().getState(), ZpSoundPort::HoldingPort);
  ScriptedPlayer* const player = lastPlayer();
  ASSERT_EQ(player->portsMade(), 1u) << "the port made in advance";
  RecordingPort* const port = player->port(0);
  EXPECT_EQ(port->getGain(), 0.0f) << "silent until it is in the scene";
  activate(node, 1);
  EXPECT_EQ(port->getGain(), 0.5f);
  activate(node, 0);
  EXPECT_EQ(port->getGain(), 0.0f);
  // The test deactivates just the Sound, so the clip's player can be suspended only if the Sound
  // passes the change on to its source.
  EXPECT_TRUE(player->isSuspended()) << "the clip left with its Sound";
  activate(node, 1);
  EXPECT_EQ(port->getGain(), 0.5f) << "re-entering restores the gain";
  EXPECT_FALSE(player->isSuspended());
}

TEST_F(SoundTest, AnIntensityAboveOneIsClampedWithAMessage) {
  ZpAudioClip* const clip = readyClip("http://media.test/a.wav");
  // The log is opened before the Sound is made, so a message given during initialization would be
  // caught too.
  CodeLog log;
  ZpSound* const node = sound(clip, {{"intensity", "1.5"}});
  activate(node, 1);
  EXPECT_TRUE(log.has(0x80000684u, "Sound intensity 1.5 is outside 0 to 1; it is played clamped to that range"));
  EXPECT_EQ(lastPlayer()->port(0)->getGain(), 1.0f);
}

TEST_F(SoundTest, ANewSourceMovesTheNodeToThatClipsPort) {
  ZpAudioClip* const first = readyClip("http://media.test/a.wav");
  // Read before the next readyClip, after which lastPlayer answers the second clip's player.
  ScriptedPlayer* const firstPlayer = lastPlayer();
  ZpAudioClip* const second = readyClip("http://media.test/b.wav");
  ScriptedPlayer* const secondPlayer = lastPlayer();
  ZpSound* const node = sound(first);
  activate(node, 1);
  EXPECT_EQ(firstPlayer->port(0)->getGain(), 1.0f);
  changeSource(node, second);
  EXPECT_EQ(firstPlayer->port(0)->getGain(), 0.0f) << "the old port falls silent";
  EXPECT_EQ(node->getSourceSupport(), second->getVrmlSupport());
  ASSERT_EQ(secondPlayer->portsMade(), 1u);
  EXPECT_EQ(node->getPort().getState(), ZpSoundPort::HoldingPort);
  // The new port hears the level with the next frame's listener.
  EXPECT_EQ(node->getPort().currentGain(), 1.0f);
  // Nothing here activates or deactivates a clip directly. The change of source alone takes the
  // first out of the active scene graph and brings the second in, because the Sound itself is
  // active.
  EXPECT_TRUE(firstPlayer->isSuspended()) << "the old source left the active scene graph";
  EXPECT_FALSE(secondPlayer->isSuspended());
}

// Both cases end in NoSource, but they differ in the log: a null source is an ordinary state and
// gives no message, while a node of the wrong kind is reported. Each case has its own log, and the
// first is closed with its block before the second opens.
TEST_F(SoundTest, SourcesItCannotPlayLeaveTheNodeSilent) {
  {
    CodeLog log;
    ZpSound* const node = sound(nullptr);
    EXPECT_EQ(node->getPort().getState(), ZpSoundPort::NoSource);
    EXPECT_FALSE(log.hasCode(0x80000683u));
  }
  CodeLog log;
  ZpSound* const node = sound(driver);
  EXPECT_EQ(node->getPort().getState(), ZpSoundPort::NoSource);
  EXPECT_TRUE(log.has(0x80000683u, "Sound source is no AudioClip or MovieTexture; it plays nothing"));
}

}  // namespace
