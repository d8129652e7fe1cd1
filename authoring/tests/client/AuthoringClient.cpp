// A program that hosts the player control as any outside host would, built on the public
// headers alone: it registers the two servers as an installer does, creates the control by
// its ProgID in a window of its own, shows a world and drives it through the authoring
// browser, then checks what it observed and what the window shows.
//
//   authoring_client CONTROL_LIBRARY AUTHORING_LIBRARY WORLD
//
// Exit code 0 when every step held; otherwise 1, with the failed step on stderr.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "AXHVPLib.h"
#include "ClientCom.h"
#include "ClientControl.h"
#include "ClientObserver.h"
#include "ClientPixels.h"
#include "ClientSite.h"
#include "HVPRORARALib.h"
#include "ZcCom.h"
#include "ZcOleControl.h"
#include "ZcText.h"
#include "ZsWin32.h"

using client::eventOf;
using client::Held;
using client::hex;
using client::pumpUntil;
using client::registerServer;
using client::Text;

namespace {

// The size of the host window. The checks before the box moves rely on it: the middle is at x 160.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Reports a failed step; the program's exit code.
int failed(const std::string& step, const std::string& detail = {}) {
    std::fprintf(stderr, "authoring client: FAILED: %s%s%s\n", step.c_str(), detail.empty() ? "" : ": ",
                 detail.c_str());
    return 1;
}

std::string describe(const float* v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? " " : "") + std::to_string(v[i]);
    return out;
}

std::string describe(const ClientPixels::Patch& patch) {
    return std::to_string(patch.count) + " pixels at (" + std::to_string(patch.x) + ", " + std::to_string(patch.y) + ")";
}

// Runs the steps in a fixed order, each returning 0 or the exit code of a failure. Later steps use
// what earlier ones stored: the browser gives the nodes, the nodes give the events, and the red
// patch seen in drive is compared with the blue one in checkWindow.
class Client {
public:
    Client(std::string control, std::string authoring, std::string world)
        : mControlLibrary(std::move(control)), mAuthoringLibrary(std::move(authoring)), mWorld(std::move(world)) {}

    int run();

private:
    int createControl(ClientSite& site);
    int findNodes();
    int observe();
    int drive();
    int checkWindow();
    void closeControl();

    std::string mControlLibrary;
    std::string mAuthoringLibrary;
    std::string mWorld;

    ClientControl mHost;
    Held<IVrmlExBrowser> mBrowser;
    Held<IVrmlExNode> mMover, mPaint, mPush, mHolder, mClock;
    Held<IVrmlExEventOutSFVec3f> mTranslation;
    Held<IVrmlExEventOutSFFloat> mFraction;
    ClientObserver* mMoved = nullptr;
    ClientObserver* mTicks = nullptr;
    int mMovedTag = 1;
    int mTicksTag = 2;
    ClientPixels::Patch mRedBefore;
};

// Registration comes first because the control is created by its ProgID. A failure there returns
// before CoInitialize, so there is nothing to undo; after that point every path goes through
// closeControl and CoUninitialize.
int Client::run() {
    for (const std::string& library : {mControlLibrary, mAuthoringLibrary}) {
        HRESULT hr = registerServer(library);
        if (hr != S_OK) return failed("register " + library, hex(hr));
    }
    if (FAILED(CoInitialize(nullptr))) return failed("enter the apartment");
    int result = 0;
    {
        // The site has its own block because the control uses it until closeControl, and its
        // window must be destroyed before the apartment is left. Its counts do not keep it alive.
        ClientSite site(kWidth, kHeight);
        if (!site.window()) {
            result = failed("create the host window");
        } else {
            result = createControl(site);
            if (result == 0) result = findNodes();
            if (result == 0) result = observe();
            if (result == 0) result = drive();
            if (result == 0) result = checkWindow();
        }
        // Called after a failed step too, and even when no window was made, so it has to cope with
        // members that were never filled.
        closeControl();
    }
    CoUninitialize();
    return result;
}

// The helpers return an empty string for success and a description of the problem otherwise. The
// browser is asked for only once the control is open.
int Client::createControl(ClientSite& site) {
    std::string problem = mHost.open(site, mWorld);
    if (problem.empty()) problem = mHost.browser(mBrowser);
    return problem.empty() ? 0 : failed(problem);
}

int Client::findNodes() {
    // Each entry gives the DEF name to look up, the holder to fill and the node type expected, so
    // a world with a different type under that name fails here and not in a later step.
    std::string problem = client::findNodes(mBrowser.get(), {{"Mover", mMover, "Transform"},
                                                             {"Paint", mPaint, "Material"},
                                                             {"Push", mPush, "Script"},
                                                             {"Holder", mHolder, "Group"},
                                                             {"Clock", mClock, "TimeSensor"}});
    return problem.empty() ? 0 : failed(problem);
}

// Observers are registered before any event is sent, so the move made in drive cannot be missed.
int Client::observe() {
    HRESULT hr = eventOf(mMover.get(), "translation_changed", false, IID_IVrmlExEventOutSFVec3f, mTranslation);
    if (hr != S_OK) return failed("getEventOut Mover.translation_changed", hex(hr));
    hr = eventOf(mClock.get(), "fraction_changed", false, IID_IVrmlExEventOutSFFloat, mFraction);
    if (hr != S_OK) return failed("getEventOut Clock.fraction_changed", hex(hr));

    // The registrations hold their own references; the client's go in closeControl.
    mMoved = new ClientObserver(&mMovedTag);
    mMoved->watch(mTranslation.get());
    hr = mTranslation->advise(mMoved, &mMovedTag);
    if (hr != S_OK) return failed("advise Mover.translation_changed", hex(hr));
    mTicks = new ClientObserver(&mTicksTag);
    mTicks->watch(mFraction.get());
    hr = mFraction->advise(mTicks, &mTicksTag);
    if (hr != S_OK) return failed("advise Clock.fraction_changed", hex(hr));

    float start[3] = {};
    hr = mTranslation->getValue(start);
    // Exact comparison is right here: -2 and 0 have exact float values and no arithmetic has
    // touched them.
    if (hr != S_OK || start[0] != -2.0f || start[1] != 0.0f || start[2] != 0.0f)
        return failed("read Mover.translation before any event", hex(hr) + " (" + describe(start, 3) + ")");
    return 0;
}

int Client::drive() {
    // The box as the world starts: red, left of the middle.
    bool seen = pumpUntil([&] {
        mRedBefore = ClientPixels::read(mHost.window()).patch(ClientPixels::Hue::red);
        return mRedBefore.count > 100;
    });
    if (!seen) return failed("see the red box before any event", describe(mRedBefore));
    if (mRedBefore.x >= kWidth / 2.0) return failed("see the red box on the left", describe(mRedBefore));

    // The clock runs on its own: its observer is called with fractions.
    if (!pumpUntil([&] { return mTicks->seen().calls >= 3; }))
        return failed("observe Clock.fraction_changed", std::to_string(mTicks->seen().calls) + " calls");
    // A copy is taken so that the tests and the message below speak of the same moment.
    ClientObserver::Seen ticks = mTicks->seen();
    if (ticks.wrong != 0 || ticks.value[0] < 0.0f || ticks.value[0] > 1.0f)
        return failed("observe fractions", std::to_string(ticks.wrong) + " wrong calls, last " +
                                               std::to_string(ticks.value[0]));

    Held<IVrmlExEventInSFColor> colour;
    HRESULT hr = eventOf(mPaint.get(), "set_diffuseColor", true, IID_IVrmlExEventInSFColor, colour);
    if (hr != S_OK) return failed("getEventIn Paint.set_diffuseColor", hex(hr));
    float blue[3] = {0.0f, 0.0f, 1.0f};
    hr = colour->setValue(blue);
    if (hr != S_OK) return failed("send Paint.set_diffuseColor", hex(hr));
    Held<IVrmlExEventOutSFColor> paint;
    hr = eventOf(mPaint.get(), "diffuseColor_changed", false, IID_IVrmlExEventOutSFColor, paint);
    // Starting at -1, which is no colour value, means that a call which returns S_OK without
    // writing cannot pass for blue.
    float painted[3] = {-1.0f, -1.0f, -1.0f};
    // The read runs only if the event was found, so hr keeps the first error for the message.
    // Nothing is pumped here between sending and reading: the new colour must be readable as soon
    // as setValue returns.
    if (hr == S_OK) hr = paint->getValue(painted);
    if (hr != S_OK || painted[0] != blue[0] || painted[1] != blue[1] || painted[2] != blue[2])
        return failed("read Paint.diffuseColor", hex(hr) + " (" + describe(painted, 3) + ")");

    // The script moves the box through its route; the translation's observer hears it.
    Held<IVrmlExEventInSFFloat> offset;
    hr = eventOf(mPush.get(), "set_offset", true, IID_IVrmlExEventInSFFloat, offset);
    if (hr != S_OK) return failed("getEventIn Push.set_offset", hex(hr));
    // Only the script's input is set, never Mover itself. An offset of 2 must arrive as the
    // translation 2 0 0, which takes the box from x -2 to x 2. The pumping below gives the script
    // time to run.
    hr = offset->setValue(2.0f);
    if (hr != S_OK) return failed("send Push.set_offset", hex(hr));
    if (!pumpUntil([&] { return mMoved->seen().calls >= 1; }))
        return failed("observe Mover.translation_changed", "no call");
    ClientObserver::Seen moved = mMoved->seen();
    const float expected[3] = {2.0f, 0.0f, 0.0f};
    if (moved.wrong != 0 || moved.value[0] != expected[0] || moved.value[1] != expected[1] ||
        moved.value[2] != expected[2])
        return failed("observe the moved translation", std::to_string(moved.wrong) + " wrong calls, last " +
                                                           describe(moved.value, 3));
    float now[3] = {};
    // The callback and a direct read are checked separately, since either could be right while the
    // other still holds the old value.
    hr = mTranslation->getValue(now);
    if (hr != S_OK || now[0] != expected[0] || now[1] != expected[1] || now[2] != expected[2])
        return failed("read Mover.translation after the script ran", hex(hr) + " (" + describe(now, 3) + ")");

    // A green ball made from text joins the group above the middle.
    int32_t count = 0;
    // The text has one top-level Transform, so count must be 1; the nodes inside it are not
    // counted. The ball reaches from 1.9 to 3.1 in height, clear of the middle.
    std::string problem = client::addFromString(mBrowser.get(), mHolder.get(),
                                                "Transform { translation 0 2.5 0 children Shape {"
                                                " appearance Appearance { material Material { diffuseColor 0 1 0 } }"
                                                " geometry Sphere { radius 0.6 } } }",
                                                count);
    if (problem.empty() && count != 1) problem = "createVrmlFromString made " + std::to_string(count) + " nodes";
    if (!problem.empty()) return failed(problem);
    Held<IVrmlExEventOutMFNode> children;
    hr = eventOf(mHolder.get(), "children_changed", false, IID_IVrmlExEventOutMFNode, children);
    // A size of -1 in the message shows that the call never filled it in. The expected 1 also
    // means that Holder was empty before.
    int32_t size = -1;
    if (hr == S_OK) hr = children->getSize(&size);
    if (hr != S_OK || size != 1) return failed("read Holder.children", hex(hr) + ", " + std::to_string(size));
    return 0;
}

int Client::checkWindow() {
    // The box is blue now, right of where it was, and the ball shows above the middle.
    ClientPixels::Patch red, blue, green;
    int width = 0, height = 0;
    // All three conditions must hold in the same picture. Asking for no red at all keeps out a
    // frame drawn before the colour changed.
    bool seen = pumpUntil([&] {
        ClientPixels pixels = ClientPixels::read(mHost.window());
        width = pixels.width();
        height = pixels.height();
        red = pixels.patch(ClientPixels::Hue::red);
        blue = pixels.patch(ClientPixels::Hue::blue);
        green = pixels.patch(ClientPixels::Hue::green);
        return red.count == 0 && blue.count > 100 && green.count > 50;
    });
    std::string shown = "red " + describe(red) + ", blue " + describe(blue) + ", green " + describe(green);
    if (!seen) return failed("see the blue box and the green ball", shown);
    shown += " in " + std::to_string(width) + " x " + std::to_string(height);
    // Two world units either side of the middle, at the middle's height.
    if (std::fabs(mRedBefore.x + blue.x - width) > 4.0 || blue.x - mRedBefore.x < width / 4.0)
        return failed("see the box moved right", "before " + describe(mRedBefore) + "; " + shown);
    if (std::fabs(blue.y - height / 2.0) > 2.0 || std::fabs(mRedBefore.y - height / 2.0) > 2.0)
        return failed("see the box at the middle's height", "before " + describe(mRedBefore) + "; " + shown);
    // Window rows count downwards, so above means a smaller y: in a picture 240 high the ball must
    // be above row 100, and within 2 pixels of the middle column.
    if (green.y >= height / 2.0 - 20.0 || std::fabs(green.x - width / 2.0) > 2.0)
        return failed("see the ball above the middle", shown);
    std::printf("authoring client: the box turned blue and moved from x %.1f to %.1f; the ball is at (%.1f, %.1f)\n",
                mRedBefore.x, blue.x, green.x, green.y);
    return 0;
}

// Everything obtained from the control is let go before the control closes. The two observers are
// null if observe failed early, and setting them to null afterwards keeps a second call from
// releasing them twice.
void Client::closeControl() {
    mTranslation.reset();
    mFraction.reset();
    for (Held<IVrmlExNode>* node : {&mMover, &mPaint, &mPush, &mHolder, &mClock}) node->reset();
    mBrowser.reset();
    if (mMoved) mMoved->Release();
    if (mTicks) mTicks->Release();
    mMoved = mTicks = nullptr;
    mHost.close();
}

}  // namespace

int main(int argc, char** argv) {
    // The program name and three arguments make 4. A wrong call exits with 2, apart from the 1 of
    // a failed step.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s CONTROL_LIBRARY AUTHORING_LIBRARY WORLD\n", argv[0]);
        return 2;
    }
    Client client(argv[1], argv[2], argv[3]);
    int result = client.run();
    if (result == 0) std::printf("authoring client: every step held\n");
    return result;
}
