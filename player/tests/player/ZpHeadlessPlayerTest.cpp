/*
 * Runs the player inside the test process and judges it by exit status, log, snapshot files and
 * what hooks saw of the live scene. In most tests play() turns command line arguments and
 * in-memory documents into hooks: the documents are registered before the run, then a callback may
 * inspect the loaded world. Scene nodes are reached through work handed to the scene's worker, not
 * directly from the hook. The last test installs a root node of its own whose colour follows world
 * time, so a single pixel of the picture tells the time at which it was drawn.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "GoldenFrame.h"
#include "MFNode.h"
#include "PlayerInProcess.h"
#include "PngImage.h"
#include "SceneWork.h"
#include "VbArray.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpFetchList.h"
#include "ZpHeadlessContainer.h"
#include "ZpHeadlessPlayer.h"
#include "ZpNavController.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpRenderer.h"
#include "ZpRendererLight.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"
#include "support/FakeNodes.h"

namespace {

// A file that cannot be opened gives an empty string rather than an error, so a caller that
// depends on the content has to check for that. Binary mode keeps the bytes as they are, which the
// PNG comparison and the served images need.
std::string readFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  return data.str();
}

std::string goodWorld(char const* name) { return readFile(std::string(HALVORN_TEST_WORLDS_DIR) + "/good/" + name); }

std::string world(char const* body) { return std::string("#VRML V2.0 utf8\n") + body; }

// The installed world's top-level nodes as VRML text.
std::string writtenWorld(ZpScene& scene) {
  // Filled on the worker through a reference and returned straight after, so this relies on
  // onWorker coming back only when the work is done.
  std::string text;
  onWorker(scene, [&] {
    ZpNode* const root = scene.getSceneManager()->getSceneRoot();
    ZpNodeData* const data = root != nullptr ? root->getNodeData() : nullptr;
    // Without a root or its data the text stays empty, which callers take to mean that the world
    // has no nodes.
    if (data == nullptr) return;
    auto* children = static_cast<MFNode*>(data->getField(data->getFieldIndex(VbString("children"), 0, 0)));
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    for (int i = 0; i < children->getNum(); ++i) children->get1LocalValue(i)->write(out, 0, 2);
    // The stream must be closed before buffer and size are read: open_memstream brings both up to
    // date only on a flush or close. The buffer comes from malloc and belongs to the caller, hence
    // the free below.
    std::fclose(out);
    text.assign(buffer, size);
    std::free(buffer);
  });
  return text;
}

// One run of the player on the command line args; documents are served by the host.
PlayerRun play(std::vector<char const*> args, std::vector<std::pair<std::string, ZpHostDocument>> const& documents = {},
         std::function<void(ZpScene&)> worldLoaded = {},
         std::function<bool(ZpHeadlessContainer&)> giveUp = {}) {
  ZpHeadlessPlayer::Hooks hooks;
  // Set by prepare and read by giveUp, so prepare has to run first. The hooks hold this and the
  // other locals by reference, which is sound only while they are called before playInProcess
  // returns.
  ZpHeadlessContainer* host = nullptr;
  hooks.prepare = [&](ZpHeadlessContainer& container) {
    host = &container;
    for (auto const& [url, document] : documents) container.getDownloads().addDocument(url, document);
  };
  hooks.worldLoaded = std::move(worldLoaded);
  // The hook stays unset when no callback was given; wrapping an empty function would throw
  // std::bad_function_call once called.
  if (giveUp) hooks.giveUp = [&] { return giveUp(*host); };
  return playInProcess(std::move(args), std::move(hooks));
}

// chunkSize sets how many bytes the host hands over at a time; small values place chunk borders in
// the middle of words.
ZpHostDocument document(std::string bytes, size_t chunkSize = 256000) {
  ZpHostDocument result;
  result.bytes = std::move(bytes);
  result.chunkSize = chunkSize;
  return result;
}

TEST(HeadlessPlayerTest, AWorldStreamedInOneByteOrLargeChunksGivesTheSameTree) {
  std::string const bytes = goodWorld("geometry.wrl");
  ASSERT_FALSE(bytes.empty());
  std::string trees[2];
  // With chunks of one byte every token longer than a character arrives in pieces, so the parser
  // has to carry its state from one chunk to the next.
  size_t const chunks[2] = {1, 256000};
  for (int i = 0; i < 2; ++i) {
    // The world's texture image is served beside it.
    PlayerRun const run = play({"http://example.test/geometry.wrl"},
                               {{"http://example.test/geometry.wrl", document(bytes, chunks[i])},
                                {"http://example.test/checker.png", document(goodWorld("checker.png"))}},
                               [&](ZpScene& scene) { trees[i] = writtenWorld(scene); });
    EXPECT_EQ(run.status, 0) << run.log;
  }
  // Two empty trees would also be equal, so the text must first be shown to hold a node known to
  // be in the world.
  EXPECT_NE(trees[0].find("IndexedFaceSet"), std::string::npos);
  EXPECT_EQ(trees[0], trees[1]);
}

TEST(HeadlessPlayerTest, TheWorldsDownloadIsReleasedOnceBuilt) {
  // Starts at a value that fails the check at the end, so a hook that is never called cannot pass
  // for a released download.
  size_t requests = 99;
  PlayerRun const run = play({"http://example.test/w.wrl"}, {{"http://example.test/w.wrl", document(world("Group { }\n"))}},
                       [&](ZpScene&) {
                         // The last reference may go on the worker just after the gate opens.
                         auto* globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
                         // Polls up to 2000 times with a pause of 1 ms, so a download that is
                         // never released fails the test after a few seconds instead of hanging
                         // it.
                         for (int tries = 0; tries < 2000; ++tries) {
                           requests = static_cast<size_t>(globals->getFetchList()->getRequestCount());
                           if (requests == 0) break;
                           std::this_thread::sleep_for(std::chrono::milliseconds(1));
                         }
                       });
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_EQ(requests, 0u);
}

TEST(HeadlessPlayerTest, TheLogEndsWithTheSummary) {
  // The document is registered under the address with its fragment, exactly as it is asked for.
  // The world itself arrives; just the viewpoint named by the fragment is missing from it.
  PlayerRun const run = play({"http://example.test/w.wrl#nowhere"},
                       {{"http://example.test/w.wrl#nowhere", document(world("DEF vp Viewpoint { }\n"))}});
  EXPECT_EQ(run.status, 0);  // a warning does not fail the run
  EXPECT_NE(run.log.find("warning: Viewpoint node named 'nowhere' not found\n"), std::string::npos) << run.log;
  // Searching from size - 2 skips the newline that ends the log and finds the one before the last
  // line. For "a\nb\n" the search starts at index 2, finds index 1, and the text from index 2 is
  // "b\n".
  EXPECT_EQ(run.log.substr(run.log.rfind('\n', run.log.size() - 2) + 1), "errors: 0, warnings: 1\n");
}

TEST(HeadlessPlayerTest, AParseErrorMidWorldFailsTheRunWithTheErrorInTheLog) {
  PlayerRun const run = play({"http://example.test/bad.wrl"},
                       {{"http://example.test/bad.wrl",
                         document(world("Group { }\nTransform { translation 1 2 oops }\nGroup { }\n"), 5)}});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.log.find("error: Error parsing 'oops' at line 3 of 'http://example.test/bad.wrl': invalid value"),
            std::string::npos)
      << run.log;
}

TEST(HeadlessPlayerTest, AWorldWaitsForItsExternProtoDefinition) {
  bool built = false;
  // The EXTERNPROTO gives a relative address, so the definition is found only if it is resolved
  // against the world's own address to the second document's key.
  PlayerRun const run = play({"--time", "0.5", "http://example.test/w.wrl"},
                       {{"http://example.test/w.wrl", document(world(R"(
EXTERNPROTO Spinner [ exposedField SFVec3f translation ] "lib.wrl#Spinner"
DEF S Spinner { translation 1 2 3 }
)"))},
                        {"http://example.test/lib.wrl#Spinner", document(world(R"(
PROTO Spinner [ exposedField SFVec3f translation 0 0 0 ] { Transform { translation IS translation } }
)"))}},
                       [&](ZpScene& scene) {
                         onWorker(scene, [&] {
                           ZpNode* const node = scene.getSceneManager()->getNode(VbString("S"));
                           // The node has to exist under its DEF name and also be an instance of
                           // the prototype; a placeholder of another kind would not do.
                           built = node != nullptr && node->isProtoNode();
                         });
                       });
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_TRUE(built);
}

// A string made on the transaction thread waits there (in a flush) for its EXTERNPROTO
// definition, which the host's loop delivers on the user-interface thread: neither world
// time nor the shutdown may then have that thread wait on the transaction thread.
TEST(HeadlessPlayerTest, AStringWaitingForItsDefinitionStallsNeitherTimeNorShutdown) {
  // Without --time the run goes to its shutdown with the string still waiting; with it, world time
  // has to advance meanwhile as well.
  for (std::vector<char const*> const& timeArgs : {std::vector<char const*>{}, std::vector<char const*>{"--time", "0.5"}}) {
    SCOPED_TRACE(timeArgs.size());
    ZpHostDocument definition = document(world(R"(
PROTO Spinner [ exposedField SFVec3f translation 0 0 0 ] { Transform { translation IS translation } }
)"));
    definition.manual = true;  // never stepped: the definition is still on its way at the end
    // Atomic because the transaction thread sets it while the test's own thread goes on.
    std::atomic<bool> returned{false};
    bool flushing = false;
    VbArray<ZpNode*>* nodes = nullptr;
    std::vector<char const*> args = timeArgs;
    args.push_back("http://example.test/w.wrl");
    PlayerRun const run = play(
        args,
        {{"http://example.test/w.wrl", document(world("Group { }\n"))},
         {"http://example.test/lib.wrl#Spinner", definition}},
        [&](ZpScene& scene) {
          ZpSceneManager* const manager = scene.getSceneManager();
          // manager is captured by value because it is a local of this hook, which returns while
          // the transaction is still waiting. The variables captured by reference live in the
          // test's loop body and outlast the run. The work is submitted and not waited for:
          // waiting here would keep the player's loop from running.
          auto* create = new OnWorker([&, manager] {
            nodes = manager->createVrmlFromString(VbString(
                "EXTERNPROTO Spinner [ exposedField SFVec3f translation ] \"http://example.test/lib.wrl#Spinner\"\n"
                "Spinner { }\n"));
            returned = true;
          });
          manager->getTransactionManager()->submitTransaction(create, 0, ZpTransactionManager::kRender);
          // Back to the player only once the string's flush waits for the loop.
          ZpTransactionManager* const transactions = manager->getTransactionManager();
          // The spin has an upper bound, so a flush that never starts ends in a failed check
          // below. The state is read once more after the loop to tell the two ways out apart.
          for (int i = 0; i < 5000000 && !transactions->isFlushing(); ++i) std::this_thread::yield();
          flushing = transactions->isFlushing();
        });
    EXPECT_TRUE(flushing);
    // The creating call has to come back by the end of the run although its definition never
    // arrived; a thread left waiting would show here.
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(nodes, nullptr) << "its definition never came";
    EXPECT_EQ(run.status, 0) << run.log;
    // Does nothing for the expected null and frees the array if the check above has failed.
    delete nodes;
  }
}

// Covers both ways in: an address whose server refuses, and a path on disk that does not exist.
// Both end with status 1.
TEST(HeadlessPlayerTest, WorldsThatDoNotArriveFailTheRun) {
  ZpHostDocument refused;
  refused.fails = true;
  PlayerRun const failed = play({"http://example.test/gone.wrl"}, {{"http://example.test/gone.wrl", refused}});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.log.find("Unable to load the world 'http://example.test/gone.wrl'"), std::string::npos)
      << failed.log;

  PlayerRun const missing = play({"/nonexistent/folder/world.wrl"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.log.find("Unable to load the world"), std::string::npos) << missing.log;
}

TEST(HeadlessPlayerTest, AGzipWorldFromAFileLoads) {
  std::string const path = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/compressed.wrl.gz";
  bool hasNodes = false;
  PlayerRun const run = play({path.c_str()}, {}, [&](ZpScene& scene) { hasNodes = !writtenWorld(scene).empty(); });
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_TRUE(hasNodes);
}

// Moving on by one character counts overlapping matches too, so "aa" occurs twice in "aaa".
// Messages checked for exactly one occurrence are thus caught when they are logged twice.
size_t occurrences(std::string const& text, std::string const& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Each way a world can fail to arrive says once what happened, and nothing about an
// empty file.
TEST(HeadlessPlayerTest, WorldsThatCannotBeReadSayWhatHappened) {
  // mkdtemp replaces the XXXXXX in place, so the string must be writable and later paths have to
  // be built after the call.
  std::string folder = "/tmp/halvorn-player-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  auto file = [&](char const* name, std::string const& bytes) {
    std::string const path = folder + "/" + name;
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is returned. The calls in the table below therefore create their files before the first
    // run starts.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };
  ZpHostDocument refused;
  refused.fails = true;
  struct Case {
    std::string world;
    std::string message;
  } const cases[] = {
      {folder + "/absent.wrl", "warning: cannot open '" + folder + "/absent.wrl': no such file\n"},
      {folder, "warning: '" + folder + "' is a folder\n"},
      {file("plain.wrl", "Shape { geometry Box { } }\n# and enough text to be looked at\n"),
       "warning: 'file://" + folder + "/plain.wrl' is not a VRML file: it does not begin with \"#VRML V2.0 utf8\"\n"},
      {file("old.wrl", "#VRML V1.0 ascii\nSeparator { Cube { } }\n"),
       "warning: VRML 1.0 worlds need the converter library, which is not installed\n"},
      {"http://example.test/gone.wrl", "error: Unable to load the world 'http://example.test/gone.wrl'\n"},
      // A file that arrives with nothing in it is what the empty-file message is for.
      {file("empty.wrl", ""), "error: File is empty: 'file://" + folder + "/empty.wrl'\n"},
  };
  for (Case const& c : cases) {
    PlayerRun const run = play({c.world.c_str()}, {{"http://example.test/gone.wrl", refused}});
    // The empty file is the odd case: it arrives, so its own message takes the place of the
    // general one. Each run must show exactly one of the two.
    bool const empty = c.world.ends_with("empty.wrl");
    EXPECT_EQ(run.status, 1) << run.log;
    EXPECT_EQ(occurrences(run.log, c.message), 1u) << c.message << "\n" << run.log;
    EXPECT_EQ(occurrences(run.log, "Unable to load the world '" + c.world + "'"), empty ? 0u : 1u) << run.log;
    EXPECT_EQ(occurrences(run.log, "File is empty"), empty ? 1u : 0u) << run.log;
    EXPECT_EQ(run.log.find("#EMPTY"), std::string::npos) << run.log;
  }
  std::system(("rm -rf '" + folder + "'").c_str());
}

// The player gives up on a world whose definitions never come, and says which.
TEST(HeadlessPlayerTest, GivingUpOnAWorldNamesTheDownloadsItStillWaitsFor) {
  // The definition is valid, but as a manual document it moves only when advance() is called, and
  // the callback below asks for zero steps.
  ZpHostDocument stalled = document(world("PROTO Spinner [ ] { Group { } }\n"));
  stalled.manual = true;
  PlayerRun const run = play({"http://example.test/w.wrl"},
                             {{"http://example.test/w.wrl", document(world(R"(
EXTERNPROTO Spinner [ ] "lib.wrl#Spinner"
Spinner { }
)"))},
                              {"http://example.test/lib.wrl#Spinner", stalled}},
                             {},
                             [](ZpHeadlessContainer& host) {
                               // Once the definition was asked for, the world cannot open.
                               return host.getDownloads().advance("http://example.test/lib.wrl#Spinner", 0);
                             });
  EXPECT_EQ(run.status, 1) << run.log;
  // The message is checked in two parts because the number of seconds between them differs from
  // run to run.
  EXPECT_NE(run.log.find("error: Unable to load the world 'http://example.test/w.wrl': gave up after "),
            std::string::npos)
      << run.log;
  EXPECT_NE(run.log.find(" s still waiting for 'http://example.test/lib.wrl#Spinner'\n"), std::string::npos) << run.log;
}

// The colour of the time quad below at world time t (seconds after 1970).
std::array<float, 3> timeColour(double t) {
  // The remainder is taken in double before narrowing: near 1e9 a float moves in steps of 64 s,
  // which would swallow the 8 s cycle. At t = 2 the phase is 0.25 and the colour (0.25, 0.75,
  // 0.5).
  float const phase = static_cast<float>(std::fmod(t, 8.0) / 8.0);
  return {phase, 1.0f - phase, 0.5f};
}

// A world root that draws, before the eye, a quad in the colour of the world time it is
// drawn at, lit head-on by a white light so that its colour is its diffuse colour. Each new
// colour gets a quad of its own: the back-end keeps applying a material it has seen.
class TimeQuadRoot : public viewtest::FakeNode {
public:
  explicit TimeQuadRoot(ZpSceneManager* manager) : manager_(manager) {
    // Neither the light nor the quads have an ambient part, so nothing is added to the diffuse
    // colour that the test compares.
    light_->intensity = 1.0f;
    light_->ambientIntensity = 0.0f;
    light_->direction = ZptVec3f(0, 0, -1);
    place_.setTranslate(ZptVec3f(0, 0, -3));
    // No quad exists until the first drawing, so the bounds come from a sample one. They are moved
    // by the same matrix as the drawn quads; the two must stay in step.
    viewtest::Held<viewtest::FakeQuad> sample;
    box = sample->getBBox();
    box.transform(place_);
    onRender = [this](ZpRenderer* renderer) {
      std::array<float, 3> const colour = timeColour(manager_->getEventTime()->getValue());
      // The empty test comes first because back() on an empty vector is undefined. Both vectors
      // grow together, so the last colour is that of the last quad, and drawing again at an
      // unchanged colour reuses that quad.
      if (quads_.empty() || colour != colours_.back()) {
        auto* quad = new viewtest::FakeQuad();
        // This reference is the root's own and is given back in the destructor.
        quad->ref();
        std::copy(colour.begin(), colour.end(), quad->diffuse);
        quad->ambientIntensity = 0.0f;
        quads_.push_back(quad);
        colours_.push_back(colour);
      }
      // The light is added for this drawing and taken away again after it, so repeated drawings do
      // not pile up lights. The result may be null, in which case there is nothing to remove.
      ZpRendererLight* const light = renderer->addDirectionalLight(light_.get());
      renderer->pushMatrix(place_);
      quads_.back()->renderTraverse(renderer);
      renderer->popMatrix();
      if (light != nullptr) renderer->removeLight(light);
    };
  }
  ~TimeQuadRoot() override {
    for (viewtest::FakeQuad* quad : quads_) quad->unref();
  }
  // The quads' back-end objects go with the world, before the back-end does.
  void activateTraverse(uint32_t on) override {
    // Only switching off matters here. The quads themselves stay alive until the destructor; just
    // their back-end objects are dropped.
    if (on != 0) return;
    for (viewtest::FakeQuad* quad : quads_) quad->dropKelObjects();
  }

private:
  ZpSceneManager* manager_;
  // Holds one reference to each quad. Entry i here was made for entry i of colours_, so the two
  // must be extended together.
  std::vector<viewtest::FakeQuad*> quads_;
  std::vector<std::array<float, 3>> colours_;
  viewtest::Held<viewtest::FakeLight> light_;
  ZptMatrix place_;
};

// Snapshots of a world whose root is the time quad, at the given --time; the centre pixel.
struct TimeSnapshot {
  PlayerRun run;
  std::string file;
};

// The file on disk holds the header alone and serves to get the player started; the root under
// test replaces its world in the worldLoaded hook, before the snapshot is drawn.
TimeSnapshot snapshotTimeQuad(std::string const& folder, char const* name, char const* seconds) {
  std::string const worldFile = folder + "/empty.wrl";
  std::ofstream(worldFile) << "#VRML V2.0 utf8\n";
  TimeSnapshot shot;
  shot.file = folder + "/" + name;
  ZpHeadlessPlayer::Hooks hooks;
  hooks.worldLoaded = [](ZpScene& scene) {
    ZpSceneManager* const manager = scene.getSceneManager();
    onWorker(scene, [manager] {
      auto* root = new TimeQuadRoot(manager);
      // Holds the new root through installWorld. Giving this reference back afterwards leaves its
      // lifetime to the installed world.
      root->ref();
      manager->installWorld(VbString("file:///time-quad.wrl"), root);
      root->unref();
    });
    // The quad's own light alone: the default NavigationInfo, bound again with the world,
    // turned the headlight on.
    onWorker(scene, [manager] { manager->getNavController()->setHeadlight(false); });
  };
  shot.run = playInProcess({"--size", "160x120", "--time", seconds, "--snapshot", shot.file.c_str(), worldFile.c_str()},
                           std::move(hooks));
  return shot;
}

TEST(HeadlessPlayerTest, ASnapshotShowsTheWorldAtItsTimeAndRepeatsExactly) {
  std::string const folder = ::testing::TempDir() + "halvorn_time_quad_" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  struct Case {
    char const* seconds;
    double time;
  };
  // Two seconds are a quarter of the 8 s cycle, so the two cases expect clearly different colours
  // and a snapshot that ignored --time would fail one of them.
  for (Case const& c : {Case{"0", 0.0}, Case{"2", 2.0}}) {
    TimeSnapshot const first = snapshotTimeQuad(folder, "first.png", c.seconds);
    ASSERT_EQ(first.run.status, 0) << first.run.log;
    PngImage image;
    std::string error;
    ASSERT_TRUE(PngImage::read(first.file, image, error)) << error;
    ASSERT_EQ(image.width, 160u);
    ASSERT_EQ(image.height, 120u);
    // World time in a snapshot run counts from a fixed start, not from the clock, so the expected
    // colour can be worked out here with the function the root draws with.
    std::array<float, 3> const colour = timeColour(ZpHeadlessPlayer::kSnapshotStart + c.time);
    // Row 60, column 80 of a picture 160 wide is index 9680. The size checks above make this index
    // valid.
    uint32_t const centre = image.pixels[60 * 160 + 80];
    for (int channel = 0; channel < 3; ++channel) {
      int const expected = static_cast<int>(std::lround(colour[channel] * 255.0f));
      // Red lies in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so channels 0, 1 and 2
      // shift by 16, 8 and 0.
      int const shown = static_cast<int>((centre >> (16 - 8 * channel)) & 0xff);
      EXPECT_NEAR(shown, expected, GoldenFrame::kTolerance) << "--time " << c.seconds << ", channel " << channel;
    }
    // The quad does not reach the corners.
    EXPECT_NE(image.pixels[0], centre) << "--time " << c.seconds;

    // Another run gives the same file, byte for byte.
    TimeSnapshot const second = snapshotTimeQuad(folder, "second.png", c.seconds);
    // The second run writes under another name, so the first file is still there to compare with.
    // Its status is checked first because two unreadable files would compare equal.
    ASSERT_EQ(second.run.status, 0) << second.run.log;
    EXPECT_EQ(readFile(first.file), readFile(second.file)) << "--time " << c.seconds;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
