/*
 * Exercises the scene manager's browser-side calls: routes, observers, URL loads, delivery of
 * created nodes, status text, redraws, event time and the camera text. Calls queue work for the
 * transaction thread, and onWorker runs a lambda there behind the queued work, so expectations
 * placed after it can see the effects. An empty onWorker is therefore a plain wait. Warnings are
 * read back from a CodeLog created before the work that logs them, and host callbacks from the
 * fixture's container.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MFNode.h"
#include "VbTime.h"
#include "ZpBindingStackMgr.h"
#include "ZpCreateVrmlCompletion.h"
#include "ZpNavController.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTransactionManager.h"
#include "ZpWin32View.h"
#include "ZpScene.h"
#include "support/SceneTestSupport.h"

namespace {

using routetest::CodeLog;
using routetest::Relay;
using scenetest::SceneFixture;
using scenetest::TestViewpoint;

class SceneBrowser : public SceneFixture {
protected:
  ZpNode* boundViewpoint() { return manager->getBindingStackMgr()->getTop(ZpBindingStackMgr::kViewpoint); }
  // One frame, as the render window's paint asks for it.
  void frame() {
    manager->requestRender();
    // The empty lambda waits for the frame, so callers can check its results as soon as frame()
    // returns.
    onWorker([] {});
  }
};

// Routes.

TEST_F(SceneBrowser, RouteRequestsAreQueuedAtPriorityNine) {
  Relay* from = relay();
  Relay* to = relay();
  ZpTransactionManager* transactions = manager->getTransactionManager();
  // With the worker held, the request stays in the queue to be counted; a running worker could
  // take it before getQueueSize looks.
  holdWorker();
  EXPECT_EQ(manager->addRoute(from, VbString("value"), to, VbString("set_value")), 1u);
  // Exactly one transaction at 9 (work at 7 to 12 also queues the manager's aging at 6).
  EXPECT_EQ(transactions->getQueueSize(9) - transactions->getQueueSize(8), 1);
  // getQueueSize(n) counts everything up to priority n, so equal counts for 255 and 9 mean that
  // nothing sits above 9.
  EXPECT_EQ(transactions->getQueueSize(255), transactions->getQueueSize(9));
  releaseWorker();
  onWorker([&] {
    routetest::send(from, "value", 4.0f);
    EXPECT_EQ(routetest::read(to, "value"), 4.0f);
  });
}

TEST_F(SceneBrowser, RouteNamesResolveInTheirEventForms) {
  Relay* from = relay();
  Relay* to = relay();
  // "value_changed" is the eventOut form of the exposedField, "set_value" its eventIn form.
  manager->addRoute(from, VbString("value_changed"), to, VbString("set_value"));
  onWorker([&] {
    routetest::send(from, "value", 2.0f);
    EXPECT_EQ(routetest::read(to, "value"), 2.0f);
  });
  // The route was added as value_changed to set_value but is deleted by the plain name at both
  // ends. This works only if all the spellings resolve to the same two fields.
  manager->deleteRoute(from, VbString("value"), to, VbString("value"));
  onWorker([&] {
    // A value other than the 2.0 already delivered is sent, so a route that survived would show at
    // the target.
    routetest::send(from, "value", 9.0f);
    EXPECT_EQ(routetest::read(to, "value"), 2.0f) << "the route is gone";
  });
}

TEST_F(SceneBrowser, DeletingARouteThatDoesNotExistWarns) {
  Relay* from = relay();
  Relay* to = relay();
  CodeLog log;
  // The return value reports only that the request was queued. The missing route is discovered
  // when the worker runs it, so the log is checked after the wait.
  EXPECT_EQ(manager->deleteRoute(from, VbString("value"), to, VbString("set_in")), 1u) << "queued";
  onWorker([] {});
  EXPECT_TRUE(log.has(0x800006beu, "Error: attempt to delete nonexistent ROUTE from 'value' to 'set_in' "));
}

TEST_F(SceneBrowser, AddingARouteBetweenUnknownFieldsWarns) {
  Relay* from = relay();
  Relay* to = relay();
  CodeLog log;
  manager->addRoute(from, VbString("nothing"), to, VbString("value"));
  // A null source node is reported in the same way as an unknown field. The message quotes just
  // the field names, which is why the second expected text reads 'value' and 'value'.
  manager->addRoute(nullptr, VbString("value"), to, VbString("value"));
  onWorker([] {});
  EXPECT_TRUE(log.has(0x800006bdu, "Error: attempt to add ROUTE between unknown fields 'nothing' and 'value' "));
  EXPECT_TRUE(log.has(0x800006bdu, "Error: attempt to add ROUTE between unknown fields 'value' and 'value' "));
}

TEST_F(SceneBrowser, RouteRequestsAfterShutdownAreNotQueued) {
  Relay* from = relay();
  Relay* to = relay();
  scene->shutdown();
  // Once the scene is shut down the answer is 0 instead of 1, and the pending count must not grow
  // for a request that nothing will run.
  EXPECT_EQ(manager->addRoute(from, VbString("value"), to, VbString("value")), 0u);
  EXPECT_EQ(manager->getPendingRouteChanges(), 0);
}

// Observers.

TEST_F(SceneBrowser, ObservedFieldsCallTheHostDuringTheCascade) {
  Relay* node = relay();
  Relay* other = relay();
  unsigned short const out = routetest::indexOf(node, "out");
  ZpField* field = node->getNodeData()->getField(out);
  int eventOut = 0, observer = 0, otherObserver = 0;
  onWorker([&] {
    field->setJavaFlag(node->getNodeData(), static_cast<short>(out), 1);
    manager->addObserver(3, field, node, out, &eventOut, &observer, 77, 0);
    // This record belongs to another node and names no field. It must stay silent when "out" is
    // sent, which is why exactly one callback is expected below.
    manager->addObserver(0, nullptr, other, 0, nullptr, &otherObserver, 0, 0);
    routetest::send(node, "out", 1.5f);
  });
  auto fired = container.fired();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].tag, 3u);
  EXPECT_EQ(fired[0].eventOut, &eventOut);
  EXPECT_EQ(fired[0].observer, &observer);
  EXPECT_EQ(fired[0].userData, 77u);
  // The answer counts every record, matching or not.
  int32_t answered = -1;
  // The address of a plain int stands in for a field that neither record holds. The answer is
  // still 2, so it cannot be read as the number of callbacks made.
  int unrelated = 0;
  onWorker([&] { answered = manager->fireObservers(reinterpret_cast<ZpField*>(&unrelated)); });
  EXPECT_EQ(answered, 2);
}

// Node a has two records, at indexes 0 and 1, and one removeObserver call must drop both. Node b's
// record survives, so one observer is left to be notified, and it is o2.
TEST_F(SceneBrowser, RemoveObserverDropsEveryRecordOfTheNode) {
  Relay* a = relay();
  Relay* b = relay();
  int o1 = 0, o2 = 0, o3 = 0;
  onWorker([&] {
    manager->addObserver(0, nullptr, a, 0, nullptr, &o1, 0, 0);
    manager->addObserver(0, nullptr, b, 0, nullptr, &o2, 0, 0);
    manager->addObserver(0, nullptr, a, 1, nullptr, &o3, 0, 0);
    manager->removeObserver(a);
  });
  EXPECT_EQ(manager->getObserverCount(), 1);
  EXPECT_EQ(manager->notifyObservers(nullptr), 1);
  EXPECT_EQ(container.notified(), (std::vector<void*>{&o2}));
}

// Loading URLs.

TEST_F(SceneBrowser, LoadURLOfAHashNameBindsThatViewpoint) {
  TestViewpoint* entry = viewpoint("Entry");
  installWorld("w.wrl", {entry});
  entry->activateTraverse(1);  // the real Group activates its children
  VbString url("#Entry");
  onWorker([&] { manager->loadURL(&url, 1, nullptr, 0, 0); });
  // loadURL only records the requested viewpoint; the binding stack changes when the next frame
  // runs, hence the frame() before the second check.
  EXPECT_EQ(manager->getNavController()->getRequestedViewpoint(), entry);
  frame();
  EXPECT_EQ(boundViewpoint(), entry);
}

// One loadURL parameter, and whether a "#Entry" jump still binds the viewpoint when that parameter
// is given.
struct TargetCase {
  char const* parameter;
  bool binds;
};

class SceneBrowserTarget : public SceneBrowser, public ::testing::WithParamInterface<TargetCase> {};

// First comes first in the world and is the one bound without a jump, so finding it on top shows
// that the jump was stopped.
TEST_P(SceneBrowserTarget, OnlyATargetParameterStopsTheJump) {
  TestViewpoint* first = viewpoint("First");
  TestViewpoint* entry = viewpoint("Entry");
  installWorld("w.wrl", {first, entry});
  entry->activateTraverse(1);
  VbString url("#Entry");
  // The parameter under test comes second, so looking at just the first entry of the array would
  // not be enough.
  VbString parameters[] = {VbString("description=x"), VbString(GetParam().parameter)};
  onWorker([&] { manager->loadURL(&url, 1, parameters, 2, 0); });
  frame();
  EXPECT_EQ(boundViewpoint(), GetParam().binds ? entry : first) << GetParam().parameter;
}

// Only "target=" followed by a value stops the jump. An empty value does not, nor do longer words
// that merely start with "target", and the upper-case case shows that the match is case-sensitive.
INSTANTIATE_TEST_SUITE_P(Cases, SceneBrowserTarget,
                         ::testing::Values(TargetCase{"target=_blank", false}, TargetCase{"target=", true},
                                           TargetCase{"targetFrame", true}, TargetCase{"targets=x", true},
                                           TargetCase{"TARGET=_blank", true}));

// A "#name" URL that must not lead to a viewpoint, with the code and exact text of the warning it
// causes.
struct JumpWarningCase {
  char const* url;
  uint32_t code;
  char const* message;
};

class SceneBrowserJump : public SceneBrowser, public ::testing::WithParamInterface<JumpWarningCase> {};

// The two cases fail at different stages: "Nobody" is not found by name, while "Asleep" is found
// but is inactive. Either way no viewpoint may be left requested, or a later frame could bind it.
TEST_P(SceneBrowserJump, WrongNamesAreWarned) {
  TestViewpoint* asleep = viewpoint("Asleep");
  installWorld("w.wrl", {asleep});
  // The root Group activated it with the world: it leaves the active scene graph again.
  onWorker([&] { asleep->activateTraverse(0); });
  VbString url(GetParam().url);
  CodeLog log;
  onWorker([&] { manager->loadURL(&url, 1, nullptr, 0, 0); });
  EXPECT_TRUE(log.has(GetParam().code, GetParam().message));
  EXPECT_EQ(manager->getNavController()->getRequestedViewpoint(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneBrowserJump,
    ::testing::Values(JumpWarningCase{"#Nobody", 0x80000584u, "Viewpoint node named 'Nobody' not found"},
                      JumpWarningCase{"#Asleep", 0x80000652u,
                                      "Anchor tried to jump to Viewpoint (Asleep) not in active scene graph"}));

TEST_F(SceneBrowser, LoadURLOfANonViewpointWarns) {
  scenetest::TestNamedNode* other = namedNonViewpoint("Other");
  installWorld("w.wrl", {other});
  // The node is made active so that its type is the one reason left for refusing the jump.
  other->activateTraverse(1);
  VbString url("#Other");
  CodeLog log;
  onWorker([&] { manager->loadURL(&url, 1, nullptr, 0, 0); });
  EXPECT_TRUE(log.has(0x80000583u, "Anchor tried to jump to non-Viewpoint node named Other"));
  EXPECT_EQ(manager->getNavController()->getRequestedViewpoint(), nullptr);
}

// Covers both ways of passing no URL: a null array with a count of 3, and a valid array with a
// count of 0. A target parameter makes no difference.
TEST_F(SceneBrowser, LoadURLWithoutURLsIsIgnored) {
  CodeLog log;
  VbString parameter("target=_top");
  onWorker([&] {
    manager->loadURL(nullptr, 3, &parameter, 1, 0);
    VbString url("x.wrl");
    manager->loadURL(&url, 0, nullptr, 0, 0);
  });
  // The lines are counted because log.has would be satisfied by a single one, and each of the two
  // calls has to log its own.
  int ignored = 0;
  for (auto const& line : log.lines())
    if (line.code == 0x400005ddu && line.text == "Ignoring load of NULL url") ++ignored;
  EXPECT_EQ(ignored, 2);
}

// Nodes from URLs.

TEST_F(SceneBrowser, CreateVrmlFromURLRefusesFieldsThatCannotTakeNodes) {
  Relay* target = relay();
  VbString url("x.wrl");
  CodeLog log;
  onWorker([&] {
    manager->createVrmlFromURL(&url, 1, target, VbString("out"));       // an eventOut
    manager->createVrmlFromURL(&url, 1, target, VbString("set_in"));    // an SFFloat eventIn
    manager->createVrmlFromURL(&url, 1, target, VbString("missing"));
    // A null target gets the same warning as a bad field, which brings the total to four. None of
    // the refused calls may leave a completion behind.
    manager->createVrmlFromURL(&url, 1, nullptr, VbString("kids"));
  });
  int warned = 0;
  for (auto const& line : log.lines())
    if (line.code == 0x80000582u && line.text == "Invalid eventIn argument in createVrmlFromURL") ++warned;
  EXPECT_EQ(warned, 4);
  EXPECT_EQ(manager->getCompletionCount(), 0);
}

TEST_F(SceneBrowser, CompletionHoldsItsNodeWhileTheLoadRuns) {
  Relay* target = relay();
  Relay* kid1 = relay();
  Relay* kid2 = relay();
  unsigned short const kids = routetest::indexOf(target, "kids");
  int32_t const before = target->getRefCount();
  auto* completion = new ZpCreateVrmlCompletion(manager, target, kids);
  // The manager owns the completion from here on. The test never deletes it, and the pointer must
  // not be used once the worker has run it.
  manager->adoptCompletion(completion);
  EXPECT_EQ(target->getRefCount(), before + 1);
  ZpNode* nodes[] = {kid1, kid2};
  // Nodes are set before scheduling, because the worker may deliver them as soon as the completion
  // is queued.
  completion->setNodes(nodes, 2);
  EXPECT_EQ(completion->schedule(manager->getTransactionManager(), nullptr), ZP_TM_SCHEDULED);
  onWorker([] {});
  EXPECT_EQ(manager->getCompletionCount(), 0) << "a completion that ran is gone";
  EXPECT_EQ(target->getRefCount(), before);
  auto& list = routetest::fieldOf<MFNode>(target, "kids");
  ASSERT_EQ(list.getNum(), 2);
  EXPECT_EQ(list.get1LocalValue(0), kid1);
  EXPECT_EQ(list.get1LocalValue(1), kid2);
  // Two nodes arrive, yet the field is announced once before and once after the change: delivery
  // is a single update of the whole list, not one per node.
  EXPECT_EQ(target->changed, (std::vector<short>{static_cast<short>(kids)}));
  EXPECT_EQ(target->aboutToChange, (std::vector<short>{static_cast<short>(kids)}));
}

// looseRelay gives the test a reference of its own to release. After the unref only the
// completion's reference keeps the target alive, so the live count first stays the same and then
// drops by one when the completion has run.
TEST_F(SceneBrowser, CompletionKeepsATargetItsClientReleased) {
  Relay* target = looseRelay();
  Relay* kid = relay();
  int const live = nodetest::LiveCount::live;
  auto* completion = new ZpCreateVrmlCompletion(manager, target, routetest::indexOf(target, "kids"));
  manager->adoptCompletion(completion);
  target->unref();  // the client lets go while the load runs
  EXPECT_EQ(nodetest::LiveCount::live, live);
  ZpNode* nodes[] = {kid};
  completion->setNodes(nodes, 1);
  completion->schedule(manager->getTransactionManager(), nullptr);
  onWorker([] {});
  EXPECT_EQ(nodetest::LiveCount::live, live - 1) << "released once the nodes were delivered";
}

TEST_F(SceneBrowser, CompletionsStillWaitingGoWithTheScene) {
  Relay* target = looseRelay();
  // No nodes are set and the completion is never scheduled, so only the manager's ownership can
  // free it and the reference it holds.
  manager->adoptCompletion(new ZpCreateVrmlCompletion(manager, target, routetest::indexOf(target, "kids")));
  target->unref();
  EXPECT_EQ(manager->getCompletionCount(), 1);
  // TearDown deletes the scene and checks that every node, this one too, was released.
}

// Status text, names and small state.

TEST_F(SceneBrowser, DescriptionBecomesTheHostStatusText) {
  uint32_t status = 0;
  onWorker([&] { status = manager->setDescription(VbString("Front door")); });
  EXPECT_EQ(status, ZP_SUCCESS);
  EXPECT_EQ(container.statusText(), "Front door");
}

TEST_F(SceneBrowser, FixedAnswers) {
  EXPECT_EQ(manager->getName().str(), "HalvornPlayer");
  EXPECT_EQ(manager->getVersion().str(), "1.0");
  EXPECT_EQ(manager->getCollisionParamsA()[0], 0.25f);
  EXPECT_EQ(manager->getCollisionParamsA()[1], 0.9f);
  EXPECT_EQ(manager->getCollisionParamsB()[0], 0.7f);
  EXPECT_EQ(manager->getCollisionParamsB()[1], 0.1f);
  EXPECT_EQ(manager->getLoadFigure(), 0.0f);
  // The cast converts the manager to its ZpSceneAPI base, so this checks that the scene hands out
  // the manager itself and not a separate object.
  EXPECT_EQ(scene->getSceneAPI(), static_cast<ZpSceneAPI*>(manager));
  manager->incrementBusy();
  manager->incrementBusy();
  manager->decrementBusy();
  // Two increments and one decrement leave 1: busy is a count, so calls have to be paired.
  EXPECT_EQ(manager->getBusy(), 1);
  int host = 0;
  manager->setHost(&host);
  EXPECT_EQ(manager->getHost(), &host);
}

TEST_F(SceneBrowser, WorldURLIsTheSecondBaseWhenThereIsOne) {
  EXPECT_EQ(manager->getWorldURL().str(), "");
  manager->addBaseURL(VbString("http://h/w.wrl"));
  manager->addBaseURL(VbString("http://h/inline.wrl"));
  // The first URL added remains the world's URL after the inline file adds its own.
  EXPECT_EQ(manager->getWorldURL().str(), "http://h/w.wrl");
  VbString out;
  EXPECT_EQ(manager->expandURL(VbString("t.png"), out, -1), 1u);
  EXPECT_EQ(out.str(), "http://h/t.png");
}

// Frames and time.

TEST_F(SceneBrowser, RedrawRequestsCollapseUntilTheFrameRuns) {
  // This cast is unchecked and holds only as long as the fixture's scene makes a ZpWin32View.
  auto* view = static_cast<ZpWin32View*>(scene->getView());
  manager->replaceWorld(nullptr, 0);
  onWorker([] {});
  // Running a frame first clears any redraw the new world asked for, so the count taken next
  // starts with nothing pending.
  frame();
  int32_t const before = view->getInvalidateCount();
  EXPECT_FALSE(manager->isRedrawPending());
  // Three requests invalidate the view once, because the later two find a redraw already pending.
  // Only after the frame has cleared that state does a new request invalidate again, giving before
  // + 2.
  manager->requestRedraw(0);
  manager->requestRedraw(0);
  manager->requestRedraw(1);
  EXPECT_TRUE(manager->isRedrawPending());
  EXPECT_EQ(view->getInvalidateCount(), before + 1);
  frame();
  EXPECT_FALSE(manager->isRedrawPending());
  manager->requestRedraw(0);
  EXPECT_EQ(view->getInvalidateCount(), before + 2);
}

TEST_F(SceneBrowser, TransactionsRunAtTheMediaClockTime) {
  clock.set(2000.5);
  VbTime seen;
  // The time is copied on the worker because getEventTime points at a value that changes as
  // further work runs.
  onWorker([&] { seen = *manager->getEventTime(); });
  EXPECT_EQ(seen, VbTime(2000.5));
  VbTime now;
  EXPECT_EQ(*manager->getCurrentTime(now), VbTime(2000.5));
  // Work queued at other priorities keeps the event time of the moment.
  clock.set(2003.0);
  onWorker([&] {
    manager->stampEventTime();
    seen = *manager->getEventTime();
  });
  EXPECT_EQ(seen, VbTime(2003.0));
}

TEST_F(SceneBrowser, EventTimeNeverGoesBack) {
  clock.set(3000.0);
  onWorker([&] {
    // With the event time at 3000, setting 2999 is ignored. Setting 3000 again is harmless, and
    // 3001 moves it forward.
    manager->setEventTime(VbTime(2999.0));
    EXPECT_EQ(*manager->getEventTime(), VbTime(3000.0));
    manager->setEventTime(VbTime(3000.0));
    manager->setEventTime(VbTime(3001.0));
    EXPECT_EQ(*manager->getEventTime(), VbTime(3001.0));
  });
}

// Media time is traced from a start S. Ten clock seconds while paused leave it at S, two after
// resuming give S + 2, and one more at tempo 2 counts double, giving S + 4. The paused seconds are
// never caught up.
TEST_F(SceneBrowser, PauseAndTempoDriveTheMediaClock) {
  VbTime start;
  manager->getCurrentTime(start);
  EXPECT_EQ(scene->pauseTime(), ZP_SUCCESS);
  clock.advance(10.0);
  VbTime paused;
  EXPECT_EQ(*manager->getCurrentTime(paused), start);
  EXPECT_EQ(scene->resumeTime(), ZP_SUCCESS);
  clock.advance(2.0);
  VbTime resumed;
  EXPECT_EQ(*manager->getCurrentTime(resumed), VbTime(start.getValue() + 2.0));
  EXPECT_EQ(scene->setTempo(2.0f), ZP_SUCCESS);
  clock.advance(1.0);
  VbTime doubled;
  EXPECT_EQ(*manager->getCurrentTime(doubled), VbTime(start.getValue() + 4.0));
}

// The scene's camera.

TEST_F(SceneBrowser, CameraKindsOtherThanZeroLeaveTheTextAlone) {
  VbString out("untouched");
  // Success does not mean that text was written: for kind 1 the caller's string keeps its old
  // content.
  EXPECT_EQ(scene->getCamera(1, out), ZP_SUCCESS);
  EXPECT_EQ(out.str(), "untouched");
  EXPECT_EQ(scene->getCamera(0, out), ZP_SUCCESS);
  // These numbers are the VRML97 defaults of a Viewpoint. The whole string is compared, so the
  // header line, the spacing and the six decimals are all part of what callers get.
  EXPECT_EQ(out.str(),
            "#VRML V2.0 utf8\nViewpoint { position 0.000000 0.000000 10.000000 orientation 0.000000 0.000000 "
            "1.000000 0.000000 fieldOfView 0.785398 }");
  // The text is not valid VRML, yet the call succeeds for this kind.
  EXPECT_EQ(scene->setCamera(1, VbString("ignored")), ZP_SUCCESS);
}

}  // namespace
