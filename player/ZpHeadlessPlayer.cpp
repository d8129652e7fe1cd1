#include "ZpHeadlessPlayer.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "VbString.h"
#include "ZmManualTimeSource.h"
#include "ZpFetchList.h"
#include "ZpHeadApp.h"
#include "ZpHeadlessContainer.h"
#include "ZpPlayerStreams.h"
#include "ZpPlayerView.h"
#include "ZpScene.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTimeManager.h"
#include "ZpTransaction.h"
#include "ZpTransactionManager.h"

namespace {

// The world's load includes its parse; this only ends a run whose world never comes.
constexpr uint32_t kWorldWaitMs = 600000;
// World time advances in the steps the scene's idle timer takes.
constexpr double kTimeStep = ZpTimeManager::kIdlePeriod;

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

// Lets the scene's time manager see the media clock's time now, as its timer would.
class TimeUpdate : public ZpTransaction {
public:
  explicit TimeUpdate(ZpSceneManager* manager) : manager_(manager) {}
  uint32_t execute() override {
    if (ZpTimeManager* time = manager_->getTimeManager()) time->update(*manager_->getEventTime());
    return ZP_SUCCESS;
  }

private:
  ZpSceneManager* manager_;
};

void runTimeStep(ZpSceneManager* manager) {
  auto* update = new TimeUpdate(manager);
  update->ref();
  manager->getTransactionManager()->submitTransaction(update, 1, ZpTransactionManager::kRender);
  update->unref();
}

}  // namespace

int ZpHeadlessPlayer::run(ZpPlayerOptions const& options) {
  ZpHeadlessContainer container;
  if (options.hasVisibleUI()) container.setVisibleUI(options.getVisibleUI());
  if (options.hasBackgroundColor()) container.setBackgroundColor(options.getBackgroundColor());
  if (hooks_.prepare) hooks_.prepare(container);

  // Nothing is drawn, so world time need not wait for the wall clock: the media clock is
  // moved by hand, starting from now so that absolute times in worlds mean what they say.
  ZmManualTimeSource clock(static_cast<double>(std::time(nullptr)));
  ZpScene::setTimeSourceForTesting(&clock);

  ZpHeadApp* const app = ZpHeadApp::startApplication(&container);
  if (app == nullptr) {
    log_.add(ZpLevel::Fatal,
             "Halvorn Player failed to start.\nPlease check that all required DLLs exist and are in the PATH.");
    ZpScene::setTimeSourceForTesting(nullptr);
    return 1;
  }
  ZpScene* const scene = app->newScene(&container, 0);
  ZpSceneManager* const manager = scene != nullptr ? scene->getSceneManager() : nullptr;
  if (manager == nullptr) {
    log_.add(ZpLevel::Fatal, "Unable to create initial scene.");
    app->terminateApplication();
    ZpScene::setTimeSourceForTesting(nullptr);
    return 1;
  }
  scene->attachView(new ZpPlayerView(log_));
  ZpPlayerStreams streams(*scene);
  container.getDownloads().setReceiver(&streams);
  ZpHostLoop& loop = container.getLoop();

  std::string const url = worldURL(options.getWorld());
  bool started = !zpFailed(container.fetchUrl(VbString(url), nullptr, nullptr));
  bool gaveUp = false;
  auto const waitStart = std::chrono::steady_clock::now();
  if (started) {
    bool const ended = loop.runUntil(
        [&] {
          if (manager->isWorldGateOpen()) return true;
          // A world stream the scene refused, or a download that never reached it, delivers
          // no world.
          ZpPlayerStreams::WorldState const state = streams.getWorldState();
          if (state == ZpPlayerStreams::WorldState::Failed && !manager->hasWorldLoad()) return true;
          if (state == ZpPlayerStreams::WorldState::NotOpened && container.getDownloads().getActiveCount() == 0)
            return true;
          gaveUp = hooks_.giveUp && hooks_.giveUp();
          return gaveUp;
        },
        kWorldWaitMs);
    gaveUp = gaveUp || !ended;
  }
  bool const loaded = started && !gaveUp && manager->isWorldGateOpen() &&
                      streams.getWorldState() == ZpPlayerStreams::WorldState::Arrived;
  if (gaveUp) {
    // What the world still waits for is what the user has to look into.
    ZpFetchList* const list = manager->getFetchList();
    std::string pending;
    for (std::string const& waiting : list != nullptr ? list->getPendingURLs() : std::vector<std::string>{})
      pending += (pending.empty() ? "'" : ", '") + waiting + "'";
    long long const waited =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - waitStart).count();
    ZpLog::postError(0xc00006e0u, "Unable to load the world '%s': gave up after %lld s still waiting for %s",
                     options.getWorld().c_str(), waited, pending.empty() ? "its build" : pending.c_str());
  } else if (!loaded) {
    ZpLog::postError(0xc00006e0u, "Unable to load the world '%s'", options.getWorld().c_str());
  } else {
    if (hooks_.worldLoaded) hooks_.worldLoaded(*scene);
    double elapsed = 0.0;
    while (elapsed < options.getTime()) {
      double const step = std::min(kTimeStep, options.getTime() - elapsed);
      clock.advance(step);
      elapsed += step;
      loop.runUntilIdle();
      runTimeStep(manager);
    }
  }

  loop.runUntilIdle();
  scene->shutdown();
  // Downloads still queued end without a scene from here on.
  container.getDownloads().setReceiver(nullptr);
  loop.runUntilIdle();
  int const status = loaded && log_.getErrorCount() == 0 ? 0 : 1;
  scene->deleteView(nullptr);
  app->terminateApplication();
  ZpScene::setTimeSourceForTesting(nullptr);
  return status;
}
