// Background: the colour bands from the four angle and colour fields, the sphere that shows
// them, and the background object the renderer gets each frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "RouteTestSupport.h"
#include "ZpBackground.h"
#include "ZpBackgroundBands.h"
#include "ZpBackgroundFace.h"
#include "ZpValueText.h"
#include "support/BehaviourTestNodes.h"
#include "support/RendererFixture.h"

namespace {

using namespace behaviourtest;
// Elevations are in radians from the horizon: -h is straight down, 0 the horizon and h straight
// up.
constexpr float h = ZpBackgroundBands::kHalfPi;

// One expected edge: where it lies and the colour there. Two edges in a row at the same elevation
// mean a hard step between their colours.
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

// Used only in failure messages, so that a wrong count or colour shows the whole edge list at
// once.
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
  // Sky angles count down from the zenith and ground angles up from the nadir, so a sky angle a
  // lies at h - a and a ground angle at a - h. Where the ground ends at 1.0, the sky angle is pi -
  // 1.0 = 2.1416; between white at 1.0 and green at 2.5 that is 0.76107 of the way, which leaves
  // red and blue at 0.23893. The added horizon edge lies at ground angle 1.5708, (1.5708 - 0.3) /
  // 2.6 = 0.48877 of the way from red to blue.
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
    // The size must match before the loop below indexes the expected edges, so this one stops the
    // test while the others let it go on.
    ASSERT_EQ(edges.size(), c.expected.size()) << c.name << ": " << describe(edges);
    for (size_t i = 0; i < edges.size(); ++i) {
      float const* colour = edges[i].colour.getValue();
      Band const& want = c.expected[i];
      // The tolerance covers the rounded angles in the table: 3.1416 is about 7e-6 more than pi.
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
  // Two rising bands share their middle ring, which makes three rings of 16 vertices with three
  // floats each. Each band has 16 segments of two triangles, each triangle three indices and a
  // closing -1, so 128 entries. Colours are stored once per edge, steps included, hence five.
  ASSERT_EQ(bands.risingCount(), 2);
  ZpBackgroundBands::Mesh const mesh = bands.buildSphere();
  EXPECT_EQ(mesh.vertices.size(), size_t(16 * 3 * 3));
  EXPECT_EQ(mesh.coordIndex.size(), size_t(128 * 2));
  EXPECT_EQ(mesh.colourIndex.size(), size_t(128 * 2));
  EXPECT_EQ(mesh.colours.size(), size_t(5 * 3));
  // First band from the ground's bottom colour to its top; the second starts blue.
  EXPECT_EQ(std::vector<int>(mesh.colourIndex.begin(), mesh.colourIndex.begin() + 8),
            (std::vector<int>{0, 1, 0, -1, 1, 0, 1, -1}));
  // Entry 128 is where the second band starts. It uses edges 2 and 3, both blue; the step from
  // edge 1 to edge 2 adds no triangles.
  EXPECT_EQ(std::vector<int>(mesh.colourIndex.begin() + 128, mesh.colourIndex.begin() + 136),
            (std::vector<int>{2, 3, 2, -1, 3, 2, 3, -1}));
  EXPECT_EQ(std::vector<int>(mesh.coordIndex.begin() + 120, mesh.coordIndex.begin() + 128),
            (std::vector<int>{15, 31, 0, -1, 16, 0, 31, -1}))
      << "the ring closes on itself";
  // Bottom ring at the south pole, top ring at the north pole, all on the unit sphere.
  EXPECT_FLOAT_EQ(mesh.vertices[1], -1.0f);
  // The last vertex takes the last three floats, so the second from the end is its y.
  EXPECT_NEAR(mesh.vertices[mesh.vertices.size() - 2], 1.0f, 1e-6f);
  for (size_t v = 0; v < mesh.vertices.size(); v += 3) {
    float const length = std::sqrt(mesh.vertices[v] * mesh.vertices[v] + mesh.vertices[v + 1] * mesh.vertices[v + 1] +
                                    mesh.vertices[v + 2] * mesh.vertices[v + 2]);
    EXPECT_NEAR(length, 1.0f, 1e-5f) << "vertex " << v / 3;
  }
}

// Runs Background nodes against a logging back end, so that the tests can read which render calls
// a frame made.
class BackgroundNode : public ::testing::Test {
protected:
  // Fields are given after the node is built and in the order listed.
  NodeRef make(std::vector<std::pair<char const*, char const*>> const& fields) {
    NodeRef node(build(proto.get()));
    for (auto const& [field, text] : fields) give(node.get(), field, text);
    return node;
  }
  // Clears the log first, so the answer holds this frame's calls alone. Every entry must contain a
  // dot, since the text is cut there.
  std::vector<std::string> frame(ZpBackground* background) {
    fixture.backEnd.log.clear();
    background->prepareKelBackground(fixture.renderer.get());
    // Calls by kind of object: "background2.reset()" reads "background.reset()".
    std::vector<std::string> calls;
    for (std::string const& entry : fixture.backEnd.log) {
      size_t const dot = entry.find('.');
      size_t end = dot;
      while (end > 0 && std::isdigit(static_cast<unsigned char>(entry[end - 1])) != 0) --end;
      // Numbers are cut from the object's name because they tell objects of one kind apart, and
      // the tests compare kinds of call.
      calls.push_back(entry.substr(0, end) + entry.substr(dot));
    }
    return calls;
  }
  static bool has(std::vector<std::string> const& log, std::string const& entry) {
    return std::find(log.begin(), log.end(), entry) != log.end();
  }
  static size_t countPrefix(std::vector<std::string> const& log, std::string const& prefix) {
    // rfind with position 0 can match only at the start, so this tests for a prefix without
    // searching the rest.
    return static_cast<size_t>(
        std::count_if(log.begin(), log.end(), [&](std::string const& e) { return e.rfind(prefix, 0) == 0; }));
  }
  // Writes the field in place and then tells the node itself. Without the eventInChanged call the
  // node would keep its computed bands and the next frame would show the old colours.
  void change(ZpNode* node, char const* field, char const* text) {
    unsigned short const index = fieldIndex(node, field);
    ZpValueText::assign(*node->getNodeData()->getField(index), text);
    node->eventInChanged(static_cast<short>(index));
  }

  viewtest::RendererFixture fixture;
  ProtoPtr proto = protoOf<ZpBackground>("Background");
};

// An empty colour list counts as one black band, so both rows take the path that sets a single
// clear colour.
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

// The second frame finds the contents built and sends only the matrix. Two colours with an angle
// of pi give three edges: bottom, horizon and top.
TEST_F(BackgroundNode, BandsMakeASphereOnceAndAColourChangeRebuildsItAtTheNextFrame) {
  NodeRef node = make({{"skyColor", "[ 0 0 1, 1 1 1 ]"}, {"skyAngle", "[ 3.1416 ]"}});
  auto* background = node.as<ZpBackground>();
  std::vector<std::string> log = frame(background);
  EXPECT_TRUE(has(log, "background.setMatrix()"));
  EXPECT_TRUE(has(log, "faceset.setFlags(31, 31)")) << ::testing::PrintToString(log);
  EXPECT_EQ(countPrefix(log, "background.addFaceSet"), 1u);
  EXPECT_TRUE(background->hasSkySphere());
  EXPECT_EQ(background->getBands().count(), 3);

  log = frame(background);
  EXPECT_EQ(log, (std::vector<std::string>{"background.setMatrix()"})) << "only the matrix, every frame";

  // Neither change computes anything by itself. Both are in place when the next frame runs, so it
  // rebuilds once, from the matching colours and angles.
  change(node.get(), "skyColor", "[ 1 0 0, 0 1 0, 0 0 1 ]");
  change(node.get(), "skyAngle", "[ 1, 2 ]");
  log = frame(background);
  EXPECT_EQ(countPrefix(log, "background.addFaceSet"), 1u);
  EXPECT_GT(background->getBands().count(), 3);
  // Edges are ordered from the bottom up, so the last one is the zenith.
  EXPECT_EQ(background->getBands().edges().back().colour.getValue()[0], 1.0f) << "zenith takes the first colour";
}

TEST_F(BackgroundNode, TheOrientationDropsScaleAndTranslationOfTheParents) {
  NodeRef node = make({});
  auto* background = node.as<ZpBackground>();
  // The node must count as part of the active scene before bind, which otherwise leaves the kid
  // type at 0 and makes preRenderTraverse return early.
  background->activateTraverse(1);
  routetest::CodeLog quiet;
  background->bind(1);
  ASSERT_EQ(background->getKidType(), ZpBackground::kBoundKid);
  // A quarter turn about y, scaled by 3 and moved away.
  float const turned[16] = {0, 0, -3, 0, 0, 3, 0, 0, 3, 0, 0, 0, 5, 6, 7, 1};
  // By rows: z is (3, 0, 0) and becomes (1, 0, 0); y is (0, 3, 0); y cross z gives x as (0, 0,
  // -1); z cross x gives y as (0, 1, 0). The last row, 5 6 7, is never read.
  fixture.renderer->pushMatrix(ZptMatrix(turned));
  background->preRenderTraverse(fixture.renderer.get(), 0xBF);
  fixture.renderer->popMatrix();
  float const want[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(background->getOrientation()[i], want[i], 1e-6f) << i;
  background->activateTraverse(0);
}

}  // namespace
