// Background: the colour bands from the four angle and colour fields, the sphere that shows
// them, the face images downloaded from a host, and the background object the renderer
// gets each frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FunctionTransaction.h"
#include "RouteTestSupport.h"
#include "ScopedLogEcho.h"
#include "UrnTestSupport.h"
#include "ZpBackground.h"
#include "ZpBackgroundBands.h"
#include "ZpBackgroundFace.h"
#include "ZpBackgroundFaceFetch.h"
#include "ZpHeadlessContainer.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpStreamReceiver.h"
#include "ZpTransactionManager.h"
#include "ZpValueText.h"
#include "support/BehaviourTestNodes.h"
#include "support/PngFixture.h"
#include "support/RendererFixture.h"
#include "support/RendererView.h"

namespace {

using namespace behaviourtest;
constexpr float h = ZpBackgroundBands::kHalfPi;

struct Band {
  float elevation;
  float r, g, b;
};

struct BandCase {
  char const* name;
  std::vector<VbColor> sky;
  std::vector<float> skyAngles;
  std::vector<VbColor> ground;
  std::vector<float> groundAngles;
  std::vector<Band> expected;
};

VbColor const blue(0, 0, 1), white(1, 1, 1), red(1, 0, 0), green(0, 1, 0);
VbColor const soil(0.2f, 0.1f, 0), grass(0.4f, 0.3f, 0.1f);

std::string describe(std::vector<ZpBackgroundBands::Edge> const& edges) {
  std::string text;
  for (auto const& e : edges) {
    float const* c = e.colour.getValue();
    text += "(" + std::to_string(e.elevation) + ": " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " +
            std::to_string(c[2]) + ") ";
  }
  return text;
}

TEST(BackgroundBands, EdgesFollowTheAnglesAndColours) {
  BandCase const cases[] = {
      {"nothing given", {}, {}, {}, {}, {{0, 0, 0, 0}}},
      {"one sky colour", {blue}, {}, {}, {}, {{0, 0, 0, 1}}},
      {"two colours over the whole sphere", {blue, white}, {3.1416f}, {}, {},
       {{-h, 1, 1, 1}, {0, 0.5f, 0.5f, 1}, {h, 0, 0, 1}}},
      {"the last sky colour fills the lower half", {blue, white}, {1.57f}, {}, {},
       {{-h, 1, 1, 1}, {h - 1.57f, 1, 1, 1}, {h - 1.57f, 1, 1, 1}, {h, 0, 0, 1}}},
      {"hard change from ground to sky", {blue}, {}, {soil, grass}, {1.5f},
       {{-h, 0.2f, 0.1f, 0}, {1.5f - h, 0.4f, 0.3f, 0.1f}, {1.5f - h, 0, 0, 1}, {h, 0, 0, 1}, {h, 0, 0, 1}}},
      {"colours beyond the angles are ignored", {blue, white, red, green}, {1.0f}, {}, {},
       {{-h, 1, 1, 1}, {h - 1.0f, 1, 1, 1}, {h - 1.0f, 1, 1, 1}, {h, 0, 0, 1}}},
      {"sky colour interpolated where the ground ends", {blue, white, green}, {1.0f, 2.5f}, {soil, grass}, {1.0f},
       {{-h, 0.2f, 0.1f, 0},
        {1.0f - h, 0.4f, 0.3f, 0.1f},
        {1.0f - h, 0.23893f, 1, 0.23893f},
        {h - 1.0f, 1, 1, 1},
        {h, 0, 0, 1}}},
      {"far from every edge the horizon gets one", {}, {}, {soil, red, blue}, {0.3f, 2.9f},
       {{-h, 0.2f, 0.1f, 0}, {0.3f - h, 1, 0, 0}, {0, 0.51123f, 0, 0.48877f}, {2.9f - h, 0, 0, 1}}},
      {"two equal ground colours are one band", {}, {}, {grass, grass}, {0.5f}, {{0, 0.4f, 0.3f, 0.1f}}},
  };
  for (BandCase const& c : cases) {
    ZpBackgroundBands bands;
    bands.compute(c.sky, c.skyAngles, c.ground, c.groundAngles);
    auto const& edges = bands.edges();
    ASSERT_EQ(edges.size(), c.expected.size()) << c.name << ": " << describe(edges);
    for (size_t i = 0; i < edges.size(); ++i) {
      float const* colour = edges[i].colour.getValue();
      Band const& want = c.expected[i];
      EXPECT_NEAR(edges[i].elevation, want.elevation, 1e-4f) << c.name << " edge " << i << ": " << describe(edges);
      EXPECT_NEAR(colour[0], want.r, 1e-4f) << c.name << " edge " << i << ": " << describe(edges);
      EXPECT_NEAR(colour[1], want.g, 1e-4f) << c.name << " edge " << i << ": " << describe(edges);
      EXPECT_NEAR(colour[2], want.b, 1e-4f) << c.name << " edge " << i << ": " << describe(edges);
    }
  }
}

TEST(BackgroundBands, TheSphereHasOneRingPerRisingEdgeAndAStepOnlyChangesColour) {
  ZpBackgroundBands bands;
  // Edges -h, -0.07, -0.07 (step), h, h (step): two rising bands.
  bands.compute({blue}, {}, {soil, grass}, {1.5f});
  ASSERT_EQ(bands.risingCount(), 2);
  ZpBackgroundBands::Mesh const mesh = bands.buildSphere();
  EXPECT_EQ(mesh.vertices.size(), size_t(16 * 3 * 3));
  EXPECT_EQ(mesh.coordIndex.size(), size_t(128 * 2));
  EXPECT_EQ(mesh.colourIndex.size(), size_t(128 * 2));
  EXPECT_EQ(mesh.colours.size(), size_t(5 * 3));
  // First band from the ground's bottom colour to its top; the second starts blue.
  EXPECT_EQ(std::vector<int>(mesh.colourIndex.begin(), mesh.colourIndex.begin() + 8),
            (std::vector<int>{0, 1, 0, -1, 1, 0, 1, -1}));
  EXPECT_EQ(std::vector<int>(mesh.colourIndex.begin() + 128, mesh.colourIndex.begin() + 136),
            (std::vector<int>{2, 3, 2, -1, 3, 2, 3, -1}));
  EXPECT_EQ(std::vector<int>(mesh.coordIndex.begin() + 120, mesh.coordIndex.begin() + 128),
            (std::vector<int>{15, 31, 0, -1, 16, 0, 31, -1}))
      << "the ring closes on itself";
  // Bottom ring at the south pole, top ring at the north pole, all on the unit sphere.
  EXPECT_FLOAT_EQ(mesh.vertices[1], -1.0f);
  EXPECT_NEAR(mesh.vertices[mesh.vertices.size() - 2], 1.0f, 1e-6f);
  for (size_t v = 0; v < mesh.vertices.size(); v += 3) {
    float const length = std::sqrt(mesh.vertices[v] * mesh.vertices[v] + mesh.vertices[v + 1] * mesh.vertices[v + 1] +
                                    mesh.vertices[v + 2] * mesh.vertices[v + 2]);
    EXPECT_NEAR(length, 1.0f, 1e-5f) << "vertex " << v / 3;
  }
}

// Back-end calls by kind of object: "background2.reset()" reads "background.reset()".
std::vector<std::string> byKind(std::vector<std::string> const& log) {
  std::vector<std::string> calls;
  for (std::string const& entry : log) {
    size_t const dot = entry.find('.');
    size_t end = dot;
    while (end > 0 && std::isdigit(static_cast<unsigned char>(entry[end - 1])) != 0) --end;
    calls.push_back(entry.substr(0, end) + entry.substr(dot));
  }
  return calls;
}

bool has(std::vector<std::string> const& log, std::string const& entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

size_t countPrefix(std::vector<std::string> const& log, std::string const& prefix) {
  return static_cast<size_t>(
      std::count_if(log.begin(), log.end(), [&](std::string const& e) { return e.rfind(prefix, 0) == 0; }));
}

// A field set from VRML text and the node told, as an event does.
void change(ZpNode* node, char const* field, char const* text) {
  unsigned short const index = fieldIndex(node, field);
  ZpValueText::assign(*node->getNodeData()->getField(index), text);
  node->eventInChanged(static_cast<short>(index));
}

// The sky sphere a frame built: its vertex count and index list length (zero when the frame
// built none). The sphere's lists are the last ones given before its flags.
struct SphereSize {
  int vertices = 0;
  size_t indices = 0;
};

SphereSize sphereOf(std::vector<std::string> const& log) {
  SphereSize size;
  std::string vertices;
  std::string indices;
  for (std::string const& entry : log) {
    if (entry.rfind("coordinates.setData(", 0) == 0) vertices = entry;
    if (entry.rfind("faceset.setCoordIndex(", 0) == 0) indices = entry;
    if (entry != "faceset.setFlags(31, 31)") continue;
    size.vertices = vertices.empty() ? 0 : std::stoi(vertices.substr(vertices.find('(') + 1));
    std::istringstream list(indices.substr(indices.find('(') + 1));
    size.indices = 0;
    for (int index = 0; list >> index;) ++size.indices;
  }
  return size;
}

class BackgroundNode : public ::testing::Test {
protected:
  NodeRef make(std::vector<std::pair<char const*, char const*>> const& fields) {
    NodeRef node(build(proto.get()));
    for (auto const& [field, text] : fields) give(node.get(), field, text);
    return node;
  }
  std::vector<std::string> frame(ZpBackground* background) {
    fixture.backEnd.log.clear();
    background->prepareKelBackground(fixture.renderer.get());
    return byKind(fixture.backEnd.log);
  }

  viewtest::RendererFixture fixture;
  ProtoPtr proto = protoOf<ZpBackground>("Background");
};

TEST_F(BackgroundNode, OneBandClearsToItsColourAndBuildsNoSphere) {
  for (auto [sky, want] : {std::pair{"[]", "background.setColor(0 0 0)"},
                           std::pair{"[ 0 0 1 ]", "background.setColor(0 0 1)"}}) {
    NodeRef node = make({{"skyColor", sky}});
    auto* background = node.as<ZpBackground>();
    std::vector<std::string> const log = frame(background);
    EXPECT_TRUE(has(log, want)) << sky << ": " << ::testing::PrintToString(log);
    EXPECT_EQ(countPrefix(log, "background.addFaceSet"), 0u) << sky;
    EXPECT_FALSE(background->hasSkySphere()) << sky;
  }
}

TEST_F(BackgroundNode, BandsMakeASphereOnceAndAColourChangeRebuildsItAtTheNextFrame) {
  NodeRef node = make({{"skyColor", "[ 0 0 1, 1 1 1 ]"}, {"skyAngle", "[ 3.1416 ]"}});
  auto* background = node.as<ZpBackground>();
  std::vector<std::string> log = frame(background);
  EXPECT_TRUE(has(log, "background.setMatrix()"));
  EXPECT_TRUE(has(log, "faceset.setFlags(31, 31)")) << ::testing::PrintToString(log);
  EXPECT_EQ(countPrefix(log, "background.addFaceSet"), 1u);
  EXPECT_TRUE(background->hasSkySphere());
  EXPECT_EQ(background->getBands().count(), 3);
  // Two rising edges: three rings of 16 vertices, 32 triangles of four entries per band.
  EXPECT_EQ(sphereOf(log).vertices, 16 * 3);
  EXPECT_EQ(sphereOf(log).indices, size_t(128 * 2));

  log = frame(background);
  EXPECT_EQ(log, (std::vector<std::string>{"background.setMatrix()"})) << "only the matrix, every frame";

  change(node.get(), "skyColor", "[ 1 0 0, 0 1 0, 0 0 1 ]");
  change(node.get(), "skyAngle", "[ 1, 2 ]");
  log = frame(background);
  EXPECT_EQ(countPrefix(log, "background.addFaceSet"), 1u);
  EXPECT_GT(background->getBands().count(), 3);
  EXPECT_EQ(background->getBands().edges().back().colour.getValue()[0], 1.0f) << "zenith takes the first colour";
  int32_t const rising = background->getBands().risingCount();
  EXPECT_EQ(rising, 3);
  EXPECT_EQ(sphereOf(log).vertices, 16 * (rising + 1)) << "the sphere is rebuilt for the new bands";
  EXPECT_EQ(sphereOf(log).indices, size_t(128 * rising));
}

// A sky of thousands of colours draws kMaxBandColours of them, evenly spread from the first
// to the last with the angles of their edges, so that the sphere costs what a few hundred
// bands cost; each field that is cut says so once.
TEST_F(BackgroundNode, ColoursBeyondTheBoundAreSpreadOverTheBoundAndToldOnce) {
  int const many = 5000;
  std::string sky = "[", angles = "[";
  for (int i = 0; i < many; ++i) {
    sky += " " + std::to_string(double(i) / (many - 1)) + " 0 1,";
    if (i > 0) angles += " " + std::to_string(1.5 * i / many);
  }
  sky += " ]";
  angles += " ]";
  urntest::LogCapture log;
  NodeRef node = make({{"skyColor", sky.c_str()}, {"skyAngle", angles.c_str()}, {"groundColor", "[ 0 1 0, 0 0 0 ]"},
                       {"groundAngle", "[ 1 ]"}});
  auto* background = node.as<ZpBackground>();
  std::vector<std::string> frameLog = frame(background);
  ZpBackgroundBands const& bands = background->getBands();
  // The ground's two colours, the sky's bound and the few edges where they meet.
  EXPECT_LE(bands.count(), 2 + ZpBackground::kMaxBandColours + 4);
  EXPECT_GE(bands.count(), ZpBackground::kMaxBandColours);
  EXPECT_EQ(bands.edges().back().colour.getValue()[0], 0.0f) << "the zenith keeps the first colour";
  float highest = -10.0f;
  float reddest = 0.0f;
  for (auto const& edge : bands.edges()) {
    EXPECT_GE(edge.elevation, highest) << "edges still rise";
    highest = std::max(highest, edge.elevation);
    reddest = std::max(reddest, edge.colour.getValue()[0]);
  }
  EXPECT_GT(reddest, 0.9f) << "the sky's last colours are among those drawn";
  EXPECT_LE(sphereOf(frameLog).vertices, 16 * (ZpBackground::kMaxBandColours + 4));

  change(node.get(), "skyAngle", angles.c_str());
  frame(background);
  std::string const text = log.text();
  EXPECT_EQ(urntest::countOf(text, "Background skyColor has 5000 colours with their angles; 256 of them"), 1u) << text;
  EXPECT_EQ(urntest::countOf(text, "groundColor"), 0u) << text;
}

TEST_F(BackgroundNode, TheOrientationDropsScaleAndTranslationOfTheParents) {
  NodeRef node = make({});
  auto* background = node.as<ZpBackground>();
  background->activateTraverse(1);
  routetest::CodeLog quiet;
  background->bind(1);
  ASSERT_EQ(background->getKidType(), ZpBackground::kBoundKid);
  // A quarter turn about y, scaled by 3 and moved away.
  float const turned[16] = {0, 0, -3, 0, 0, 3, 0, 0, 3, 0, 0, 0, 5, 6, 7, 1};
  fixture.renderer->pushMatrix(ZptMatrix(turned));
  background->preRenderTraverse(fixture.renderer.get(), 0xBF);
  fixture.renderer->popMatrix();
  float const want[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(background->getOrientation()[i], want[i], 1e-6f) << i;
  background->activateTraverse(0);
}

// A headless host whose downloads table serves documents from memory and which counts the
// requests of each URL. Downloads arrive in small chunks on the test's thread, the host's
// loop, while the face images are read on the transaction thread.
class ServingHost : public ZpHeadlessContainer {
public:
  uint32_t fetchUrl(VbString const& url, VbString const* target, ZpFetchRequest* request) override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      ++requests_[url.str()];
    }
    return ZpHeadlessContainer::fetchUrl(url, target, request);
  }
  int32_t requests(std::string const& url) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto const found = requests_.find(url);
    return found != requests_.end() ? found->second : 0;
  }

private:
  mutable std::mutex mutex_;
  std::map<std::string, int32_t> requests_;
};

// What a served document holds.
enum class Served { Rgb, Rgba, Text, Fails };

std::string const kSite = "http://faces.test/";

std::string pngOf(int colorType) {
  PngFixture png;
  png.width = 2, png.height = 2, png.colorType = colorType;
  for (int i = 0; i < 4 * png.channels(); ++i) png.samples.push_back(static_cast<unsigned>(40 + i * 13));
  Bytes const bytes = png.encode();
  return std::string(bytes.begin(), bytes.end());
}

// A scene in a serving host, its view drawing through a renderer on the recording back-end
// (or no view at all); Backgrounds are made, changed and drawn on the transaction thread.
class BackgroundFaces : public urntest::AppFixture {
protected:
  void SetUp() override {
    AppFixture::SetUp();
    scene = openScene(&host);
    ASSERT_NE(scene, nullptr);
    manager = scene->getSceneManager();
    host.getDownloads().setReceiver(&streams);
    host.getDownloads().setServesLocalFiles(false);
    useRenderer(true);
  }
  void TearDown() override {
    if (scene != nullptr) {
      deliver();
      onWorker([this] {
        for (ZpNode* node : nodes_) node->unref();
        nodes_.clear();
      });
      host.getDownloads().setReceiver(nullptr);
      host.getLoop().runUntilIdle();
      scene->attachView(nullptr);
    }
    closeScene(scene);
    AppFixture::TearDown();
  }

  void onWorker(std::function<void()> work) {
    HeldTransaction transaction(new FunctionTransaction([&work] {
      work();
      return ZP_SUCCESS;
    }));
    EXPECT_EQ(manager->getTransactionManager()->submitTransaction(transaction.get(), 1, ZpTransactionManager::kRender),
              ZP_TM_RAN);
  }
  // The scene's view answers the test's renderer, or the scene has no view.
  void useRenderer(bool on) {
    ZpRenderer* const renderer = drawing.renderer.get();
    scene->attachView(on ? new viewtest::RendererView(renderer) : nullptr);
  }
  // A manual document takes each step (open, its one chunk, end) when the test advances it.
  void serve(std::string const& name, Served what, bool manual = false) {
    ZpHostDocument document;
    switch (what) {
      case Served::Rgb: document.bytes = pngOf(2); break;
      case Served::Rgba: document.bytes = pngOf(6); break;
      case Served::Text: document.bytes = "plain text, no picture\n"; break;
      case Served::Fails: document.fails = true; break;
    }
    // The text has no type: like a local file, it is taken for what its name says.
    document.mimeType = what == Served::Text ? "" : "image/png";
    document.chunkSize = manual ? document.bytes.size() : 61;
    document.delayTurns = 1;
    document.manual = manual;
    host.getDownloads().addDocument(kSite + name, std::move(document));
  }
  // A Background with fields given as VRML text, initialised: its faces start downloading.
  ZpBackground* make(std::vector<std::pair<char const*, std::string>> const& fields) {
    ZpNode* node = nullptr;
    onWorker([&] {
      node = build(proto.get(), manager);
      for (auto const& [field, text] : fields) give(node, field, text.c_str());
      node->initialize(manager);
    });
    nodes_.push_back(node);
    return static_cast<ZpBackground*>(node);
  }
  void change(ZpBackground* background, char const* field, std::string const& text) {
    onWorker([&] { ::change(background, field, text.c_str()); });
  }
  // The host's loop runs until every download has ended; each face image was read on the
  // transaction thread while its download waited.
  void deliver() {
    EXPECT_TRUE(host.getLoop().runUntil([this] { return host.getDownloads().getActiveCount() == 0; }, 20000))
        << "downloads still running";
    onWorker([] {});
  }
  std::vector<std::string> frame(ZpBackground* background) {
    std::vector<std::string> log;
    onWorker([&] {
      drawing.backEnd.log.clear();
      background->prepareKelBackground(drawing.renderer.get());
      log = byKind(drawing.backEnd.log);
    });
    return log;
  }
  // Delivers the downloads while the transaction thread is busy: once a face's image
  // waits there to be read, act runs in its place. False when no image came to wait.
  bool whileHandedOver(ZpBackgroundFace* face, std::function<void()> act) {
    std::atomic<bool> waited{false};
    ZpBackgroundFaceFetch* const fetch = face->getFetch();
    if (fetch == nullptr) return false;
    HeldTransaction busy(new FunctionTransaction([&] {
      // A safety bound only: the image arrives while the test's thread delivers.
      auto const bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (fetch->getPendingCount() == 0 && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
      waited = fetch->getPendingCount() > 0;
      act();
      return ZP_SUCCESS;
    }));
    manager->getTransactionManager()->submitTransaction(busy.get(), 0, ZpTransactionManager::kRender);
    deliver();
    return waited.load();
  }
  // Transaction thread: the test's reference goes, and with it the node.
  void release(ZpBackground* background) {
    nodes_.erase(std::find(nodes_.begin(), nodes_.end(), background));
    background->unref();
  }
  // Back-end calls made since the last frame or take, e.g. while images arrived.
  std::vector<std::string> take() {
    std::vector<std::string> log;
    onWorker([&] {
      log = byKind(drawing.backEnd.log);
      drawing.backEnd.log.clear();
    });
    return log;
  }

  // Set before the scene's threads start: a report captured later must not change the
  // environment the scene's log reads meanwhile.
  ScopedLogEcho echo;
  ServingHost host;
  ZpStreamReceiver streams;
  viewtest::RendererFixture drawing;
  ZpScene* scene = nullptr;
  ZpSceneManager* manager = nullptr;
  ProtoPtr proto = protoOf<ZpBackground>("Background");

private:
  std::vector<ZpNode*> nodes_;
};

TEST_F(BackgroundFaces, EachFaceShowsTheFirstImageOfItsListAndReportsWhatItSkips) {
  struct Case {
    char const* name;
    char const* field;
    std::vector<std::pair<std::string, Served>> urls;
    std::vector<int32_t> requests;  // per URL, in list order
    bool shown;
    std::vector<std::pair<uint32_t, std::string>> reports;  // each exactly once
  };
  Case const cases[] = {
      // The host tells why each URL failed; the face adds nothing.
      {"every URL fails", "leftUrl", {{"gone_1.png", Served::Fails}, {"gone_2.png", Served::Fails}}, {1, 1}, false,
       {}},
      {"a file that is no image moves on to the next URL", "frontUrl",
       {{"words.png", Served::Text}, {"front.png", Served::Rgb}}, {1, 1}, true,
       {{0x80000515u, "Unknown image format '" + kSite + "words.png' for frontUrl"}}},
      {"the first image ends the list", "topUrl", {{"top.png", Served::Rgba}, {"never.png", Served::Rgb}}, {1, 0},
       true, {}},
  };
  for (Case const& c : cases) {
    std::string list = "[";
    for (auto const& [name, what] : c.urls) {
      serve(name, what);
      list += " \"" + kSite + name + "\"";
    }
    routetest::CodeLog reports;
    ZpBackground* const background = make({{c.field, list + " ]"}});
    deliver();
    std::vector<std::string> const log = frame(background);
    for (size_t i = 0; i < c.urls.size(); ++i)
      EXPECT_EQ(host.requests(kSite + c.urls[i].first), c.requests[i]) << c.name << ": " << c.urls[i].first;
    EXPECT_EQ(countPrefix(log, "background.addFaceSet"), c.shown ? 1u : 0u)
        << c.name << ": " << ::testing::PrintToString(log);
    auto const& lines = reports.lines();
    for (auto const& [code, text] : c.reports) {
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                              [&](auto const& line) { return line.code == code && line.text == text; }),
                1)
          << c.name << ": " << text;
    }
    for (auto const& line : lines) {
      bool const expected = std::any_of(c.reports.begin(), c.reports.end(),
                                        [&](auto const& report) { return report.first == line.code; });
      EXPECT_TRUE(line.level != "error" || expected) << c.name << ": " << line.text;
    }
  }
}

TEST_F(BackgroundFaces, SixOpaqueImagesHideTheSkyAndATranslucentFrontImageBringsItBack) {
  std::vector<std::pair<char const*, std::string>> fields = {{"skyColor", "[ 0 0 1, 1 1 1 ]"},
                                                             {"skyAngle", "[ 1.57 ]"}};
  char const* const faceFields[] = {"frontUrl", "bottomUrl", "backUrl", "leftUrl", "rightUrl", "topUrl"};
  for (char const* field : faceFields) {
    serve(std::string(field) + ".png", Served::Rgb);
    fields.emplace_back(field, "\"" + kSite + field + ".png\"");
  }
  ZpBackground* const background = make(fields);
  deliver();
  EXPECT_EQ(countPrefix(take(), "texture.setImage(2x2, row 6, format 1,"), 6u) << "six RGB textures";
  std::vector<std::string> log = frame(background);
  EXPECT_EQ(countPrefix(log, "background.addFaceSet"), 6u) << ::testing::PrintToString(log);
  EXPECT_EQ(sphereOf(log).vertices, 0) << "no sphere behind six opaque images";
  EXPECT_FALSE(background->hasSkySphere());

  serve("frontAlpha.png", Served::Rgba);
  change(background, "frontUrl", "\"" + kSite + "frontAlpha.png\"");
  deliver();
  std::vector<std::string> const made = take();
  EXPECT_EQ(countPrefix(made, "texture.setImage("), 1u) << "only the front face's image is read: "
                                                        << ::testing::PrintToString(made);
  EXPECT_EQ(countPrefix(made, "texture.setImage(2x2, row 8, format 2,"), 1u) << "an RGBA texture";
  EXPECT_EQ(host.requests(kSite + "frontAlpha.png"), 1);
  for (char const* field : faceFields)
    EXPECT_EQ(host.requests(kSite + field + ".png"), 1) << field << " is not fetched again";

  log = frame(background);
  EXPECT_EQ(countPrefix(log, "background.addFaceSet"), 7u) << "six images and the sky behind them";
  int32_t const rising = background->getBands().risingCount();
  EXPECT_EQ(rising, 2);
  EXPECT_EQ(sphereOf(log).vertices, 16 * (rising + 1)) << ::testing::PrintToString(log);
  EXPECT_EQ(sphereOf(log).indices, size_t(128 * rising));
}

TEST_F(BackgroundFaces, AnImageArrivingBeforeAnyRendererBecomesATextureAtTheFirstFrame) {
  useRenderer(false);
  serve("early.png", Served::Rgb);
  routetest::CodeLog reports;
  ZpBackground* const background = make({{"backUrl", "\"" + kSite + "early.png\""}});
  deliver();
  EXPECT_EQ(countPrefix(take(), "texture."), 0u) << "no renderer, no texture yet";
  useRenderer(true);
  std::vector<std::string> const log = frame(background);
  EXPECT_EQ(countPrefix(log, "texture.setImage(2x2, row 6, format 1,"), 1u) << ::testing::PrintToString(log);
  EXPECT_EQ(countPrefix(log, "background.addFaceSet"), 1u);
  EXPECT_EQ(host.requests(kSite + "early.png"), 1) << "the kept file is read again, not fetched";
  for (auto const& line : reports.lines()) EXPECT_NE(line.level, "error") << line.text;
}

TEST_F(BackgroundFaces, AnImageOfAUrlListReplacedWhileItArrivesIsNotShown) {
  serve("old.png", Served::Rgb);
  serve("new.png", Served::Fails);
  routetest::CodeLog reports;
  ZpBackground* const background = make({{"frontUrl", "\"" + kSite + "old.png\""}});
  // Before the transaction thread reads the old image, the url changes.
  EXPECT_TRUE(whileHandedOver(background->getFace(0), [&] {
    ::change(background, "frontUrl", ("\"" + kSite + "new.png\"").c_str());
  })) << "the old image did not wait for the transaction thread";
  EXPECT_EQ(countPrefix(frame(background), "background.addFaceSet"), 0u) << "the old image is shown";
  EXPECT_EQ(host.requests(kSite + "old.png"), 1);
  EXPECT_EQ(host.requests(kSite + "new.png"), 1);
  for (auto const& line : reports.lines()) EXPECT_NE(line.level, "error") << line.text;
}

TEST_F(BackgroundFaces, ABackgroundReleasedWhileItsImageWaitsLetsTheDownloadGo) {
  serve("late.png", Served::Rgb);
  routetest::CodeLog reports;
  ZpBackground* const background = make({{"backUrl", "\"" + kSite + "late.png\""}});
  EXPECT_TRUE(whileHandedOver(background->getFace(2), [&] { release(background); }));
  EXPECT_EQ(countPrefix(take(), "texture."), 0u) << "no texture for a face that is gone";
  EXPECT_EQ(host.requests(kSite + "late.png"), 1);
  for (auto const& line : reports.lines()) EXPECT_NE(line.level, "error") << line.text;
}

// The transaction thread lets Backgrounds go at every moment of their images' arrival:
// before a download ends, while a face is being handed its image, while the image waits
// for the thread and after it was read. Each round releases a little later than the one
// before; whichever moment it hits, no face is reached once it is gone (the sanitizer
// builds tell: stderr is not captured here, so their reports show) and every download ends.
TEST_F(BackgroundFaces, BackgroundsReleasedAsTheirImagesArriveLeaveNothingBehind) {
  for (int round = 0; round < 200; ++round) {
    std::string const url = kSite + "race_" + std::to_string(round) + ".png";
    serve(url.substr(kSite.size()), Served::Rgb, true);
    // Three faces share the one download.
    std::string const list = "\"" + url + "\"";
    ZpBackground* const background = make({{"frontUrl", list}, {"leftUrl", list}, {"topUrl", list}});
    ASSERT_TRUE(host.getLoop().runUntil([&] { return host.getDownloads().advance(url, 0); }, 20000)) << url;
    host.getDownloads().advance(url, 2);  // opened and written, the end held back
    host.getLoop().runUntilIdle();

    std::atomic<bool> go{false};
    HeldTransaction releaser(new FunctionTransaction([&] {
      // A safety bound only: the test's thread sets go at once.
      auto const bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!go.load() && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
      std::atomic<int> spin{0};
      while (spin.fetch_add(1, std::memory_order_relaxed) < round * 25) {
      }
      release(background);
      return ZP_SUCCESS;
    }));
    manager->getTransactionManager()->submitTransaction(releaser.get(), 0, ZpTransactionManager::kRender);
    go = true;
    host.getDownloads().advance(url, 1);
    deliver();
    ASSERT_EQ(host.requests(url), 1) << url;
    ASSERT_FALSE(HasFailure()) << url;
  }
}

}  // namespace
