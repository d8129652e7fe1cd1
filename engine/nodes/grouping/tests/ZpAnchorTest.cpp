// Anchor through pointer events as the render window sends them: pick-event transactions on
// the scene's thread over a world of an Anchor around a quad, picked through a small fake
// view; the host records the status text and the links it is asked to open.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "PickSceneSupport.h"
#include "PickTestSupport.h"
#include "SceneTestSupport.h"
#include "UrnTestSupport.h"
#include "ZpAnchor.h"
#include "ZpBindingStackMgr.h"
#include "ZpEventHandler.h"
#include "ZpNavController.h"
#include "ZpSceneManager.h"
#include "support/BehaviourTestNodes.h"

namespace {

using namespace behaviourtest;
using Lines = std::vector<std::string>;

constexpr int32_t kDown = ZpEventHandler::kButtonDown;
constexpr int32_t kUp = ZpEventHandler::kButtonUp;
constexpr int32_t kMove = ZpEventHandler::kMove;
// Pixels of the 100 x 100 view: on the quad, and beside it.
constexpr int32_t kOn = 50;
constexpr int32_t kOff = 5;

// The log lines that start with prefix, without the level tag.
Lines linesOf(std::string const& log, std::string const& prefix) {
  Lines out;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    // The last line may lack a newline; it then ends with the text, and start moves past the end
    // to stop the loop.
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    // The tag is eight characters with its space. Calling rfind with position 0 tests for a prefix
    // without searching the rest of the line.
    if (line.rfind("[trace] ", 0) == 0) line.erase(0, 8);
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
    start = end + 1;
  }
  return out;
}

// Wires the fake renderer to the scene's navigation controller, so that events sent through
// event() are picked against the world made by build(). The Anchor and the probes are handled on
// the worker, where the scene lives.
class AnchorTest : public scenetest::SceneFixture {
protected:
  void SetUp() override {
    SceneFixture::SetUp();
    // The base SetUp may have failed before there was a manager to use.
    if (HasFatalFailure()) return;
    nav = manager->getNavController();
    nav->setPickRenderer(&renderer);
    nav->enableInput();
  }
  void TearDown() override {
    // The renderer is a member of the fixture, so the controller has to let go of it before the
    // fixture is destroyed. nav is null when SetUp stopped early.
    if (nav != nullptr) nav->setPickRenderer(nullptr);
    onWorker([&] {
      // Gives back the reference taken in build(), while the scene's worker is still there to run
      // it.
      if (anchor != nullptr) anchor->unref();
      probes.reset();
    });
    SceneFixture::TearDown();
  }

  // A world of an Anchor, read while base holds, around a quad 4 units ahead (and extra
  // children), with the given fields; extra top-level nodes follow it.
  void build(char const* url, char const* parameter, std::vector<ZpNode*> const& children = {},
             std::vector<ZpNode*> const& others = {}) {
    onWorker([&] {
      baseIndex = manager->addBaseURL(VbString("http://h/d/w.wrl"));
      // Set before the node is made, because the Anchor keeps the base index it finds then; a.wrl
      // is later resolved beside w.wrl.
      manager->setBaseURLIndex(baseIndex);
      anchor = static_cast<ZpAnchor*>(manager->createNode("Anchor"));
      ASSERT_NE(anchor, nullptr);
      // The fixture's own reference keeps the pointer usable for the tests until TearDown.
      anchor->ref();
      give(anchor, "url", url);
      give(anchor, "parameter", parameter);
      give(anchor, "description", "\"Go north\"");
      // This box reaches from -0.5 to 0.5 in x and y and from -4.5 to -3.5 in z, so it holds the
      // quad at z -4.
      give(anchor, "bboxCenter", "0 0 -4");
      give(anchor, "bboxSize", "1 1 1");
      giveChildren(anchor, {new picktest::FaceShape(picktest::makeQuad(-4.0f, 0.5f))});
      for (ZpNode* child : children) giveChildren(anchor, {child});
      // Made nodes come initialised: the given box is taken again.
      anchor->initialize(manager);
    });
    // The Anchor comes first; the other nodes follow in the order given, which decides the first
    // viewpoint in the viewpoint test.
    std::vector<ZpNode*> nodes{anchor};
    nodes.insert(nodes.end(), others.begin(), others.end());
    installWorld("file:///anchor.wrl", nodes);
  }
  // One number serves for both coordinates: kOn is the pixel 50, 50 in the middle of the view, and
  // kOff is 5, 5 near a corner. The result is 1 when the event was consumed.
  uint32_t event(int32_t kind, int32_t x) {
    return nav->handleInputEvent(kind, x, x, nullptr); }
  std::vector<std::string> fetchedURLs() {
    std::vector<std::string> urls;
    for (auto const& fetch : container.fetches()) urls.push_back(fetch.url);
    return urls;
  }
  std::string traceOf(char const* state) {
    // Holds this Anchor's address, so a trace line of another node would not match.
    char text[64];
    std::snprintf(text, sizeof text, "Anchor %p isActive %s", static_cast<void*>(anchor), state);
    return text;
  }

  picktest::FakeCamera camera;
  picktest::PickerFactory factory;
  // Takes the addresses of factory and camera, so both are declared before it and outlive it.
  picktest::FakeRenderer renderer{100, 100, &factory, &camera};
  ZpNavController* nav = nullptr;
  ZpAnchor* anchor = nullptr;
  int32_t baseIndex = -1;
  Lines probeLog;
  // Writes into probeLog, which therefore has to be declared first.
  std::unique_ptr<Probes> probes = std::make_unique<Probes>(&probeLog);
};

// Loading belongs to the release, not the press, and one click goes through all the URLs and
// parameters in order.
TEST_F(AnchorTest, PressAndReleaseOverItLoadOnceWithEveryValue) {
  build("[ \"a.wrl\" \"b.wrl\" ]", "[ \"target=side\" \"x=y\" ]");
  // Refused links let the load try every URL, so each shows how it was resolved.
  container.refuseFetches = true;
  urntest::LogCapture capture;
  EXPECT_EQ(event(kDown, kOn), 1u);
  EXPECT_TRUE(fetchedURLs().empty()) << "a press loads nothing";
  EXPECT_EQ(event(kUp, kOn), 1u);
  std::string const log = capture.text();
  EXPECT_EQ(linesOf(log, "loadUrl"), (Lines{"loadUrl(0) = a.wrl", "loadUrl(1) = b.wrl",
                                            "loadUrl param(0) = target=side", "loadUrl param(1) = x=y"}));
  EXPECT_EQ(fetchedURLs(), (std::vector<std::string>{"http://h/d/a.wrl", "http://h/d/b.wrl"}));
  // The target=side parameter ends up as the target of each fetch, not just the first.
  for (auto const& fetch : container.fetches()) EXPECT_EQ(fetch.target, "side");
  EXPECT_EQ(linesOf(log, "Anchor "), (Lines{traceOf("TRUE"), traceOf("FALSE")}));
  EXPECT_EQ(traceOf("FALSE").rfind("Anchor 0x", 0), 0u) << "the address as a pointer";
  EXPECT_EQ(container.statusText(), "Go north") << "still over it";
}

// Leaving the quad while pressed cancels the load but not the grab: the Anchor still gets the
// release, which ends its active state and gives the second trace line.
TEST_F(AnchorTest, PressMoveOffAndReleaseLoadNothing) {
  build("\"a.wrl\"", "[]");
  urntest::LogCapture capture;
  EXPECT_EQ(event(kDown, kOn), 1u);
  EXPECT_EQ(container.statusText(), "Go north");
  EXPECT_EQ(event(kMove, kOff), 1u) << "while pressed it keeps the pointer";
  EXPECT_EQ(container.statusText(), "") << "cleared on leaving";
  EXPECT_EQ(event(kUp, kOff), 1u);
  std::string const log = capture.text();
  EXPECT_TRUE(linesOf(log, "loadUrl").empty());
  EXPECT_TRUE(container.fetches().empty());
  EXPECT_EQ(linesOf(log, "Anchor "), (Lines{traceOf("TRUE"), traceOf("FALSE")}));
  // Idle again: a move beside it is nobody's.
  EXPECT_EQ(event(kMove, kOff), 0u);
}

TEST_F(AnchorTest, HoveringIsConsumedAndShowsTheDescription) {
  build("\"a.wrl\"", "[]");
  urntest::LogCapture capture;
  EXPECT_EQ(event(kMove, kOn), 1u);
  EXPECT_TRUE(nav->isOverSensor());
  EXPECT_TRUE(anchor->isOver());
  EXPECT_EQ(container.statusText(), "Go north");
  // Not pressed, so the same move that was consumed during a press now goes unclaimed.
  EXPECT_EQ(event(kMove, kOff), 0u);
  EXPECT_FALSE(nav->isOverSensor());
  EXPECT_FALSE(anchor->isOver());
  EXPECT_EQ(container.statusText(), "");
  // Leaving the window while over it clears the text as well.
  EXPECT_EQ(event(kMove, kOn), 1u);
  // The exit is sent with a pixel on the quad, so it is the kind of event that clears the text,
  // not the position.
  EXPECT_EQ(nav->handleInputEvent(ZpEventHandler::kExit, kOn, kOn, nullptr), 0u);
  EXPECT_FALSE(anchor->isOver());
  EXPECT_EQ(container.statusText(), "");
  std::string const log = capture.text();
  EXPECT_TRUE(linesOf(log, "Anchor ").empty()) << "hovering never activates it";
  EXPECT_TRUE(container.fetches().empty());
}

TEST_F(AnchorTest, ASensorAmongItsChildrenStillGetsPressAndRelease) {
  Probe* sensor = nullptr;
  onWorker([&] {
    // Made before build(), which hangs it under the Anchor beside the quad.
    sensor = probes->make("S");
    sensor->enabledSensor = true;
    sensor->grabs = true;
  });
  build("\"a.wrl\"", "[]", {sensor});
  urntest::LogCapture capture;
  EXPECT_EQ(event(kDown, kOn), 1u);
  EXPECT_EQ(event(kUp, kOn), 1u);
  std::string const log = capture.text();
  Lines events;
  // Probes log other calls as well; only the event lines are counted, one for the press and one
  // for the release.
  for (std::string const& line : probeLog)
    if (line == "S.event") events.push_back(line);
  EXPECT_EQ(events, (Lines{"S.event", "S.event"}));
  EXPECT_FALSE(sensor->activeSensor) << "the release reached it";
  // The child taking the events does not stop the Anchor from loading, and it loads just once.
  EXPECT_EQ(fetchedURLs(), (std::vector<std::string>{"http://h/d/a.wrl"}));
  EXPECT_EQ(linesOf(log, "loadUrl").size(), 1u);
}

// Changes the scene's base after the Anchor was made. Had the Anchor looked the base up at the
// click, a.wrl would be resolved under /x/ instead of /d/.
TEST_F(AnchorTest, TheBaseIndexSurvivesAChangeOfTheScenesBaseURL) {
  build("\"a.wrl\"", "[]");
  int32_t later = -1;
  onWorker([&] {
    later = manager->addBaseURL(VbString("http://elsewhere/x/y.wrl"));
    manager->setBaseURLIndex(later);
  });
  // With equal indices the checks below would pass without proving anything.
  ASSERT_NE(later, baseIndex);
  EXPECT_EQ(anchor->getBaseURLIndex(), baseIndex);
  event(kDown, kOn);
  event(kUp, kOn);
  EXPECT_EQ(fetchedURLs(), (std::vector<std::string>{"http://h/d/a.wrl"}));
}

TEST_F(AnchorTest, AHashURLBindsThatViewpoint) {
  scenetest::TestViewpoint* nearView = viewpoint("Near");
  scenetest::TestViewpoint* farView = viewpoint("Far");
  build("\"#Far\"", "[]", {}, {nearView, farView});
  ZpBindingStackMgr* const stacks = manager->getBindingStackMgr();
  // Near comes first in the world and is bound at the start, so a later change to Far must come
  // from the click.
  EXPECT_EQ(stacks->getTop(ZpBindingStackMgr::kViewpoint), nearView);
  event(kDown, kOn);
  event(kUp, kOn);
  // The release only records the request; the binding is seen to change after a render is asked
  // for and an empty job has run on the worker.
  EXPECT_EQ(nav->getRequestedViewpoint(), farView);
  manager->requestRender();
  onWorker([] {});
  EXPECT_EQ(stacks->getTop(ZpBindingStackMgr::kViewpoint), farView);
  EXPECT_TRUE(container.fetches().empty()) << "a jump is no download";
}

}  // namespace
