// MovieTexture in a running scene whose view draws on the recording back-end: animated
// GIFs timed by their delays as the scene clock moves, and movies whose players are
// scripted, including the ones it cannot show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SFNode.h"
#include "SField.h"
#include "ZmActiveEvent.h"
#include "ZmVrmlSupport.h"
#include "ZpMovieTexture.h"
#include "ZpNodeData.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpSound.h"
#include "ZpTimeManager.h"
#include "support/GifFixture.h"
#include "support/MediaScene.h"
#include "support/RendererFixture.h"
#include "support/RecordingPort.h"
#include "support/RendererView.h"

namespace {

using namespace mediatest;

using Lines = std::vector<std::string>;
using routetest::CodeLog;

// A w x 1 GIF whose frames have the given delays (hundredths of a second); frame n is
// drawn in colour n of the palette.
std::string gif(std::vector<int> const& delays) {
  // The screen is 2 x 1 pixels, so each frame needs exactly two palette indices.
  GifFixture g;
  g.screenWidth = 2;
  g.screenHeight = 1;
  // Four RGB entries: red, green, blue and yellow. Frames past the fourth start again at red,
  // hence the n % 4 below.
  g.globalPalette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  for (size_t n = 0; n < delays.size(); ++n) {
    GifFixture::Frame f;
    f.width = 2;
    f.delay = delays[n];
    f.indices = {static_cast<unsigned char>(n % 4), static_cast<unsigned char>(n % 4)};
    g.frames.push_back(f);
  }
  Bytes const bytes = g.encode();
  return std::string(bytes.begin(), bytes.end());
}

// Gives each test a scene with a view attached, and helpers that make a movie node, serve its file
// and read the frame shown at a given time.
class MovieTextureTest : public MediaScene {
protected:
  void SetUp() override {
    MediaScene::SetUp();
    scene->attachView(new viewtest::RendererView(drawing.renderer.get()));
  }
  void TearDown() override {
    // The view draws through the renderer held in the drawing member, so it is detached while both
    // that renderer and the scene still exist. The null check covers a scene that was never made.
    if (scene != nullptr) scene->attachView(nullptr);
    MediaScene::TearDown();
  }

  // A movie of url whose isActive, duration_changed and speed go to the sink.
  ZpMovieTexture* movie(std::string const& url, std::vector<std::pair<char const*, char const*>> fields = {}) {
    // A url field is parsed as VRML text and needs its quotes. The field list keeps only a pointer
    // into this string, so the string has to live until the node is made.
    std::string const text = "\"" + url + "\"";
    fields.insert(fields.begin(), {"url", text.c_str()});
    return static_cast<ZpMovieTexture*>(made(proto_, fields, {"startTime", "stopTime"},
                                             {{"isActive", "isActive"}, {"duration_changed", "time"}}));
  }

  // A GIF movie, downloaded and its frames built.
  ZpMovieTexture* gifMovie(std::vector<int> const& delays,
                           std::vector<std::pair<char const*, char const*>> fields = {}) {
    // The node comes first so that its request for the url is there for serve() to answer.
    ZpMovieTexture* const node = movie("http://media.test/anim.gif", std::move(fields));
    serve("http://media.test/anim.gif", gif(delays), "image/gif");
    return node;
  }

  // The frame shown once the scene clock reached t.
  int32_t frameAt(ZpMovieTexture* node, double t) {
    clock.set(t);
    // A value no frame index takes, as -1 already stands for no frame. A result of -2 would mean
    // that the worker never ran the block below.
    int32_t index = -2;
    // The scene is updated and the node read on the worker thread. The result comes back through a
    // captured local, so onWorker() has to finish the block before this method returns.
    onWorker([&] {
      manager->getTimeManager()->update(VbTime(t));
      // The texture is fetched only when the node says that it changed, and the index is read
      // after that, so it belongs to the picture just fetched.
      if (node->takeTextureChanged() != 0) node->getKelTexture();
      index = node->getFrameIndex();
    });
    return index;
  }

  viewtest::RendererFixture drawing;
  routetest::ProtoPtr proto_{
      nodetest::makeProtoOf("MovieTexture", ZpMovieTexture::classFields(), &createZpMovieTexture)};
};

TEST_F(MovieTextureTest, EqualGifDelaysSpreadTheFramesEvenlyOthersBuildATable) {
  // Three delays of 10 hundredths make 0.3 s, which also goes out once as duration_changed and
  // reaches the sink as "time 0.3".
  ZpMovieTexture* const even = gifMovie({10, 10, 10});
  EXPECT_TRUE(even->isGif());
  EXPECT_EQ(even->getFrameCount(), 3);
  EXPECT_TRUE(even->getTiming().starts.empty());
  EXPECT_DOUBLE_EQ(even->getDuration(), 0.3);
  EXPECT_EQ(settled(), Lines({"time 0.3"}));

  // The start times add up as 0, 0.1 and 0.1 + 0.3 = 0.4, and the last frame's 0.1 s ends the pass
  // at 0.5.
  ZpMovieTexture* const uneven = gifMovie({10, 30, 10});
  EXPECT_EQ(uneven->getTiming().starts, (std::vector<double>{0.0, 0.1, 0.4}));
  EXPECT_DOUBLE_EQ(uneven->getDuration(), 0.5);
}

TEST_F(MovieTextureTest, ANonLoopingGifPlaysOnceAndStopsOnItsLastFrame) {
  ZpMovieTexture* const node = gifMovie({10, 10, 10}, {{"startTime", "1000"}});
  // Drains the duration event sent when the file arrived, so that the checks below see only
  // isActive.
  settled();
  EXPECT_EQ(frameAt(node, 1000.05), 0);
  EXPECT_EQ(settled(), Lines({"isActive TRUE"}));
  EXPECT_EQ(frameAt(node, 1000.15), 1);
  EXPECT_EQ(frameAt(node, 1000.5), 2) << "past the end it rests on the last frame";
  EXPECT_EQ(frameAt(node, 1000.6), 2);
  // Two steps ran past the end of the 0.3 s pass, yet isActive FALSE is sent only once.
  EXPECT_EQ(settled(), Lines({"isActive FALSE"}));
}

TEST_F(MovieTextureTest, ANegativeSpeedStartsOnTheLastFrameAndStepsBack) {
  ZpMovieTexture* const node = gifMovie({10, 10, 10}, {{"speed", "-1"}, {"loop", "TRUE"}, {"startTime", "1000"}});
  // The last frame is chosen as soon as the file is in, before the scene clock has reached the
  // start time.
  EXPECT_EQ(node->getFrameIndex(), 2);
  EXPECT_EQ(frameAt(node, 1000.05), 2);
  // The pass is mirrored: 0.15 s in stays in the middle frame, while 0.25 s in mirrors to 0.05 and
  // gives frame 0.
  EXPECT_EQ(frameAt(node, 1000.15), 1);
  EXPECT_EQ(frameAt(node, 1000.25), 0);
}

TEST_F(MovieTextureTest, AFileThatIsNoGifTheImageLibraryKnowsIsDropped) {
  // The log has to exist before the movie is made, or it would miss what is reported while the
  // file loads.
  CodeLog log;
  movie("http://media.test/fake.gif");
  serve("http://media.test/fake.gif", "this is not a picture at all", "image/gif");
  EXPECT_TRUE(log.has(0x800006b0u, "MovieTexture cannot play 'http://media.test/fake.gif': it is in no movie format "
                                   "the player reads"));
}

TEST_F(MovieTextureTest, AMovieWithNeitherSoundNorPictureIsRefused) {
  scriptPlayers(676);
  CodeLog log;
  ZpMovieTexture* const node = movie("http://media.test/clip.mpg");
  serve("http://media.test/clip.mpg", "not a movie", "video/mpeg");
  // One warning, the file's own failure; the end of the url list adds nothing.
  EXPECT_TRUE(log.has(0x800006a2u, "MovieTexture cannot play 'http://media.test/clip.mpg': it is in no format the player "
                                   "plays"));
  // has() proves only that the expected message is there. Counting every line of warning level
  // shows that nothing was added to it.
  size_t warnings = 0;
  for (auto const& line : log.lines()) warnings += line.level == "warning" ? 1 : 0;
  EXPECT_EQ(warnings, 1u);
  onWorker([&] { EXPECT_EQ(node->getKelTexture(), nullptr); });
}

TEST_F(MovieTextureTest, AMovieWithSoundOnlyPlaysForItsSoundAndShowsNothing) {
  scriptPlayers(ZM_BUILT_AUDIO);
  CodeLog log;
  ZpMovieTexture* const node = movie("http://media.test/song.mpg");
  serve("http://media.test/song.mpg", "MPEG", "video/mpeg");
  EXPECT_TRUE(log.has(0x800006b2u,
                      "MovieTexture 'http://media.test/song.mpg' has no picture that can be shown; only its sound plays"));
  // The missing picture must not make the movie fail as a whole: it has no frames and no texture,
  // but the Sound node below can still use it as its source.
  EXPECT_FALSE(node->hasVideoFrames());
  onWorker([&] { EXPECT_EQ(node->getKelTexture(), nullptr); });

  routetest::ProtoPtr soundProto{nodetest::makeProtoOf("Sound", ZpSound::classFields(), &createZpSound)};
  ZpNode* const sound = make(soundProto.get());
  onWorker([&] {
    // The source is set before the Sound is initialized and activated, so the movie is already in
    // place when the Sound looks for a port.
    routetest::fieldOf<SFNode>(sound, "source").setLocalValue(node, sound);
    sound->initialize(manager);
    sound->activateTraverse(1);
  });
  // Holding a port shows that the Sound really connected to the movie's player, and the gain of
  // 1.0 is read on that player's first port.
  EXPECT_EQ(static_cast<ZpSound*>(sound)->getPort().getState(), ZpSoundPort::HoldingPort);
  EXPECT_EQ(lastPlayer()->port(0)->getGain(), 1.0f);
}

TEST_F(MovieTextureTest, APlayingMovieKeepsItsSpeed) {
  scriptPlayers(ZM_BUILT_AUDIO);
  ZpMovieTexture* const node = movie("http://media.test/song.mpg");
  // The speed is driven through one route and watched through a second, so a speed that is taken
  // shows up at the sink and a refused one leaves it silent.
  EXPECT_NE(routetest::route(driver, "fraction", node, "speed"), 0u);
  EXPECT_NE(routetest::route(node, "speed", sink, "float"), 0u);
  serve("http://media.test/song.mpg", "MPEG", "video/mpeg");
  // The player has not reported active yet, so the speed of 2 is still taken and passed on.
  EXPECT_EQ(at(1001, [&] { driver->sendFraction(2.0f); }), Lines({"float 2"}));
  ScriptedPlayer* const player = lastPlayer();
  // The scripted player does not start by itself. This event is what makes the node count as
  // playing, and the test waits for isActive before it sends the next speed.
  post(player, new ZmActiveEvent(player));
  EXPECT_EQ(await(1), Lines({"isActive TRUE"}));
  // While playing, the speed of 3 is refused without any event, and the player's rate stays at 2.
  EXPECT_EQ(at(1002, [&] { driver->sendFraction(3.0f); }), Lines({}));
  EXPECT_EQ(node->getVrmlSupport()->getRate(), 2.0f);
  float shown = 0.0f;
  onWorker([&] {
    // The refusal sent nothing to the sink, so the field itself is read, on the worker thread, to
    // see that 3 was replaced by 2.
    shown = routetest::fieldOf<SField<float>>(node, "speed")
                .getValue(node->getNodeData(), static_cast<short>(routetest::indexOf(node, "speed")));
  });
  EXPECT_EQ(shown, 2.0f) << "the field shows the speed in effect again";
}

}  // namespace
