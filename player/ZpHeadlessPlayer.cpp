#include "ZpHeadlessPlayer.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "VbString.h"
#include "ZmManager.h"
#include "ZmManualTimeSource.h"
#include "ZpDownloadWait.h"
#include "ZpFetchList.h"
#include "ZpHeadApp.h"
#include "ZpHeadlessContainer.h"
#include "ZcCom.h"
#include "ZcText.h"
#include "ZpPlayerControl.h"
#include "ZpPlayerSite.h"
#include "ZpPlayerStreams.h"
#include "ZpPropertyBag.h"
#include "ZpQuietSteps.h"
#include "ZpPlayerView.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTimeManager.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"
#include "ZpPlayerWindow.h"
#include "ZpRenderer.h"
#include "ZpMovieTexture.h"
#include "ZpSnapshotFile.h"
#include "ZpWin32ControlPanel.h"
#include "ZpWin32View.h"
#include "ZpWindowInfo.h"
#include "ZsDisplay.h"
#include "ZsWindowPixels.h"
#include "ZsWin32.h"
#include "KelFactory.h"

namespace {

constexpr char const* kStartFailure =
    "Halvorn Player 1.0 failed to start.\nCheck that its libraries are in its library folder (lib/ beside "
    "bin/halvorn) or in a folder HALVORN_LIBRARY_PATH names.";
constexpr char const* kTitleTail = " - Halvorn Player";
// Runs without a user (snapshot, console) follow at most this many links.
constexpr uint32_t kMostLinks = 100;

// A window's loop looks again this often while its world runs.
constexpr uint32_t kWindowTurnMs = 600000;
// A world that arrived is built within this, or never will be.
constexpr uint32_t kWorldBuildWaitMs = 600000;
// Once the first picture's wait is spent, the next URLs of the lists it waits for share
// this much more in all (HALVORN_LOAD_WAIT when shorter): a list of dead URLs costs one wait,
// not one each, and a live URL after a dead one still comes.
constexpr std::chrono::milliseconds kNextURLsGrace{5000};
// A frame that does not come in this time never will. A sanitizer's build draws several
// times slower (a frame of a million instances took over two minutes under the thread
// checker on a loaded machine): it waits as much longer. GCC says so by __SANITIZE_*__,
// clang by __has_feature.
#if defined(__SANITIZE_THREAD__)
constexpr uint32_t kSanitizerSlowdown = 5;
#elif defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kSanitizerSlowdown = 3;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr uint32_t kSanitizerSlowdown = 5;
#elif __has_feature(address_sanitizer)
constexpr uint32_t kSanitizerSlowdown = 3;
#else
constexpr uint32_t kSanitizerSlowdown = 1;
#endif
#else
constexpr uint32_t kSanitizerSlowdown = 1;
#endif
constexpr uint32_t kFrameWaitMs = 120000 * kSanitizerSlowdown;
// How long a snapshot waits for the pictures movies owe it while no movie hands over any,
// and at most.
constexpr std::chrono::milliseconds kMovieFrameStall{30000};
constexpr std::chrono::milliseconds kMovieFrameWait{300000};
// Likewise for the sound due at each step of the clock: a clip whose sound is not queued in
// that time is given up on, and not waited for again; sound given up on holds a run this
// long in all.
constexpr std::chrono::milliseconds kSoundQueueWait{10000};
constexpr std::chrono::milliseconds kSoundQueueWaitInAll{30000};
// World time advances in the steps the scene's idle timer takes.
constexpr double kTimeStep = ZpTimeManager::kIdlePeriod;
// How often a window's title and status row tell the load's progress.
constexpr std::chrono::milliseconds kLoadShownEvery{250};

using Clock = std::chrono::steady_clock;

// What is left of a wait, for the loop's bound: at least a millisecond, so that a wait
// that has passed still looks once.
uint32_t millisecondsUntil(Clock::time_point deadline) {
  auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<uint32_t>(std::clamp<long long>(left, 1, UINT32_MAX));
}

// 1536 as "1.5 KB": a count of bytes as a user reads it.
std::string byteText(uint64_t bytes) {
  char text[32];
  if (bytes < 1024)
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  else if (bytes < 1024 * 1024)
    std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024.0);
  else
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

// A scheme is at least two letters, digits, '+', '-' or '.' before the first ':'
// (so a drive letter is not one).
bool hasScheme(std::string const& text) {
  size_t const colon = text.find(':');
  if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin() + 1, text.begin() + static_cast<long>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

bool isFile(std::filesystem::path const& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// A path becomes an absolute "file:" URL, so that the world's relative URLs resolve to
// local files whatever the current folder is. A "#name" after a path that is not itself a
// file names the Viewpoint to jump to.
std::string worldURL(std::string const& given) {
  if (hasScheme(given)) return given;
  std::string path = given;
  std::string fragment;
  size_t const hash = given.find('#');
  if (hash != std::string::npos && !isFile(given)) {
    path = given.substr(0, hash);
    fragment = given.substr(hash);
  }
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return given;
  std::string text = absolute.lexically_normal().string();
  std::string escaped;
  for (char c : text) {
    if (c == '%')
      escaped += "%25";
    else if (c == '#')
      escaped += "%23";
    else
      escaped += c;
  }
  return "file://" + escaped + fragment;
}

// Whether the environment asks for a window: HALVORN_DISPLAY=x11, or DISPLAY set without
// HALVORN_DISPLAY.
bool wantsWindow() {
  char const* chosen = std::getenv("HALVORN_DISPLAY");
  if (chosen != nullptr && *chosen != 0) return std::strcmp(chosen, "x11") == 0;
  char const* display = std::getenv("DISPLAY");
  return display != nullptr && *display != 0;
}

// Runs work on the scene's transaction thread and waits for it: after the frames and time
// steps queued before it.
class WorkOnWorker : public ZpTransaction {
public:
  explicit WorkOnWorker(std::function<void()> work) : work_(std::move(work)) {}
  uint32_t execute() override {
    work_();
    return ZP_SUCCESS;
  }

private:
  std::function<void()> work_;
};

void onWorker(ZpSceneManager* manager, std::function<void()> work) {
  auto* transaction = new WorkOnWorker(std::move(work));
  transaction->ref();
  manager->getTransactionManager()->submitTransaction(transaction, 1, ZpTransactionManager::kRender);
  transaction->unref();
}

// A run whose sound goes to a WAVE file (HALVORN_AUDIO=wav:FILE) opens the sound device as
// world time starts, so that the recording runs from there to the end whatever sounds, and
// when; other runs open it only for a sound, as before.
void openSoundOutput(ZpSceneManager* manager) {
  char const* output = std::getenv("HALVORN_AUDIO");
  if (output == nullptr || std::strncmp(output, "wav:", 4) != 0) return;
  onWorker(manager, [manager] {
    ZpTimeManager* const time = manager->getTimeManager();
    if (ZmManager* const media = time != nullptr ? time->getMediaManager() : nullptr) media->openSoundOutput();
  });
}

// One step of world time at the clock's time now: what a frame of a window does then,
// without its pixels (the time update, the sensors, navigation and collision, the audio
// listener).
void runTimeStep(ZpSceneManager* manager, ZpView* view) {
  onWorker(manager, [manager, view] { manager->stepWithoutDrawing(view); });
}

// How long after the last step the steps to come would only overwrite what it sent
// (ZpQuietSteps), in seconds of world time; 0 when they would do more. Waits for that step.
double quietSeconds(ZpSceneManager* manager) {
  double seconds = 0.0;
  onWorker(manager, [manager, &seconds] {
    VbTime const now = manager->readStepTime();
    VbTime const until = ZpQuietSteps::until(*manager);
    seconds = until > now ? std::min((until - now).getValue(), 1e12) : 0.0;
  });
  return seconds;
}

// Whether the run records its sound: the recording holds every step.
bool recordsSound() {
  char const* output = std::getenv("HALVORN_AUDIO");
  return output != nullptr && std::strncmp(output, "wav:", 4) == 0;
}

}  // namespace

ZpHeadlessPlayer::Display ZpHeadlessPlayer::chooseDisplay(ZpPlayerOptions const& options) {
  Display chosen;
  if (!options.getSnapshot().empty()) {
    // The frame repeats whatever screen the user has: 32-bit colour, room for any size.
    ZsScreenMode const screen{std::max(options.getWidth(), 1920), std::max(options.getHeight(), 1080), 32};
    chosen.mode = Mode::Snapshot;
    if (!ZsDisplay::use("headless", &screen)) {
      chosen.problem = "Unable to draw the snapshot: the headless display could not be chosen";
      chosen.fatal = true;
    }
    return chosen;
  }
  if (!wantsWindow()) return chosen;
  ZsDisplay& current = ZsDisplay::current();
  if (std::strcmp(current.name(), "x11") == 0 && current.ready()) {
    chosen.mode = Mode::Window;
    return chosen;
  }
  char const* display = std::getenv("DISPLAY");
  std::string const where = display != nullptr && *display != 0 ? "'" + std::string(display) + "'" : "none set";
  char const* asked = std::getenv("HALVORN_DISPLAY");
  // A window was asked for: running on without one would pass for a run the user saw.
  chosen.fatal = true;
  chosen.problem = asked != nullptr && std::strcmp(asked, "x11") == 0
                       ? "HALVORN_DISPLAY is x11 but the X display (DISPLAY " + where + ") cannot be used"
                       : "The X display (DISPLAY " + where +
                             ") cannot be opened; use --snapshot FILE.png, or HALVORN_DISPLAY=headless to run "
                             "without a window";
  return chosen;
}

ZpHeadlessPlayer::Snapshot ZpHeadlessPlayer::takeSnapshot(ZpPlayerOptions const& options, ZpScene& scene,
                                                          ZpWin32View& view, ZpHostLoop& loop,
                                                          std::function<bool()> const& replaced) {
  ZpSceneManager* const manager = scene.getSceneManager();
  std::string const& file = options.getSnapshot();
  // Whatever was queued before (time steps, frames of earlier times) has run.
  onWorker(manager, [] {});
  if (!view.canDraw()) {
    ZpLog::postError(0xc00006e1u, "Unable to write the snapshot '%s': no back-end draws frames", file.c_str());
    return Snapshot::Failed;
  }
  uint64_t const before = view.getFramesPresented();
  view.invalidate();
  bool const presented = loop.runUntil([&] { return replaced() || view.getFramesPresented() > before; }, kFrameWaitMs);
  // A link the world followed meanwhile: the frame is the new world's to give.
  if (replaced()) return Snapshot::Replaced;
  if (!presented) {
    ZpLog::postError(0xc00006e1u, "Unable to write the snapshot '%s': no frame was drawn", file.c_str());
    return Snapshot::Failed;
  }
  // With the dashboard shown the picture is the whole view, the strip under the world,
  // drawn as it stands now.
  ZpWin32ControlPanel* const panel = view.getPanel();
  bool const withStrip = panel != nullptr && panel->panelHeight() > 0 && panel->getWindow() != nullptr;
  if (withStrip) {
    HWND const strip = static_cast<HWND>(panel->getWindow());
    InvalidateRect(strip, nullptr, FALSE);
    UpdateWindow(strip);
  }
  HWND const shown = withStrip ? view.getParentWindow() : view.getRenderWindow();
  // Read on the transaction thread, where frames are drawn: no later frame is half drawn.
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  std::string backEnd;
  onWorker(manager, [&] {
    ZpRenderer* const renderer = view.getRenderer();
    KelFactory* const factory = renderer != nullptr ? renderer->getFactory() : nullptr;
    backEnd = factory != nullptr ? factory->getName() : "";
    pixels = ZsWindowPixels::readClient(shown, width, height);
  });
  if (backEnd.empty() || backEnd == "NoRender") {
    ZpLog::postError(0xc00006e1u, "Unable to write the snapshot '%s': the %s back-end draws no pictures",
                     file.c_str(), backEnd.empty() ? "chosen" : backEnd.c_str());
    return Snapshot::Failed;
  }
  std::string error;
  if (!ZpSnapshotFile::write(file, pixels, width, height, error)) {
    ZpLog::postError(0xc00006e1u, "Unable to write the snapshot '%s': %s", file.c_str(), error.c_str());
    return Snapshot::Failed;
  }
  ZpLog::postLog(0x400006e1u, "Snapshot written to '%s' (%dx%d)", file.c_str(), width, height);
  return Snapshot::Written;
}

void ZpHeadlessPlayer::runWindow(ZpPlayerOptions const& options, Loaded const& run, ZpPlayerWindow& window,
                                 std::optional<std::chrono::steady_clock::time_point>& start,
                                 std::function<bool()> const& replaced) {
  std::chrono::duration<double> const limit(options.getTime());
  auto const loadedAt = std::chrono::steady_clock::now();
  // Until its first picture the window still says the world loads: building what it
  // shows first may take a while.
  std::chrono::steady_clock::time_point shownAt = loadedAt;
  bool pictured = start.has_value();
  if (pictured) showLoading(run, window, false);
  auto const ended = [&] {
    if (replaced()) return true;
    ZpWin32View* const view = run.view();
    auto const now = std::chrono::steady_clock::now();
    if (!pictured) {
      // The user's time starts with the first picture, however late the load and the
      // first frame made it.
      if (view != nullptr && view->getWorldFramesPresented() > 0) {
        pictured = true;
      } else if (now - loadedAt >= std::chrono::milliseconds(kFrameWaitMs)) {
        ZpLog::postWarn(0x800006e9u, "The world '%s' drew no picture in %u s; its time runs from now",
                        run.world().c_str(), static_cast<unsigned>(kFrameWaitMs / 1000));
        pictured = true;
      } else if (now - shownAt >= kLoadShownEvery) {
        showLoading(run, window, true);
        shownAt = now;
      }
      if (pictured) {
        showLoading(run, window, false);
        if (!start) {
          start = now;
          // World time starts here: the sound device mixes from it.
          if (ZpScene* const scene = run.scene(); scene != nullptr && scene->getSceneManager() != nullptr) {
            openSoundOutput(scene->getSceneManager());
            recordingDue_ = true;
          }
        }
      }
    }
    if (hooks_.windowRunning && view != nullptr) hooks_.windowRunning(*view, window.getHandle());
    if (window.isCloseRequested() || !IsWindow(window.getHandle())) return true;
    return options.hasTime() && start && now - *start >= limit;
  };
  while (!run.loop.runUntil(ended, kWindowTurnMs)) {
  }
}

void ZpHeadlessPlayer::showLoading(Loaded const& run, ZpPlayerWindow& window, bool loading) {
  std::string status;
  if (loading) {
    status = "Loading: " + byteText(run.worldBytes()) + " received";
    if (uint32_t const files = run.filesReceived(); files > 0)
      status += ", " + std::to_string(files) + (files == 1 ? " file" : " files");
  }
  std::string const title = status.empty() ? run.world() + kTitleTail : run.world() + " - " + status + kTitleTail;
  SetWindowTextA(window.getHandle(), title.c_str());
  if (ZpWin32View* const view = run.view())
    if (ZpWin32ControlPanel* const panel = view->getPanel()) panel->showStatus(status.c_str());
}

int ZpHeadlessPlayer::run(ZpPlayerOptions const& options) {
  recordedTime_ = -1.0;
  recordingDue_ = false;
  int const status = host_ == Host::Control ? runControl(options) : runContainer(options);
  // Checked once the device has closed and the file is whole.
  return recordingWhole() ? status : 1;
}

bool ZpHeadlessPlayer::recordingWhole() {
  char const* output = std::getenv("HALVORN_AUDIO");
  if (!recordingDue_ || output == nullptr || std::strncmp(output, "wav:", 4) != 0 || output[4] == 0) return true;
  std::string const file = output + 4;
  // The sound device writes a plain 44-byte header: 44100 Hz, 16-bit stereo.
  unsigned char header[44] = {};
  std::FILE* in = std::fopen(file.c_str(), "rb");
  size_t const read = in != nullptr ? std::fread(header, 1, sizeof header, in) : 0;
  if (in != nullptr) std::fclose(in);
  if (read != sizeof header || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 36, "data", 4) != 0) {
    log_.add(ZpLevel::Error, ("The sound recording '" + file + "' was not written").c_str());
    return false;
  }
  uint32_t bytes = 0;
  std::memcpy(&bytes, header + 40, 4);
  double const held = static_cast<double>(bytes / 4) / 44100.0;
  if (recordedTime_ >= 0 && held * 44100.0 + 1.0 < std::round(recordedTime_ * 44100.0)) {
    char text[512];
    std::snprintf(text, sizeof text, "The sound recording '%s' holds %.3f s of the run's %.3f s", file.c_str(), held,
                  recordedTime_);
    log_.add(ZpLevel::Error, text);
    return false;
  }
  return true;
}

bool ZpHeadlessPlayer::playWorld(ZpPlayerOptions const& options, Mode mode, Loaded const& run, ZpPlayerWindow* window,
                                 bool& drawn) {
  ZpHostLoop& loop = run.loop;
  drawn = true;
  // Every download the first picture waits for comes within this, or the world goes on
  // without it.
  double const loadWait = ZpDownloadWait::limitFromEnvironment();
  auto const waitEnds = [loadWait](Clock::time_point from) {
    return from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(loadWait));
  };
  // World time run so far and the window's start: the world a link brings goes on from there.
  double elapsed = 0.0;
  std::optional<std::chrono::steady_clock::time_point> windowStart;
  for (;;) {
    uint32_t const link = run.links();
    // A link followed on the loop has replaced the scene: nothing of the old one is touched again.
    auto const replaced = [&] { return run.links() != link; };
    ZpScene* const scene = run.scene();
    ZpSceneManager* const manager = scene != nullptr ? scene->getSceneManager() : nullptr;
    if (manager == nullptr) {
      ZpLog::postError(0xc00006e0u, "Unable to load the world '%s': no scene was made for it", run.world().c_str());
      return false;
    }
    ZpWin32View* const view = run.view();
    // A window tells the user how the load goes from the start, a few times a second: its
    // loop reads and parses the world between its paints. Elsewhere what asking for the
    // world posted (a local file is read from the loop) runs before anything is judged.
    bool const showsLoad = mode == Mode::Window && window != nullptr;
    std::chrono::steady_clock::time_point shownAt{};
    if (showsLoad) {
      showLoading(run, *window, true);
      shownAt = std::chrono::steady_clock::now();
    } else {
      loop.runUntilIdle(ZpHostLoop::Paint::Later);
    }
    if (replaced()) continue;
    bool gaveUp = false;
    auto const waitStart = Clock::now();
    auto const deadline = waitEnds(waitStart);
    ZpFetchList* const fetches = manager->getFetchList();
    ZpHeadContainer* const host = manager->getContainer();
    // The gate opens on the transaction thread, which posts nothing to the loop: told, the
    // loop looks at once rather than at its next recheck.
    manager->setWorldGateListener([&loop] { loop.wake(); });
    // Nor is a frame drawn while a snapshot's world loads: its steps start at the world's
    // start, whenever the host gets round to painting.
    ZpHostLoop::Paint const paint = mode == Mode::Snapshot ? ZpHostLoop::Paint::Later : ZpHostLoop::Paint::Now;
    bool ended = loop.runUntil(
        [&] {
          if (replaced() || manager->isWorldGateOpen()) return true;
          if (auto const now = std::chrono::steady_clock::now(); showsLoad && now - shownAt >= kLoadShownEvery) {
            showLoading(run, *window, true);
            shownAt = now;
          }
          // A world stream the scene refused, or a download that never reached it, delivers
          // no world; one still to be asked for waits in the loop.
          int32_t const state = run.worldState();
          if (state == 3 && !manager->hasWorldLoad()) return true;
          if (state == 0 && run.activeDownloads() == 0 && !loop.hasWork(paint)) return true;
          gaveUp = hooks_.giveUp && hooks_.giveUp();
          return gaveUp;
        },
        millisecondsUntil(deadline), paint);
    // The world arrived, but the first picture still waits (for an EXTERNPROTO file, a
    // script's source): those are given up, and the world is built without them. The next
    // URLs of the lists share a short grace, then only what the loop has ready.
    auto const built = [&] {
      if (replaced() || manager->isWorldGateOpen()) return true;
      if (auto const now = std::chrono::steady_clock::now(); showsLoad && now - shownAt >= kLoadShownEvery) {
        showLoading(run, *window, true);
        shownAt = now;
      }
      gaveUp = hooks_.giveUp && hooks_.giveUp();
      return gaveUp;
    };
    std::vector<std::string> givenUp;
    std::optional<Clock::time_point> graceEnds;
    while (!ended && !replaced() && run.worldState() == 2 && fetches != nullptr) {
      std::vector<std::string> const late = fetches->getPendingURLs(host, ZpFetchList::Pick::HoldingLoads);
      if (late.empty()) {
        // Nothing it waits for is on its way: it is being built, which has bounds of its own.
        ended = loop.runUntil(built, kWorldBuildWaitMs, paint);
        break;
      }
      givenUp.insert(givenUp.end(), late.begin(), late.end());
      fetches->giveUp(host, ZpFetchList::Pick::HoldingLoads, ZpDownloadWait::lateReason(loadWait));
      if (!graceEnds)
        graceEnds = std::min(waitEnds(Clock::now()),
                             Clock::now() + std::chrono::duration_cast<Clock::duration>(kNextURLsGrace));
      ended = loop.runUntil(built, millisecondsUntil(*graceEnds), paint);
    }
    // One line for all that was given up, whatever the count of rounds.
    ZpDownloadWait::warnLate(loadWait, givenUp);
    if (replaced()) continue;
    manager->setWorldGateListener(nullptr);
    bool const askedToGiveUp = gaveUp;
    gaveUp = gaveUp || !ended;
    bool const loaded = !gaveUp && manager->isWorldGateOpen() && run.worldState() == 2;
    // A world that does not come leaves the window as it is, its title the world's.
    if (showsLoad && !loaded) showLoading(run, *window, false);
    if (gaveUp) {
      // What the world still waits for is what the user has to look into.
      ZpFetchList* const list = manager->getFetchList();
      std::string pending;
      for (std::string const& waiting : list != nullptr ? list->getPendingURLs() : std::vector<std::string>{})
        pending += (pending.empty() ? "'" : ", '") + waiting + "'";
      char waited[64];
      auto const seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - waitStart).count();
      if (askedToGiveUp)
        std::snprintf(waited, sizeof waited, "%lld s", static_cast<long long>(seconds));
      else
        std::snprintf(waited, sizeof waited, "%g s (HALVORN_LOAD_WAIT)", loadWait);
      ZpLog::postError(0xc00006e0u, "Unable to load the world '%s': gave up after %s still waiting for %s",
                       run.world().c_str(), waited, pending.empty() ? "its build" : pending.c_str());
      return false;
    }
    if (!loaded) {
      ZpLog::postError(0xc00006e0u, "Unable to load the world '%s'", run.world().c_str());
      return false;
    }
    // A window shows the world at once and redraws as its content arrives; elsewhere what
    // the world fetched while loading, and what that fetched in turn, is in before time runs.
    if (mode != Mode::Window) {
      ZpDownloadWait::wait(*manager, loop, loadWait, deadline, replaced);
      if (replaced()) continue;
    }
    if (hooks_.worldLoaded) hooks_.worldLoaded(*scene);
    if (mode == Mode::Window) {
      runWindow(options, run, *window, windowStart, replaced);
      if (replaced()) continue;
      return true;
    }
    // The scene's view: the window's, or the console's, which draws nothing.
    ZpView* const stepView = scene->getView();
    // Each move of the clock below is followed by a step, which updates the world's time:
    // the time manager's own timer would only repeat it from another thread.
    if (ZpTimeManager* const time = manager->getTimeManager()) time->holdForSteps(true);
    // A link the world follows is fetched before it may replace the world, the world's time
    // standing still meanwhile, so that the run goes on from the same moment whatever the
    // download takes. The links a world follows hold its time for the load wait in all,
    // however many it asks for and however many URLs their lists name: once that is spent,
    // a link is given what has come already (a local file is read at once) and no more.
    Clock::duration linkWaitLeft = waitEnds(Clock::time_point{}) - Clock::time_point{};
    auto const settleLinks = [&] {
      if (fetches == nullptr) return;
      auto const linking = [&] { return !fetches->getPendingURLs(host, ZpFetchList::Pick::Links).empty(); };
      while (!replaced() && linking()) {
        auto const from = Clock::now();
        bool const spent = linkWaitLeft == Clock::duration::zero();
        bool const settled = loop.runUntil([&] { return replaced() || !linking(); }, millisecondsUntil(from + linkWaitLeft),
                                           ZpHostLoop::Paint::Later);
        if (settled) {
          linkWaitLeft -= std::min(linkWaitLeft, Clock::now() - from);
          return;
        }
        linkWaitLeft = Clock::duration::zero();
        std::string const why = spent ? ZpDownloadWait::linksLateReason(loadWait) : ZpDownloadWait::lateReason(loadWait);
        if (fetches->giveUp(host, ZpFetchList::Pick::Links, why).empty()) return;
      }
    };
    Clock::duration soundWaitLeft = kSoundQueueWaitInAll;
    bool soundGivenUp = false;
    openSoundOutput(manager);
    recordingDue_ = true;
    recordedTime_ = elapsed;
    // The world's first step, at its start, as a window's first frame.
    runTimeStep(manager, stepView);
    bool again = false;
    // Steps that would only overwrite the values the one before them sent, in a world where
    // nothing else hears them, are left out up to the last before the world may change
    // otherwise (ZpQuietSteps): a day of such a world's time costs what its last step costs.
    // The world is asked after a step; while it says no, after 1, 2, 4... up to 64 steps.
    bool const mayLeaveOut = !recordsSound();
    int64_t stepsTaken = 0;
    int64_t askAt = 1;
    int64_t askEvery = 1;
    while (elapsed < options.getTime() && !again) {
      if (mayLeaveOut && ++stepsTaken >= askAt) {
        double const quiet = quietSeconds(manager);
        // The clock and the run's time move as taking the steps moves them; each step left
        // out ends a whole step before the run's end and a millisecond before the quiet ends.
        double const from = run.clock.now();
        double clockTo = from;
        double elapsedTo = elapsed;
        int64_t leftOut = 0;
        while (elapsedTo + kTimeStep < options.getTime() && clockTo + kTimeStep - from < quiet - 0.001) {
          clockTo += kTimeStep;
          elapsedTo += kTimeStep;
          ++leftOut;
        }
        // Work still queued, on the worker or the loop, is a change of its own: asked again
        // at the next step.
        bool const settled = manager->getTransactionManager()->isIdle() && !loop.hasWork(ZpHostLoop::Paint::Later);
        if (leftOut > 0 && settled) {
          run.clock.set(clockTo);
          onWorker(manager, [manager] { ZpQuietSteps::leftOut(*manager); });
          elapsed = elapsedTo;
          recordedTime_ = elapsed;
          askEvery = 1;
        } else if (leftOut > 0) {
          askEvery = 1;
        } else {
          askEvery = std::min<int64_t>(askEvery * 2, 64);
        }
        askAt = stepsTaken + askEvery;
      }
      double const step = std::min(kTimeStep, options.getTime() - elapsed);
      // What the last step scheduled (a clip told to start) runs before its sound is waited for;
      // mostly it scheduled nothing, and the worker need not be woken to say so.
      if (!manager->getTransactionManager()->isIdle()) onWorker(manager, [] {});
      // The sound device mixes the step as soon as the clock moves: what is due must be
      // queued by then.
      ZpTimeManager* const time = manager->getTimeManager();
      if (ZmManager* const media = time != nullptr ? time->getMediaManager() : nullptr; media != nullptr) {
        auto const from = Clock::now();
        auto const limit = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::min<Clock::duration>(kSoundQueueWait, soundWaitLeft));
        if (!media->waitForQueuedSoundGivingUp(limit, step)) {
          soundWaitLeft -= std::min(soundWaitLeft, Clock::now() - from);
          if (!soundGivenUp)
            ZpLog::postWarn(0x800006eau,
                            "A sound due at %.2f s was not ready after %lld s; the run goes on without waiting "
                            "for it, and what is recorded may miss some of it",
                            elapsed + step, static_cast<long long>(limit.count() / 1000));
          soundGivenUp = true;
        }
      }
      run.clock.advance(step);
      elapsed += step;
      recordedTime_ = elapsed;
      // No frame is drawn on the way: the paint waits for the snapshot's own.
      loop.runUntilIdle(ZpHostLoop::Paint::Later);
      settleLinks();
      again = replaced();
      if (again) break;
      // Sound nodes hear the viewer move here, before the next step mixes.
      runTimeStep(manager, stepView);
    }
    // A link the last step followed brings the world this time shows.
    if (!again) {
      loop.runUntilIdle(ZpHostLoop::Paint::Later);
      settleLinks();
    }
    if (again || replaced()) continue;
    if (mode == Mode::Snapshot && log_.getErrorCount() > 0) {
      // A world that did not load cleanly gets no picture that could pass for it.
      ZpLog::postLog(0x400006e1u, "No snapshot written to '%s': the world logged errors",
                     options.getSnapshot().c_str());
      drawn = false;
    } else if (mode == Mode::Snapshot) {
      // Movies decode on threads of their own: the picture due now must be in before
      // the frame is drawn, or the snapshot would depend on their timing.
      if (!ZpMovieTexture::waitForDueFrames(manager, kMovieFrameStall, kMovieFrameWait))
        ZpLog::postTrace("Snapshot: a movie's picture due now did not arrive in time\n");
      Snapshot const taken = takeSnapshot(options, *scene, *view, loop, replaced);
      if (taken == Snapshot::Replaced) continue;
      drawn = taken == Snapshot::Written;
    }
    return true;
  }
}

int ZpHeadlessPlayer::runContainer(ZpPlayerOptions const& options) {
  ZpHeadlessContainer container;
  // The display is chosen before anything else: the reasons are logged once the scene
  // that hears the log exists.
  Display const display = chooseDisplay(options);
  Mode const mode = display.mode;
  // A snapshot is of the world alone: the dashboard shows when asked for.
  if (options.hasVisibleUI())
    container.setVisibleUI(options.getVisibleUI());
  else if (mode == Mode::Snapshot)
    container.setVisibleUI(false);
  if (options.hasBackgroundColor()) container.setBackgroundColor(options.getBackgroundColor());
  if (hooks_.prepare) hooks_.prepare(container);
  // Snapshots and console runs need not wait for the wall clock: the media clock is moved
  // by hand. A snapshot starts at a fixed instant so that it repeats; a console run starts
  // now, so that absolute times in worlds mean what they say. Window runs keep the real clock.
  ZmManualTimeSource clock(mode == Mode::Snapshot ? kSnapshotStart : static_cast<double>(std::time(nullptr)));
  if (mode != Mode::Window) ZpScene::setTimeSourceForTesting(&clock);

  ZpHeadApp* const app =
      hooks_.startApplication ? hooks_.startApplication(&container) : ZpHeadApp::startApplication(&container);
  auto const endApplication = [&] {
    if (hooks_.endApplication) hooks_.endApplication(app);
    else app->terminateApplication();
  };
  if (app == nullptr) {
    log_.add(ZpLevel::Fatal, kStartFailure);
    ZpScene::setTimeSourceForTesting(nullptr);
    return 1;
  }
  ZpScene* const scene = app->newScene(&container, 0);
  ZpSceneManager* const manager = scene != nullptr ? scene->getSceneManager() : nullptr;
  if (manager == nullptr) {
    log_.add(ZpLevel::Fatal, "Unable to create initial scene.");
    endApplication();
    ZpScene::setTimeSourceForTesting(nullptr);
    return 1;
  }
  auto* const sceneView = dynamic_cast<ZpWin32View*>(scene->getView());
  // Its dashboard holds what was logged while the player started: heard in every mode.
  if (sceneView != nullptr)
    sceneView->getPanel()->setConsoleSink([this](ZpLevel level, char const* text) { log_.addPosted(level, text); });
  auto* const view = mode == Mode::Console ? nullptr : sceneView;
  if (!display.problem.empty()) ZpLog::postError(0xc00006e2u, "%s", display.problem.c_str());
  ZpHostLoop& loop = container.getLoop();
  std::unique_ptr<ZpPlayerWindow> window;
  bool windowsMade = !display.fatal;
  if (windowsMade && mode == Mode::Console) {
    // Never shown: the window the sound device opens for.
    window = std::make_unique<ZpPlayerWindow>(options.getWorld() + kTitleTail, options.getWidth(),
                                              options.getHeight());
    scene->attachView(new ZpPlayerView(log_, window->getHandle()));
    manager->startMediaManager();
  } else if (mode == Mode::Console) {
    scene->attachView(new ZpPlayerView(log_));
  } else if (windowsMade) {
    window = std::make_unique<ZpPlayerWindow>(options.getWorld() + kTitleTail, options.getWidth(),
                                              options.getHeight());
    ZpWindowInfo info(0, 0, options.getWidth(), options.getHeight(), window->getHandle());
    windowsMade = view != nullptr && window->isOpen() && view->createWindows(&info) >= 0;
    if (windowsMade) {
      window->setView(view);
      window->show();
      loop.runUntilIdle();
    } else {
      ZpLog::postError(0xc00006e3u, "Unable to open the player's window for '%s'", options.getWorld().c_str());
    }
  }
  ZpPlayerStreams streams(*scene);
  container.getDownloads().setReceiver(&streams);

  std::string const url = worldURL(options.getWorld());
  bool const started = windowsMade && !zpFailed(container.fetchUrl(VbString(url), nullptr, nullptr));
  bool loaded = false;
  bool drawn = true;
  if (started) {
    // This host opens no links as worlds: the scene stays.
    Loaded const run{loop,
                     clock,
                     [scene] { return scene; },
                     [view] { return view; },
                     [] { return 0u; },
                     [&options] { return options.getWorld(); },
                     [&] { return static_cast<int32_t>(streams.getWorldState()); },
                     [&] { return container.getDownloads().getActiveCount(); },
                     [&] { return streams.getWorldBytes(); },
                     [&] { return streams.getFilesReceived(); }};
    loaded = playWorld(options, mode, run, window.get(), drawn);
  }

  loop.runUntilIdle();
  // The scene shuts down before its windows go.
  scene->shutdown();
  if (hooks_.sceneEnded) hooks_.sceneEnded(container);
  // Whatever is still downloading ends here, unheard: its scene has gone.
  container.getDownloads().dropAll();
  loop.runUntilIdle();
  if (window != nullptr) {
    // The view's windows go before the host window that holds them.
    window->setView(nullptr);
    if (view != nullptr) view->destroyWindows();
    window.reset();
    loop.runUntilIdle();
  }
  int const status = loaded && drawn && log_.getErrorCount() == 0 ? 0 : 1;
  scene->deleteView(nullptr);
  endApplication();
  ZpScene::setTimeSourceForTesting(nullptr);
  return status;
}

int ZpHeadlessPlayer::runControl(ZpPlayerOptions const& options) {
  Display const display = chooseDisplay(options);
  Mode const mode = display.mode;
  // As in the host container's runs: the media clock is moved by hand but in window runs.
  ZmManualTimeSource clock(mode == Mode::Snapshot ? kSnapshotStart : static_cast<double>(std::time(nullptr)));
  if (mode != Mode::Window) ZpScene::setTimeSourceForTesting(&clock);
  struct ClockReset {
    ~ClockReset() { ZpScene::setTimeSourceForTesting(nullptr); }
  } clockReset;

  ZpHostLoop loop;
  ZpPlayerControl control;
  std::unique_ptr<ZpPlayerWindow> window;
  // The world shown, as the window's title names it, and the links followed to get there.
  std::string shown = options.getWorld();
  uint32_t links = 0;
  ZpPlayerSite site(loop, [&](std::string const& url) {
    // Worlds that link on for ever at once would keep a run without a user going.
    if (mode != Mode::Window && links >= kMostLinks) {
      ZpLog::postWarn(0x800006e5u, "Link to '%s' not followed: this run followed %u links already", url.c_str(),
                      static_cast<unsigned>(links));
      return;
    }
    // A world link: the control's new SRC, which replaces the scene at once.
    if (IUzp2* const uzp = control.control()) {
      ++links;
      shown = url;
      if (mode == Mode::Window && window != nullptr) SetWindowTextA(window->getHandle(), (shown + kTitleTail).c_str());
      std::u16string const wide = ZcText::widen(url.c_str());
      BSTR const text = SysAllocString(wide.c_str());
      uzp->put_SRC(text);
      SysFreeString(text);
      // The new world's dashboard holds what it logged so far: the player's log hears it.
      if (auto* const replaced = dynamic_cast<ZpWin32View*>(control.host()->view()))
        replaced->getPanel()->setConsoleSink([this](ZpLevel level, char const* line) { log_.addPosted(level, line); });
    }
  });
  if (!control.create(&site) || !ZpPlayerControl::hasEngine()) {
    std::string const& registration = control.registrationFailure();
    std::string const text =
        registration.empty() ? std::string(kStartFailure)
                             : "Halvorn Player failed to start: the player control could not be registered.\n" + registration;
    log_.add(ZpLevel::Fatal, text.c_str());
    return 1;
  }
  // The page: the world as SRC (a path as its file: URL, so that a "#name" and escapes keep
  // their meaning), then every parameter; the control applies them in its own order.
  std::string const url = worldURL(options.getWorld());
  site.setPage(url);
  // A page a world links to opens in the web browser of a user who sees the window.
  site.setOpensPages(mode == Mode::Window);
  ZpPropertyBag parameters;
  parameters.set("SRC", url);
  // A snapshot is of the world alone: the dashboard shows when asked for.
  if (!options.hasVisibleUI() && mode == Mode::Snapshot) parameters.set("VisibleUI", "false");
  for (auto const& [name, value] : options.getParams()) parameters.set(name, value);
  HRESULT const loadedParameters = control.load(parameters);
  if (FAILED(loadedParameters))
    ZpLog::postError(0xc00006e3u, "The player control refused the parameters (0x%08x)",
                     static_cast<unsigned>(loadedParameters));

  // Every run has a window for the control, shown only in window runs; runs that draw
  // nothing give the scene a view without windows.
  bool windowsMade = !display.fatal;
  if (windowsMade) {
    window = std::make_unique<ZpPlayerWindow>(shown + kTitleTail, options.getWidth(), options.getHeight());
    windowsMade = window->isOpen();
  }
  if (windowsMade) {
    site.setWindow(window->getHandle());
    if (mode == Mode::Window)
      site.setStatusListener([&window, &shown](std::string const& status) {
        if (window == nullptr) return;
        std::string const text = status.empty() ? shown + kTitleTail : shown + " - " + status + kTitleTail;
        SetWindowTextA(window->getHandle(), text.c_str());
      });
    auto const makeConsole = [](void* player, ZpView* replaced) -> ZpView* {
      auto* const self = static_cast<ZpHeadlessPlayer*>(player);
      ZpPlayerLog& log = self->log_;
      // What its dashboard holds from the player's start is heard before it goes.
      if (auto* const started = dynamic_cast<ZpWin32View*>(replaced))
        started->getPanel()->setConsoleSink([&log](ZpLevel level, char const* text) { log.addPosted(level, text); });
      return new ZpPlayerView(log, self->consoleWindow_);
    };
    consoleWindow_ = window->getHandle();
    if (mode == Mode::Console) control.host()->setWindowlessView(makeConsole, this);
    window->setResizeListener([&control](int32_t width, int32_t height) { control.resize(width, height); });
    windowsMade = SUCCEEDED(control.activate());
    window->setChild(control.window());
  }
  ZpScene* const scene = control.host()->scene();
  ZpSceneManager* const manager = scene != nullptr ? scene->getSceneManager() : nullptr;
  auto* const sceneView = scene != nullptr ? dynamic_cast<ZpWin32View*>(control.host()->view()) : nullptr;
  // Its dashboard holds what was logged while the player started: heard in every mode.
  if (sceneView != nullptr)
    sceneView->getPanel()->setConsoleSink([this](ZpLevel level, char const* text) { log_.addPosted(level, text); });
  if (windowsMade && manager == nullptr) {
    log_.add(ZpLevel::Fatal, "Unable to create initial scene.");
    control.close();
    return 1;
  }
  if (!display.problem.empty()) {
    // Without a scene no dashboard hears the log.
    if (scene != nullptr)
      ZpLog::postError(0xc00006e2u, "%s", display.problem.c_str());
    else
      log_.add(ZpLevel::Error, display.problem.c_str());
  }
  auto* const view = mode == Mode::Console ? nullptr : sceneView;
  // A console run's view has no windows of its own to start the scene's media with.
  if (windowsMade && mode == Mode::Console && manager != nullptr) manager->startMediaManager();
  if (windowsMade && mode != Mode::Console && view == nullptr) {
    windowsMade = false;
    ZpLog::postError(0xc00006e3u, "Unable to open the player's window for '%s'", options.getWorld().c_str());
  } else if (!windowsMade && !display.fatal) {
    ZpLog::postError(0xc00006e3u, "Unable to open the player's window for '%s'", options.getWorld().c_str());
  }
  if (windowsMade && mode != Mode::Console) window->show();
  // A window's loop reads the world while it tells the user so (playWorld).
  if (mode != Mode::Window) loop.runUntilIdle();

  bool loaded = false;
  bool drawn = true;
  if (windowsMade) {
    IZxPlayerHost* const host = control.host();
    Loaded const run{loop,
                     clock,
                     [host] { return host->scene(); },
                     [host, mode] {
                       return mode == Mode::Console ? nullptr : dynamic_cast<ZpWin32View*>(host->view());
                     },
                     [&links] { return links; },
                     [&shown] { return shown; },
                     [host] { return static_cast<int32_t>(host->worldState()); },
                     [host] { return static_cast<int32_t>(host->activeDownloads()); },
                     [host] { return host->worldBytes(); },
                     [host] { return host->filesReceived(); }};
    loaded = playWorld(options, mode, run, window.get(), drawn);
  }
  loop.runUntilIdle();
  // Deactivation shuts the scene down and destroys its windows before the player's window goes.
  control.close();
  loop.runUntilIdle();
  window.reset();
  loop.runUntilIdle();
  return loaded && drawn && log_.getErrorCount() == 0 ? 0 : 1;
}
