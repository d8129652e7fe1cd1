// The browser and node objects as a host program drives them: the player control made
// through the object model shows a fixture world, and its authoring browser is asked about
// it, changes it and outlives its scene.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "HVPRORARALib.h"
#include "MFNode.h"
#include "VbString.h"
#include "VrmlExModule.h"
#include "VrmlExTestSupport.h"
#include "ZcCom.h"
#include "ZpField.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpScene.h"
#include "ZpSceneAPI.h"
#include "ZpSceneManager.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"
#include "ZsWin32.h"
#include "ZpLogEcho.h"
#include "ZxUzpTestHost.h"

namespace fs = std::filesystem;

namespace {

using vxtest::browserOf;
using vxtest::factoryNode;
using vxtest::onWorker;
using vxtest::taken;
using vxtest::Text;

// The tests look these nodes up by DEF name, so a rename here breaks them. G starts empty so that
// nodes arriving from a URL can be counted, TS and PI are the two ends of the route cases, and
// Clock exists for its MFTime exposedField, whose events the node object refuses with E_FAIL.
constexpr const char* kFixture = R"(#VRML V2.0 utf8
PROTO Clock [ exposedField MFTime times [ ] ] { Group { } }
DEF T Transform { children [ DEF G Group { } ] }
DEF VP1 Viewpoint { position 0 0 10 description "one" }
DEF VP2 Viewpoint { position 0 0 20 description "two" }
DEF TS TimeSensor { }
DEF PI PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0 1 1 1 ] }
DEF C Clock { }
)";

// The scene node behind a node object, which reserved() hands out as an untyped pointer. A null
// object, or one that refuses because it has no scene node to give, yields null, so callers check
// the result before using it.
ZpNode* sceneNodeOf(IVrmlExNode* node) {
    void* out = nullptr;
    return node && node->reserved(&out) == S_OK ? static_cast<ZpNode*>(out) : nullptr;
}

// Every line the log posts while it lives, through the log's echo to stderr: the log
// itself belongs to the application the control starts.
class LogCapture {
public:
    // The echo's earlier setting is kept so that text() can put it back; the echo goes on for the
    // whole capture.
    LogCapture() : mWas(ZpLogEcho::set(true)) { testing::internal::CaptureStderr(); }
    // Ends the capture and restores the echo even when a failed ASSERT leaves the test before it
    // asks for the text.
    ~LogCapture() { text(); }
    // The first call ends the capture and restores the echo; later calls return the same string.
    // Lines logged after the first call are therefore missing from it, so ask once everything of
    // interest has happened.
    const std::string& text() {
        if (!mDone) {
            mText = testing::internal::GetCapturedStderr();
            ZpLogEcho::set(mWas);
            mDone = true;
        }
        return mText;
    }

private:
    bool mWas;
    bool mDone = false;
    std::string mText;
};

// Writes three small worlds into a folder of its own, then leaves each test to call open() and, at
// its end, close(). The control and browser are members, so a test can change the control's source
// or take another browser between the two.
class VrmlExBrowserTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's files;
        // tests within one process can share the name because TearDown removes the folder.
        folder = fs::temp_directory_path() / ("vx_browser_" + std::to_string(getpid()));
        fs::create_directories(folder);
        // Each stream is a temporary, closed at the end of its statement, so the file is complete
        // on disk before a control reads it.
        std::ofstream(folder / "fixture.wrl") << kFixture;
        std::ofstream(folder / "other.wrl") << "#VRML V2.0 utf8\nDEF O Group { }\n";
        // Two top-level nodes, which is the number of children the createVrmlFromURL check waits
        // for.
        std::ofstream(folder / "extra.wrl") << "#VRML V2.0 utf8\nDEF E1 Group { } DEF E2 Group { }\n";
    }
    void TearDown() override { fs::remove_all(folder); }

    HRESULT setSource(ZxUzp& control, const fs::path& path) {
        Text text(path.string());
        return control.uzp->put_SRC(text);
    }

    // The control on the fixture world and its browser; with waitForWorld, once the world
    // has arrived.
    void open(bool waitForWorld) {
        // A failed ASSERT in here returns from open() alone, which is why the tests wrap the call
        // in ASSERT_NO_FATAL_FAILURE. The source is set before activation, so the control already
        // has a world to fetch when it starts.
        control = host.create();
        ASSERT_EQ(setSource(control, folder / "fixture.wrl"), S_OK);
        ASSERT_EQ(control.activate(&host.site), S_OK);
        if (waitForWorld) {
            ASSERT_TRUE(ZxUzpTestHost::waitForWorld(control));
        }
        browser = browserOf(control);
        ASSERT_NE(browser, nullptr);
    }
    void close() {
        // The browser reference goes first, while its control still exists. The member may by then
        // be a detached browser, which is released the same way.
        browser->Release();
        control.release();
    }

    // Asked of the control at each use rather than kept, since a new SRC replaces the scene.
    ZpSceneAPI* sceneOf(ZxUzp& control) { return control.host->scene()->getSceneAPI(); }

    // Pumps until done() holds on the transaction thread; false when it did not in a bound
    // that only catches hangs.
    template <class F>
    bool pumpUntil(ZxUzp& control, F done) {
        // A steady clock, so a change of the system time can neither cut the 30 seconds short nor
        // stretch them.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            ZxUzpTestHost::pump();
            bool reached = false;
            // The condition reads scene data, so it runs on the transaction thread. The result
            // comes back through a captured local, which relies on onWorker returning after the
            // function has run.
            onWorker(sceneOf(control), [&] { reached = done(); });
            if (reached) return true;
            // Tested after the condition, so done() is tried at least once, and once more after
            // the last wait.
            if (std::chrono::steady_clock::now() >= deadline) return false;
            // Sleeps until a message arrives or 20 ms pass. The timeout matters because the
            // condition can become true on the other thread without any message reaching this one.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
    }

    fs::path folder;
    // Declared before the control, and so destroyed after it: the control is activated with a
    // pointer to this host's site.
    ZxUzpTestHost host;
    ZxUzp control;
    IVrmlExBrowser* browser = nullptr;
};

// One long pass over a single world, in which later steps build on earlier ones. Log lines
// expected along the way are gathered in a list and looked for at the end, because reading the
// capture ends it.
TEST_F(VrmlExBrowserTest, TheBrowserAndItsNodesOnAFixtureWorld) {
    LogCapture log;
    std::vector<std::string> logged;
    ASSERT_NO_FATAL_FAILURE(open(false));

    // Name and version come before the world, without asking the scene.
    ASSERT_NE(control.host->worldState(), IZxPlayerHost::kArrived);
    BSTR text = nullptr;
    ASSERT_EQ(browser->getName(&text), S_OK);
    EXPECT_EQ(taken(text), "Halvorn Player");
    ASSERT_EQ(browser->getVersion(&text), S_OK);
    EXPECT_EQ(taken(text), "1.0");
    // No URL at all fails at once, before anything waits for the world.
    EXPECT_EQ(browser->loadURL(0, nullptr, 0, nullptr), E_FAIL);
    ASSERT_TRUE(ZxUzpTestHost::waitForWorld(control));

    ASSERT_EQ(browser->getWorldURL(&text), S_OK);
    EXPECT_NE(taken(text).find("fixture.wrl"), std::string::npos);
    // Starting at -1 makes an out parameter the call did not fill fail the check below. The real
    // values depend on timing, so they are tested for being finite and not negative.
    float speed = -1.0f, rate = -1.0f;
    EXPECT_EQ(browser->getCurrentSpeed(&speed), S_OK);
    EXPECT_TRUE(std::isfinite(speed) && speed >= 0.0f) << speed;
    EXPECT_EQ(browser->getCurrentFrameRate(&rate), S_OK);
    EXPECT_TRUE(std::isfinite(rate) && rate >= 0.0f) << rate;
    Text description("a description");
    EXPECT_EQ(browser->setDescription(description), S_OK);

    // One node object per scene node while it lives.
    long base = vrmlExModule().lockCount();
    IVrmlExNode* first = nullptr;
    IVrmlExNode* second = nullptr;
    ASSERT_EQ(browser->getNode(Text("T"), &first), S_OK);
    ASSERT_EQ(browser->getNode(Text("T"), &second), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(vrmlExModule().lockCount(), base + 1);
    ASSERT_EQ(first->getType(&text), S_OK);
    EXPECT_EQ(taken(text), "Transform");
    first->Release();
    second->Release();
    // The node reference goes in a transaction of its own, before the next call's.
    EXPECT_EQ(browser->getCurrentSpeed(&speed), S_OK);
    EXPECT_EQ(vrmlExModule().lockCount(), base);
    IVrmlExNode* again = nullptr;
    ASSERT_EQ(browser->getNode(Text("T"), &again), S_OK);
    EXPECT_EQ(vrmlExModule().lockCount(), base + 1) << "a new object after the old one went";

    // A non-null start value proves that the failing call itself clears the out parameter; the
    // same trick is used for other out parameters below.
    IVrmlExNode* missing = reinterpret_cast<IVrmlExNode*>(1);
    EXPECT_EQ(browser->getNode(Text("Nowhere"), &missing), E_FAIL);
    EXPECT_EQ(missing, nullptr);
    logged.push_back("Browser::getNode: Node Nowhere not found in database");

    // Nodes from text: new objects every time.
    int32_t count = -1;
    IVrmlExNode** made = nullptr;
    ASSERT_EQ(browser->createVrmlFromString(Text("Transform { } DEF S Shape { }"), &count, &made), S_OK);
    ASSERT_EQ(count, 2);
    EXPECT_NE(made[0], made[1]);
    // The text's Transform is a node of its own, not the scene's T that was looked up before.
    EXPECT_NE(made[0], again);
    ASSERT_EQ(made[0]->getType(&text), S_OK);
    EXPECT_EQ(taken(text), "Transform");
    ASSERT_EQ(made[1]->getType(&text), S_OK);
    EXPECT_EQ(taken(text), "Shape");
    // Texts that yield no nodes. Each must answer E_FAIL with a count of 0 and a null array, so
    // there is nothing for the caller to free.
    struct Empty {
        const char* what;
        const char* text;
    } const empties[] = {
        {"no node", "# nothing here\n"},
        {"an empty text", ""},
        {"malformed text", "Transform { translation 1 2 }} ]"},
        {"an unknown node", "NoSuchNode { }"},
    };
    for (const Empty& row : empties) {
        int32_t none = -1;
        IVrmlExNode** array = reinterpret_cast<IVrmlExNode**>(1);
        EXPECT_EQ(browser->createVrmlFromString(Text(row.text), &none, &array), E_FAIL) << row.what;
        EXPECT_EQ(none, 0) << row.what;
        EXPECT_EQ(array, nullptr) << row.what;
    }

    // Routes: added once, deleted once.
    IVrmlExNode* sensor = nullptr;
    IVrmlExNode* interpolator = nullptr;
    IVrmlExNode* group = nullptr;
    IVrmlExNode* clock = nullptr;
    ASSERT_EQ(browser->getNode(Text("TS"), &sensor), S_OK);
    ASSERT_EQ(browser->getNode(Text("PI"), &interpolator), S_OK);
    ASSERT_EQ(browser->getNode(Text("G"), &group), S_OK);
    ASSERT_EQ(browser->getNode(Text("C"), &clock), S_OK);
    IVrmlExNode* viewpoint = nullptr;
    ASSERT_EQ(browser->getNode(Text("VP1"), &viewpoint), S_OK);
    // Made by the factory rather than by a browser, so no scene node stands behind it; it supplies
    // the failure rows in the tables below.
    IVrmlExNode* empty = factoryNode();
    ASSERT_NE(empty, nullptr);
    // The rows depend on their order: the first adds the route, the second is refused as a
    // duplicate, the third deletes it by the short names, and the fourth finds it gone. The short
    // form "fraction" thus names both fraction_changed on the sensor and set_fraction on the
    // interpolator. The mismatched row would send an SFVec3f to an SFTime.
    struct Route {
        const char* what;
        IVrmlExNode* from;
        const char* out;
        IVrmlExNode* to;
        const char* in;
        bool add;
        HRESULT answer;
    } const routes[] = {
        {"a new route", sensor, "fraction_changed", interpolator, "set_fraction", true, S_OK},
        {"the same again", sensor, "fraction_changed", interpolator, "set_fraction", true, E_FAIL},
        {"short names", sensor, "fraction", interpolator, "fraction", false, S_OK},
        {"a route no longer there", sensor, "fraction_changed", interpolator, "set_fraction", false, E_FAIL},
        {"an unknown eventOut", sensor, "nothing", interpolator, "set_fraction", true, E_FAIL},
        {"mismatched types", interpolator, "value_changed", sensor, "set_startTime", true, E_FAIL},
        {"from a plain field", viewpoint, "description", interpolator, "set_fraction", true, E_FAIL},
        {"a factory-made node", empty, "fraction_changed", interpolator, "set_fraction", true, E_FAIL},
        {"a null node", nullptr, "fraction_changed", interpolator, "set_fraction", false, E_FAIL},
    };
    for (const Route& row : routes) {
        Text out(row.out), in(row.in);
        HRESULT hr = row.add ? browser->addRoute(row.from, out, row.to, in) : browser->deleteRoute(row.from, out, row.to, in);
        EXPECT_EQ(hr, row.answer) << row.what;
    }
    logged.push_back("Error: attempt to delete nonexistent ROUTE from 'fraction_changed' to 'set_fraction'");

    // Event-ins and event-outs by name: wrong classes are logged and answer no object.
    struct Event {
        const char* what;
        IVrmlExNode* node;
        const char* name;
        bool in;
        HRESULT answer;
        const char* logged;
    } const events[] = {
        {"an eventIn of an eventOut", sensor, "fraction_changed", true, S_OK, "EventIn fraction_changed could not be found."},
        {"an eventOut of an eventIn", group, "addChildren", false, S_OK, "EventOut addChildren could not be found."},
        {"an eventOut of a plain field", viewpoint, "description", false, S_OK, "EventOut description could not be found."},
        {"an unknown name", group, "nothing", true, S_OK, "EventIn nothing could not be found."},
        {"an MFTime eventIn", clock, "times", true, E_FAIL, nullptr},
        {"an MFTime eventOut", clock, "times_changed", false, E_FAIL, nullptr},
        {"a factory-made node", empty, "children", true, E_FAIL, nullptr},
    };
    for (const Event& row : events) {
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        Text name(row.name);
        HRESULT hr = row.in ? row.node->getEventIn(name, &object) : row.node->getEventOut(name, &object);
        EXPECT_EQ(hr, row.answer) << row.what;
        // For the factory-made node the result code alone is checked; what its out parameter holds
        // is left open.
        if (row.node != empty) {
            EXPECT_EQ(object, nullptr) << row.what;
        }
        if (row.logged) logged.push_back(row.logged);
    }
    void* reserved = reinterpret_cast<void*>(1);
    EXPECT_EQ(empty->reserved(&reserved), E_FAIL);
    EXPECT_EQ(empty->getType(&text), E_FAIL);

    // Nodes from URLs reach an MFNode eventIn later; bad ones are the scene's to report.
    std::string extra = (folder / "extra.wrl").string();
    // The arrays below borrow the strings these objects hold, so the objects must outlive the
    // calls that take the arrays.
    Text url(extra), addChildren("addChildren"), bad((folder / "absent.wrl").string());
    BSTR urls[] = {url.value};
    BSTR badUrls[] = {bad.value};
    // S_OK means the request was taken, not that nodes arrived: the absent file and the unknown
    // eventIn name answer it as well. A target without a scene node, a null target and a negative
    // count fail at once.
    EXPECT_EQ(browser->createVrmlFromURL(1, urls, group, addChildren), S_OK);
    EXPECT_EQ(browser->createVrmlFromURL(1, badUrls, group, addChildren), S_OK);
    EXPECT_EQ(browser->createVrmlFromURL(1, urls, group, Text("nothing")), S_OK);
    logged.push_back("Invalid eventIn argument in createVrmlFromURL");
    EXPECT_EQ(browser->createVrmlFromURL(1, urls, empty, addChildren), E_FAIL);
    EXPECT_EQ(browser->createVrmlFromURL(1, urls, nullptr, addChildren), E_FAIL);
    EXPECT_EQ(browser->createVrmlFromURL(-1, urls, group, addChildren), E_FAIL);
    ZpNode* groupNode = sceneNodeOf(group);
    ASSERT_NE(groupNode, nullptr);
    // The fetch finishes after the call has returned, so the test pumps until G, empty at first,
    // holds E1 and E2. The count of exactly 2 also shows that the other requests added nothing.
    EXPECT_TRUE(pumpUntil(control, [&] {
        auto* children = static_cast<MFNode*>(groupNode->getNodeData()->getField(VbString("children")));
        return children && children->getNum() == 2;
    }));
    BSTR nowhere[] = {bad.value};
    EXPECT_EQ(browser->loadURL(1, nowhere, 0, nullptr), S_OK);
    ZxUzpTestHost::pump();

    // A new world of the nodes made from text.
    ZpNode* shape = sceneNodeOf(made[1]);
    EXPECT_EQ(browser->replaceWorld(1, &made[1]), S_OK);
    EXPECT_EQ(browser->replaceWorld(-1, nullptr), E_FAIL);
    IVrmlExNode* gone = nullptr;
    EXPECT_EQ(browser->getNode(Text("T"), &gone), E_FAIL) << "the old world is gone";
    ZpNode* child = nullptr;
    onWorker(sceneOf(control), [&] {
        ZpNode* root = static_cast<ZpSceneManager*>(sceneOf(control))->getSceneRoot();
        auto* children = root ? static_cast<MFNode*>(root->getNodeData()->getField(VbString("children"))) : nullptr;
        // Set when there is exactly one child; with none or several it stays null and the
        // comparison with the shape fails.
        if (children && children->getNum() == 1) child = children->get1LocalValue(0);
    });
    EXPECT_EQ(child, shape);

    for (IVrmlExNode* node : {again, sensor, interpolator, group, clock, viewpoint, empty, made[0], made[1]})
        node->Release();
    // Frees the array alone; the nodes in it are separate references, released in the loop above.
    CoTaskMemFree(made);
    // Closed before the log is read, so that lines posted while the control shuts down are
    // captured too.
    close();
    const std::string& lines = log.text();
    for (const std::string& line : logged) EXPECT_NE(lines.find(line), std::string::npos) << line;
    for (const char* code : {"0x8000040d", "0x40000655", "0x40000656"})
        EXPECT_NE(lines.find(code), std::string::npos) << code;
}

// A text naming prototypes in other files: the scene fetches them through this thread while
// the call waits for its transaction.
TEST_F(VrmlExBrowserTest, NodesFromTextWithExternalPrototypes) {
    std::ofstream(folder / "protos.wrl") << "#VRML V2.0 utf8\nPROTO Box2 [ field SFVec3f size 2 2 2 ] { Box { size IS size } }\n";
    ASSERT_NO_FATAL_FAILURE(open(true));
    // A prototype file that cannot be found does not fail the call: the second text still yields
    // two nodes, one for the Gone instance and one for the Group.
    struct Row {
        const char* what;
        std::string text;
        HRESULT answer;
        int32_t count;
    } const rows[] = {
        {"a prototype found", "EXTERNPROTO Box2 [ field SFVec3f size ] \"" + (folder / "protos.wrl").string() +
                                  "\" Shape { geometry Box2 { } }",
         S_OK, 1},
        {"a file that is not there", "EXTERNPROTO Gone [ ] \"" + (folder / "absent.wrl").string() + "\" Gone { } Group { }",
         S_OK, 2},
    };
    for (const Row& row : rows) {
        int32_t count = -1;
        IVrmlExNode** made = nullptr;
        EXPECT_EQ(browser->createVrmlFromString(Text(row.text), &count, &made), row.answer) << row.what;
        EXPECT_EQ(count, row.count) << row.what;
        // Safe for a failed call as well: a count of 0 or -1 or a null array skips the loop, and
        // CoTaskMemFree accepts null.
        for (int32_t i = 0; i < count && made; ++i) made[i]->Release();
        CoTaskMemFree(made);
    }
    close();
}

TEST_F(VrmlExBrowserTest, ACallBeforeTheWorldWaitsForItOnTheInterfaceThread) {
    ASSERT_NO_FATAL_FAILURE(open(false));
    // The world is read from this thread's messages, which the call delivers while it waits.
    ASSERT_NE(control.host->worldState(), IZxPlayerHost::kArrived);
    IVrmlExNode* node = nullptr;
    // Success shows that the call itself let the world arrive, since nothing in the test pumps
    // messages between open() and here.
    ASSERT_EQ(browser->getNode(Text("VP2"), &node), S_OK);
    node->Release();
    close();

    // Without SRC no world is expected: the call gives up after one step.
    ZxUzp idle = host.create();
    ASSERT_EQ(idle.activate(&host.site), S_OK);
    // The member is free for reuse because close() has released the first browser. This one is
    // released by hand below, as close() would release the member control again rather than idle.
    browser = browserOf(idle);
    ASSERT_NE(browser, nullptr);
    node = reinterpret_cast<IVrmlExNode*>(1);
    EXPECT_EQ(browser->getNode(Text("VP2"), &node), E_FAIL);
    EXPECT_EQ(node, nullptr);
    float speed = 0.0f;
    EXPECT_EQ(browser->getCurrentSpeed(&speed), E_FAIL);
    browser->Release();
    idle.release();
}

TEST_F(VrmlExBrowserTest, ADetachedBrowserAndItsNodesAnswerFailure) {
    ASSERT_NO_FATAL_FAILURE(open(true));

    // A text far larger than any stack.
    std::string huge = "WorldInfo { info \"" + std::string(10 * 1024 * 1024, 'x') + "\" } Group { }";
    int32_t count = 0;
    IVrmlExNode** made = nullptr;
    ASSERT_EQ(browser->createVrmlFromString(Text(huge), &count, &made), S_OK);
    ASSERT_EQ(count, 2);
    IVrmlExNode* transform = nullptr;
    ASSERT_EQ(browser->getNode(Text("T"), &transform), S_OK);

    // A new SRC: the control detaches the browser before the old scene goes; the nodes made
    // from text, held by no one else, go with it.
    ASSERT_EQ(setSource(control, folder / "other.wrl"), S_OK);
    ASSERT_TRUE(ZxUzpTestHost::waitForWorld(control));
    BSTR text = nullptr;
    void* reserved = nullptr;
    IVrmlExNode* node = nullptr;
    float speed = 0.0f;
    EXPECT_EQ(browser->getName(&text), E_FAIL);
    EXPECT_EQ(browser->getCurrentSpeed(&speed), E_FAIL);
    EXPECT_EQ(browser->getNode(Text("T"), &node), E_FAIL);
    EXPECT_EQ(browser->getNode(Text("O"), &node), E_FAIL) << "the kept browser is not the new scene's";
    EXPECT_EQ(browser->addRoute(made[0], Text("info"), made[0], Text("info")), E_FAIL);
    // References the test still holds keep the objects callable after their scene has gone; they
    // answer E_FAIL rather than reach for a scene node.
    for (IVrmlExNode* kept : {transform, made[0], made[1]}) {
        EXPECT_EQ(kept->getType(&text), E_FAIL);
        EXPECT_EQ(kept->reserved(&reserved), E_FAIL);
        IUnknown* event = nullptr;
        EXPECT_EQ(kept->getEventIn(Text("children"), &event), E_FAIL);
    }
    // The control's new browser serves the new world.
    IVrmlExBrowser* fresh = browserOf(control);
    ASSERT_NE(fresh, nullptr);
    // The comparison means something because the test still holds the old browser, so its address
    // cannot have been reused for the new one.
    EXPECT_NE(fresh, browser);
    ASSERT_EQ(fresh->getNode(Text("O"), &node), S_OK);
    node->Release();
    fresh->Release();

    for (IVrmlExNode* kept : {transform, made[0], made[1]}) kept->Release();
    CoTaskMemFree(made);
    // Releases the detached browser, still in the member; the new one was released above.
    close();
}

// Both threads look up and release G, so one may be dropping its last reference while the other
// asks for it. The world must have arrived beforehand, because this thread delivers no messages
// while it waits in the joins.
TEST_F(VrmlExBrowserTest, NodesFoundAndReleasedOnTwoThreadsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(open(true));
    long base = vrmlExModule().lockCount();

    std::atomic<int> failures{0};
    auto work = [&](const char* first, const char* second) {
        Text a(first), b(second);
        for (int i = 0; i < 200; ++i) {
            IVrmlExNode* x = nullptr;
            IVrmlExNode* y = nullptr;
            // When the first lookup fails the second is skipped, leaving y null, hence the null
            // tests before the releases.
            if (browser->getNode(a, &x) != S_OK || browser->getNode(b, &y) != S_OK) ++failures;
            BSTR type = nullptr;
            if (x && x->getType(&type) == S_OK) SysFreeString(type);
            if (x) x->Release();
            if (y) y->Release();
        }
    };
    std::thread one(work, "T", "G");
    std::thread two(work, "G", "VP1");
    one.join();
    two.join();
    EXPECT_EQ(failures.load(), 0);
    // The last node references go in transactions of their own, before this call's.
    float speed = 0.0f;
    EXPECT_EQ(browser->getCurrentSpeed(&speed), S_OK);
    // Each thread makes 400 lookups, 800 together, each matched by a release; a count above the
    // baseline would mean that a node object had leaked in the race.
    EXPECT_EQ(vrmlExModule().lockCount(), base);
    close();
}

}  // namespace
