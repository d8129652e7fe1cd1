// A program outside the player that hosts its control and drives a world through the
// authoring interface, built against the installed package alone:
//
//   authoring-client WORLD OUTPUT_FOLDER
//
// It registers the control as an installer does, shows WORLD in a window of its own, finds
// nodes by name, sets a field, counts an observer's events over one second of world time on
// a clock it steps by hand, adds and deletes a route, makes nodes from text, replaces the
// world with them and follows a link to linked.wrl beside WORLD through the browser's
// loadURL. It writes what the window shows after each change as a PPM picture into
// OUTPUT_FOLDER and says what it did on stdout. Exit code 0 when every step held; otherwise
// 1, with the failed step on stderr.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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
using client::Text;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// One second of world time in steps the world's own idle ticks are shorter than, so that
// each step brings exactly one tick.
constexpr uint32_t kStepMs = 100;
constexpr int kStepsPerSecond = 1000 / kStepMs;
// World times are seconds since 1970 in doubles; a step's time is exact to far less.
constexpr double kTimeSlack = 0.001;

int failed(const std::string& step, const std::string& detail = {}) {
    std::fprintf(stderr, "authoring client: FAILED: %s%s%s\n", step.c_str(), detail.empty() ? "" : ": ",
                 detail.c_str());
    return 1;
}

std::string describe(const ClientPixels::Patch& patch) {
    return std::to_string(patch.count) + " pixels at (" + std::to_string(patch.x) + ", " + std::to_string(patch.y) + ")";
}

std::string fileUrl(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
    return "file://" + (error ? path : absolute).string();
}

class Client {
public:
    Client(std::string world, std::filesystem::path output) : mWorld(std::move(world)), mOutput(std::move(output)) {}
    int run();

private:
    int open(ClientSite& site);
    int findNodes();
    int countTicks();
    int setField();
    int routes();
    int makeNodes();
    int replaceWorld();
    int loadUrl(ClientSite& site);
    // Moves world time by kStepMs and waits until the clock's tick of that step is delivered.
    bool stepOnce();
    // Waits until the window shows what shows() accepts, then writes it as name.
    int snapshot(const std::string& name, const std::function<bool(const ClientPixels&)>& shows,
                 const std::string& what);
    void close();

    std::string mWorld;
    std::filesystem::path mOutput;
    ClientControl mHost;
    Held<IUZPReserved> mReserved;
    Held<IVrmlExBrowser> mBrowser;
    Held<IVrmlExNode> mMover, mPaint, mPush, mHolder, mClock;
    Held<IVrmlExEventOutSFFloat> mFraction;
    Held<IVrmlExEventOutSFTime> mTime;
    Held<IVrmlExEventOutSFVec3f> mTranslation;
    // The world time the clock was stopped at, and the steps taken since.
    double mStopped = 0.0;
    int mSteps = 0;
    ClientObserver* mTicks = nullptr;
    ClientObserver* mMoves = nullptr;
    int mTicksTag = 1;
    int mMovesTag = 2;
};

int Client::run() {
    HRESULT hr = client::registerServer(HALVORN_CONTROL_LIBRARY);
    if (hr != S_OK) return failed(std::string("register ") + HALVORN_CONTROL_LIBRARY, hex(hr));
    if (FAILED(CoInitialize(nullptr))) return failed("enter the apartment");
    int result = 0;
    {
        ClientSite site(kWidth, kHeight);
        result = site.window() ? open(site) : failed("create the host window");
        for (auto step : {&Client::findNodes, &Client::countTicks, &Client::setField, &Client::routes,
                          &Client::makeNodes, &Client::replaceWorld}) {
            if (result == 0) result = (this->*step)();
        }
        if (result == 0) result = loadUrl(site);
        close();
    }
    CoUninitialize();
    return result;
}

int Client::open(ClientSite& site) {
    std::string problem = mHost.open(site, mWorld);
    if (problem.empty()) problem = mHost.browser(mBrowser);
    if (!problem.empty()) return failed(problem);
    if (mHost.control()->QueryInterface(IID_IUZPReserved, mReserved.outVoid()) != S_OK)
        return failed("ask the control for IUZPReserved");
    std::printf("authoring client: opened %s\n", mWorld.c_str());
    return 0;
}

int Client::findNodes() {
    std::string problem = client::findNodes(mBrowser.get(), {{"Mover", mMover, "Transform"},
                                                             {"Paint", mPaint, "Material"},
                                                             {"Push", mPush, "Script"},
                                                             {"Holder", mHolder, "Group"},
                                                             {"Clock", mClock, "TimeSensor"}});
    if (!problem.empty()) return failed(problem);
    std::printf("authoring client: found Mover, Paint, Push, Holder and Clock\n");
    return 0;
}

bool Client::stepOnce() {
    if (mReserved->stepTime(kStepMs) != S_OK) return false;
    ++mSteps;
    // Ticks run in time order: once the clock's time reads this step's, every event of the
    // steps so far has been delivered.
    const double due = mStopped + mSteps * (kStepMs / 1000.0);
    return pumpUntil([&] {
        double now = 0.0;
        return mTime->getValue(&now) == S_OK && now > due - kTimeSlack;
    });
}

int Client::countTicks() {
    HRESULT hr = eventOf(mClock.get(), "fraction_changed", false, IID_IVrmlExEventOutSFFloat, mFraction);
    if (hr != S_OK) return failed("getEventOut Clock.fraction_changed", hex(hr));
    // The registration holds its own reference; the client's goes in close().
    mTicks = new ClientObserver(&mTicksTag);
    mTicks->watch(mFraction.get());
    hr = mFraction->advise(mTicks, &mTicksTag);
    if (hr != S_OK) return failed("advise Clock.fraction_changed", hex(hr));
    hr = eventOf(mClock.get(), "time", false, IID_IVrmlExEventOutSFTime, mTime);
    if (hr != S_OK) return failed("getEventOut Clock.time", hex(hr));
    // The world's clock stops; from here on world time moves only when this program steps
    // it. The script's probe answers the time it stopped at.
    hr = mReserved->setTempo(0.0f);
    if (hr != S_OK) return failed("stop the world's clock", hex(hr));
    Held<IVrmlExEventInSFBool> probe;
    Held<IVrmlExEventOutSFTime> probed;
    hr = eventOf(mPush.get(), "probe", true, IID_IVrmlExEventInSFBool, probe);
    if (hr == S_OK) hr = eventOf(mPush.get(), "probed", false, IID_IVrmlExEventOutSFTime, probed);
    if (hr == S_OK) hr = probe->setValue(1);
    if (hr == S_OK && !pumpUntil([&] { return probed->getValue(&mStopped) == S_OK && mStopped > 0.0; }))
        hr = E_FAIL;
    if (hr != S_OK) return failed("read the stopped world time through Push.probe", hex(hr));
    if (!stepOnce()) return failed("hear the clock after the first step");
    int start = mTicks->seen().calls;
    for (int i = 0; i < kStepsPerSecond; ++i)
        if (!stepOnce()) return failed("hear the clock after step " + std::to_string(i + 1));
    ClientObserver::Seen seen = mTicks->seen();
    if (seen.wrong != 0) return failed("read the fractions", std::to_string(seen.wrong) + " calls went wrong");
    std::printf("authoring client: Clock.fraction_changed heard %d times in 1 s of world time (%d steps of %u ms)\n",
                seen.calls - start, kStepsPerSecond, static_cast<unsigned>(kStepMs));
    return 0;
}

int Client::setField() {
    Held<IVrmlExEventInSFColor> colour;
    HRESULT hr = eventOf(mPaint.get(), "set_diffuseColor", true, IID_IVrmlExEventInSFColor, colour);
    if (hr != S_OK) return failed("getEventIn Paint.set_diffuseColor", hex(hr));
    float blue[3] = {0.0f, 0.0f, 1.0f};
    hr = colour->setValue(blue);
    if (hr != S_OK) return failed("send Paint.set_diffuseColor", hex(hr));
    Held<IVrmlExEventOutSFColor> paint;
    float now[3] = {-1.0f, -1.0f, -1.0f};
    hr = eventOf(mPaint.get(), "diffuseColor_changed", false, IID_IVrmlExEventOutSFColor, paint);
    if (hr == S_OK) hr = paint->getValue(now);
    if (hr != S_OK || now[0] != blue[0] || now[1] != blue[1] || now[2] != blue[2])
        return failed("read Paint.diffuseColor back", hex(hr));
    std::printf("authoring client: Paint.diffuseColor set to %g %g %g\n", now[0], now[1], now[2]);
    return 0;
}

int Client::routes() {
    HRESULT hr = eventOf(mMover.get(), "translation_changed", false, IID_IVrmlExEventOutSFVec3f, mTranslation);
    if (hr != S_OK) return failed("getEventOut Mover.translation_changed", hex(hr));
    mMoves = new ClientObserver(&mMovesTag);
    mMoves->watch(mTranslation.get());
    hr = mTranslation->advise(mMoves, &mMovesTag);
    if (hr != S_OK) return failed("advise Mover.translation_changed", hex(hr));

    // With the route the clock drives the script, which moves the box.
    hr = mBrowser->addRoute(mClock.get(), Text("fraction_changed"), mPush.get(), Text("set_offset"));
    if (hr != S_OK) return failed("addRoute Clock.fraction_changed to Push.set_offset", hex(hr));
    if (!stepOnce() || !pumpUntil([&] { return mMoves->seen().calls > 0; }))
        return failed("see the box move along the new route");
    ClientObserver::Seen moved = mMoves->seen();
    hr = mBrowser->deleteRoute(mClock.get(), Text("fraction_changed"), mPush.get(), Text("set_offset"));
    if (hr != S_OK) return failed("deleteRoute Clock.fraction_changed to Push.set_offset", hex(hr));
    // The clock still ticks; nothing reaches the box any more.
    if (!stepOnce() || !stepOnce()) return failed("hear the clock after the route was deleted");
    ClientObserver::Seen after = mMoves->seen();
    if (after.calls != moved.calls || after.wrong != 0)
        return failed("see the box stay once the route was deleted",
                      std::to_string(after.calls - moved.calls) + " more moves");
    std::printf("authoring client: with a route from Clock to Push the box moved to x %.3f; deleted, it stayed\n",
                moved.value[0]);
    // The clock runs on its own again.
    hr = mReserved->setTempo(1.0f);
    if (hr != S_OK) return failed("start the world's clock again", hex(hr));
    return 0;
}

int Client::makeNodes() {
    int32_t count = 0;
    std::string problem = client::addFromString(mBrowser.get(), mHolder.get(),
                                                "Transform { translation 0 2.5 0 children Shape {"
                                                " appearance Appearance { material Material { diffuseColor 0 1 0 } }"
                                                " geometry Sphere { radius 0.6 } } }",
                                                count);
    if (problem.empty() && count != 1) problem = "createVrmlFromString made " + std::to_string(count) + " nodes";
    if (!problem.empty()) return failed(problem);
    std::printf("authoring client: createVrmlFromString made a green ball, added to Holder\n");
    // The blue box and the ball above the middle; no red left.
    return snapshot("fields.ppm",
                    [](const ClientPixels& pixels) {
                        return pixels.patch(ClientPixels::Hue::red).count == 0 &&
                               pixels.patch(ClientPixels::Hue::blue).count > 100 &&
                               pixels.patch(ClientPixels::Hue::green).count > 50;
                    },
                    "the blue box and the green ball");
}

int Client::replaceWorld() {
    int32_t count = 0;
    IVrmlExNode** made = nullptr;
    HRESULT hr = mBrowser->createVrmlFromString(
        Text("Viewpoint { position 0 0 10 }"
             " Shape { appearance Appearance { material Material { diffuseColor 0 1 0 } }"
             " geometry Box { size 3 3 3 } }"),
        &count, &made);
    if (hr != S_OK || count != 2 || !made) return failed("createVrmlFromString", hex(hr) + ", " + std::to_string(count));
    hr = mBrowser->replaceWorld(count, made);
    for (int32_t i = 0; i < count; ++i) made[i]->Release();
    CoTaskMemFree(made);
    if (hr != S_OK) return failed("replaceWorld", hex(hr));
    std::printf("authoring client: replaceWorld with a green box\n");
    return snapshot("replaced.ppm",
                    [](const ClientPixels& pixels) {
                        return pixels.patch(ClientPixels::Hue::blue).count == 0 &&
                               pixels.patch(ClientPixels::Hue::green).count > 400;
                    },
                    "the green box alone");
}

int Client::loadUrl(ClientSite& site) {
    std::string linked = fileUrl(std::filesystem::path(mWorld).parent_path() / "linked.wrl");
    Text url(linked);
    BSTR urls[1] = {url};
    HRESULT hr = mBrowser->loadURL(1, urls, 0, nullptr);
    if (hr != S_OK) return failed("loadURL " + linked, hex(hr));
    // The control hands the link to this host's navigation service, which follows it here,
    // after the call: the new SRC replaces the world (and the browser that asked).
    std::vector<std::string> links;
    if (!pumpUntil([&] { return !(links = site.takeLinks()).empty(); }))
        return failed("receive the link of loadURL " + linked);
    hr = mHost.control()->put_SRC(Text(links.front()));
    if (hr != S_OK) return failed("set SRC to " + links.front(), hex(hr));
    std::string problem = mHost.browser(mBrowser);
    if (!problem.empty()) return failed("the new world's browser: " + problem);
    Held<IVrmlExNode> ball;
    hr = mBrowser->getNode(Text("Ball"), ball.out());
    if (hr != S_OK || !ball) return failed("getNode Ball in " + links.front(), hex(hr));
    std::printf("authoring client: loadURL followed to %s\n", links.front().c_str());
    return snapshot("linked.ppm",
                    [](const ClientPixels& pixels) {
                        return pixels.patch(ClientPixels::Hue::red).count > 100 &&
                               pixels.patch(ClientPixels::Hue::green).count == 0;
                    },
                    "the red ball of the linked world");
}

int Client::snapshot(const std::string& name, const std::function<bool(const ClientPixels&)>& shows,
                     const std::string& what) {
    ClientPixels pixels;
    bool seen = pumpUntil([&] {
        pixels = ClientPixels::read(mHost.window());
        return !pixels.empty() && shows(pixels);
    });
    std::string path = (mOutput / name).string();
    if (!pixels.writePpm(path)) return failed("write " + path);
    if (!seen)
        return failed("see " + what, "red " + describe(pixels.patch(ClientPixels::Hue::red)) + ", green " +
                                         describe(pixels.patch(ClientPixels::Hue::green)) + ", blue " +
                                         describe(pixels.patch(ClientPixels::Hue::blue)));
    std::printf("authoring client: %s shown, written to %s\n", what.c_str(), path.c_str());
    return 0;
}

void Client::close() {
    mFraction.reset();
    mTime.reset();
    mTranslation.reset();
    for (Held<IVrmlExNode>* node : {&mMover, &mPaint, &mPush, &mHolder, &mClock}) node->reset();
    mBrowser.reset();
    if (mTicks) mTicks->Release();
    if (mMoves) mMoves->Release();
    mTicks = mMoves = nullptr;
    mReserved.reset();
    mHost.close();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WORLD OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    Client client(argv[1], argv[2]);
    int result = client.run();
    if (result == 0) std::printf("authoring client: every step held\n");
    return result;
}
