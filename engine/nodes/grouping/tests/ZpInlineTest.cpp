// Inline: another file loaded into a private group, served by hand as the host would; its
// box check, loads abandoned by a url change, what stays private to the file, activation
// and files that would inline themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MFString.h"
#include "WorldLoadScene.h"
#include "ZpBindableNode.h"
#include "ZpGroup.h"
#include "ZpHostStreamRecord.h"
#include "ZpInline.h"
#include "ZpNodeData.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpVProto.h"
#include "support/RendererFixture.h"

namespace {

// Every download in these tests is expected at this prefix plus the bare name, because the
// relative urls in an Inline resolve against main.wrl, which load streams from here.
constexpr char kBase[] = "file:///worlds/";
// A file whose content reaches x = 5 (a group's given box, a little over half its size).
std::string const kReachingFive = worldtest::world("Group { bboxCenter 4 0 0 bboxSize 2 2 2 }");

// Each test streams a main world whose Inlines ask the recording host for files, then answers
// those requests one at a time with deliver. Nodes are touched inside onWorker; results leave
// through captured locals that are read once it has returned.
class InlineTest : public worldtest::WorldScene {
protected:
  // Returns after the main world is in, so its Inlines can be looked up while their own files are
  // still outstanding.
  void load(std::string const& body) {
    ASSERT_TRUE(streamWorld(std::string(kBase) + "main.wrl", worldtest::world(body)));
    ASSERT_TRUE(waitForWorld());
  }

  // Serves the oldest download, which must be for name, with bytes (status 2: failed);
  // a download nobody waits for any more may be refused.
  void deliver(std::string const& name, std::string const& bytes, int32_t status = 0) {
    urntest::RecordingHost::Fetch const fetch = host.take();
    ASSERT_EQ(fetch.url, kBase + name);
    ZpHostStreamRecord record;
    record.url = VbString(fetch.url);
    // The request id ties the stream to the fetch it answers, and closeStream is given the same id
    // again at the end.
    record.request = fetch.request;
    int32_t mode = 0;
    // With a refused stream or a failed status no bytes are written, but end and close still
    // follow, so the request is finished either way.
    if (scene->openStream(VbString(""), &record, 0, &mode) == ZP_SUCCESS && status == 0)
      scene->writeStream(&record, 0, int32_t(bytes.size()), bytes.data());
    scene->endStream(&record, status);
    scene->closeStream(&record, status, record.request);
    // The build and then the Inline's completion each take a turn of the transaction thread.
    for (int i = 0; i < 4; ++i) onWorker([] {});
  }

  // Looks the node up by its DEF name in the main scene. A missing name or a node of another type
  // gives null and a recorded failure, but does not stop the test.
  ZpInline* inlineNode(char const* name = "I") {
    ZpInline* found = nullptr;
    onWorker([&] { found = dynamic_cast<ZpInline*>(manager->getNode(VbString(name))); });
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // The names of the content's top-level node types, or "none" without content.
  std::string contentTypes(ZpInline* node) {
    // "none" means there is no content group at all, while an empty string means a group without
    // children. Every type name is followed by a space, so two nodes read as "Transform Shape ".
    std::string text = "none";
    onWorker([&] {
      ZpGroup* const content = node->getContent();
      if (content == nullptr) return;
      text.clear();
      int32_t count = 0;
      ZpNode* const* kids = content->getChildren(count);
      for (int32_t i = 0; i < count; ++i) text += std::string(kids[i]->getProto()->getName().getString()) + " ";
    });
    return text;
  }

  // Counts the urls asked for since the scene began, including those already served: taking a
  // fetch in deliver does not lower it.
  size_t fetchCount() { return host.urls().size(); }
};

// The content is centred at x = 4 with half size 1 and so reaches 5, while the given box ends near
// 1. The mismatch has to be logged, yet the given box stays in force.
TEST_F(InlineTest, AGivenBoxTooSmallForTheContentIsReportedOnceAndKept) {
  urntest::LogCapture capture;
  load("DEF I Inline { url \"inline_child.wrl\" bboxSize 2 2 2 }");
  ZpInline* const node = inlineNode();
  ZpBox3f before;
  onWorker([&] { before = node->getBBox(); });
  EXPECT_FALSE(before.isEmpty()) << "the given box stands in before the content";
  deliver("inline_child.wrl", kReachingFive);
  ZpBox3f after;
  // Box, kind and extension are all asked for after the load, so a report repeated by a later
  // query would raise the count above one.
  onWorker([&] {
    after = node->getBBox();
    node->getKidType();
    ZpBox3f box;
    node->extendBBox(box);
  });
  EXPECT_EQ(contentTypes(node), "Group ");
  EXPECT_TRUE(after == before) << "the given box is kept";
  // A bboxSize of 2 gives a half size of 1, to which a margin of 0.00002 is added.
  EXPECT_NEAR(after.getMax()[0], 1.00002f, 1e-5f);
  EXPECT_EQ(urntest::countOf(capture.text(), "Inline (first url is 'inline_child.wrl') has too small a bbox."), 1u);
}

TEST_F(InlineTest, WithoutAGivenBoxTheBoxFollowsTheContent) {
  load("DEF I Inline { url \"child.wrl\" }");
  ZpInline* const node = inlineNode();
  bool emptyBefore = false;
  onWorker([&] { emptyBefore = node->getBBox().isEmpty(); });
  EXPECT_TRUE(emptyBefore);
  deliver("child.wrl", kReachingFive);
  float reach = 0;
  onWorker([&] { reach = node->getBBox().getMax()[0]; });
  // Centre 4 plus half size 1 gives 5; the tolerance of 0.0001 leaves room for the small margin on
  // the Group's given box.
  EXPECT_NEAR(reach, 5.0f, 1e-4f);
}

TEST_F(InlineTest, AUrlChangeWhileLoadingInstallsOnlyTheSecondFile) {
  load("DEF I Inline { url \"first.wrl\" }");
  ZpInline* const node = inlineNode();
  // The url event is delivered by hand in three steps on the worker: announce the change, write
  // the field, then report it. The second download starts from the last step, which reads the new
  // value.
  onWorker([&] {
    VbString const second("second.wrl");
    ZpNodeData* const data = node->getNodeData();
    short const index = static_cast<short>(data->getFieldIndex(VbString("url"), 0, 0));
    node->eventInAboutToChange(index);
    static_cast<MFString*>(data->getField(index))->setAllValues(data, index, 1, &second);
    node->eventInChanged(index);
  });
  // The host was asked for this file before the change, so it is still the oldest fetch and has to
  // be answered before second.wrl can be taken.
  deliver("first.wrl", worldtest::world("Group {}"));
  EXPECT_EQ(contentTypes(node), "none") << "the abandoned load installs nothing";
  deliver("second.wrl", worldtest::world("Transform {} Shape {}"));
  EXPECT_EQ(contentTypes(node), "Transform Shape ");
}

TEST_F(InlineTest, ALoadThatDeliversNothingGivesAnEmptyContentGroup) {
  load("DEF I Inline { url \"gone.wrl\" }");
  ZpInline* const node = inlineNode();
  // Status 2 ends the stream as failed without any bytes. The Inline still finishes its load,
  // which is why the result is an empty group and not "none".
  deliver("gone.wrl", "", 2);
  EXPECT_EQ(contentTypes(node), "");
}

TEST_F(InlineTest, TheFilesNodesStayPrivateAndFollowTheInlinesActivation) {
  load("DEF Outer Viewpoint { description \"outer\" } DEF T Transform { children DEF I Inline { url \"child.wrl\" } }");
  ZpInline* const node = inlineNode();
  deliver("child.wrl", worldtest::world("DEF Inside Viewpoint { position 0 0 50 } Group {}"));
  ASSERT_EQ(contentTypes(node), "Viewpoint Group ");
  // These start as the opposite of what is expected below, so a value that was not filled in fails
  // the test.
  bool bound = true;
  bool found = true;
  bool active = false;
  onWorker([&] {
    int32_t count = 0;
    ZpNode* viewpoint = node->getContent()->getChildren(count)[0];
    auto* const bindable = dynamic_cast<ZpBindableNode*>(viewpoint);
    // A first child that is not bindable counts as bound, so the check fails instead of passing
    // for the wrong node.
    bound = bindable == nullptr || bindable->isBoundBit();
    found = manager->getNode(VbString("Inside")) != nullptr;
    active = node->getContent()->isInActiveSceneGraph() != 0;
  });
  EXPECT_FALSE(bound) << "a Viewpoint inside is not bound at start";
  EXPECT_FALSE(found) << "DEF names inside are hidden";
  EXPECT_TRUE(active);
  // The second call gives back the activation taken by the first, so the scene is left with the
  // count it had.
  onWorker([&] {
    node->activateTraverse(0);
    active = node->getContent()->isInActiveSceneGraph() != 0;
    node->activateTraverse(1);
  });
  EXPECT_FALSE(active) << "deactivating the Inline deactivates its content";
}

TEST_F(InlineTest, AFileIsNotInlinedInsideItself) {
  struct Case {
    char const* name;
    char const* world;           // main.wrl
    char const* child;           // served as child.wrl, when not null
    char const* refused;         // the url in the error
  };
  // The second case closes the ring main, child, main. Its url list names main.wrl in second
  // place, yet the whole Inline is refused and the message quotes the first entry, other.wrl.
  Case const cases[] = {
      {"directly", "Inline { url \"main.wrl\" }", nullptr, "main.wrl"},
      {"through another file", "Inline { url \"child.wrl\" }", "Inline { url [\"other.wrl\" \"main.wrl\"] }", "other.wrl"},
      {"a file inside itself", "Inline { url \"child.wrl\" }", "Inline { url \"child.wrl\" }", "child.wrl"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh scene, so that neither nodes nor counted fetches carry over from the
    // one before.
    replaceScene();
    urntest::LogCapture capture;
    load(c.world);
    // Taken after the main world has loaded and before the child is served, so a fetch started by
    // the child's own Inline would show as a difference.
    size_t const fetches = fetchCount();
    if (c.child != nullptr) deliver("child.wrl", worldtest::world(c.child));
    EXPECT_EQ(fetchCount(), fetches) << "nothing more is fetched";
    EXPECT_EQ(urntest::countOf(capture.text(), std::string("Inline '") + c.refused + "' is not loaded"), 1u);
  }
}

TEST_F(InlineTest, NestingStopsAtThirtyTwoLevels) {
  urntest::LogCapture capture;
  load("Inline { url \"level1.wrl\" }");
  int level = 1;
  // Each file served asks for the next, so the count grows by one per turn. After level32.wrl the
  // request for level33.wrl is refused, the count stays at 32 and the loop ends with level at 33.
  // The bound of 40 ends the loop if nesting is not stopped.
  for (; level < 40 && fetchCount() > static_cast<size_t>(level - 1); ++level) {
    deliver("level" + std::to_string(level) + ".wrl",
            worldtest::world("Inline { url \"level" + std::to_string(level + 1) + ".wrl\" }"));
  }
  EXPECT_EQ(fetchCount(), 32u) << "the Inline of the 32nd nested file is the one refused";
  EXPECT_EQ(urntest::countOf(capture.text(), "Inline 'level33.wrl' is not loaded"), 1u);
}

TEST_F(InlineTest, BeforeItsContentOnlyAGivenBoxIsDrawnAsAWhiteWireBox) {
  load("DEF I Inline { url \"boxed.wrl\" bboxSize 2 2 2 } DEF J Inline { url \"bare.wrl\" }");
  ZpInline* const boxed = inlineNode("I");
  ZpInline* const bare = inlineNode("J");
  viewtest::RendererFixture view;
  bool bareBoxEmpty = false;
  onWorker([&] {
    // The Inline without a box is drawn first, while the log is still empty, so a single entry
    // would show that it drew something.
    bare->renderTraverse(view.renderer.get());
    bareBoxEmpty = bare->getBBox().isEmpty();
  });
  EXPECT_TRUE(view.backEnd.log.empty()) << "without a given box nothing is drawn";
  EXPECT_TRUE(bareBoxEmpty);

  onWorker([&] { boxed->renderTraverse(view.renderer.get()); });
  EXPECT_EQ(view.backEnd.entries("colors.setData"), (std::vector<std::string>{"colors.setData(1: 1 1 1)"}));
  // The eight corners of the given box, with z changing fastest and x slowest, each at half size 1
  // plus the margin.
  EXPECT_EQ(view.backEnd.entries("coordinates.setData"),
            (std::vector<std::string>{"coordinates.setData(8: -1.00002 -1.00002 -1.00002 -1.00002 -1.00002 1.00002 "
                                      "-1.00002 1.00002 -1.00002 -1.00002 1.00002 1.00002 1.00002 -1.00002 -1.00002 "
                                      "1.00002 -1.00002 1.00002 1.00002 1.00002 -1.00002 1.00002 1.00002 1.00002)"}));
  EXPECT_EQ(view.backEnd.entries("lineset.render"), (std::vector<std::string>{"lineset.render(view)"}));

  // Once the content is in, it is drawn instead.
  deliver("boxed.wrl", worldtest::world("Group {}"));
  // Both files are served in the order the Inlines asked for them, which leaves no fetch
  // outstanding.
  deliver("bare.wrl", worldtest::world("Group {}"));
  // Without this the line set from the earlier draw would still be found in the log.
  view.backEnd.log.clear();
  onWorker([&] { boxed->renderTraverse(view.renderer.get()); });
  EXPECT_TRUE(view.backEnd.entries("lineset.").empty());
}

}  // namespace
