#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "ZsWin32Types.h"

#include "ZpPlayerLog.h"
#include "ZpPlayerOptions.h"

class ZmManualTimeSource;
class ZpHeadApp;
class ZpHeadContainer;
class ZpHeadlessContainer;
class ZpHostLoop;
class ZpPlayerWindow;
class ZpScene;
class ZpSceneManager;
class ZpWin32View;

// One run of the player command: starts the application, opens a scene in the host
// container, loads the world, lets world time run, and shuts everything down again. Runs
// on the calling thread, which becomes the user-interface thread. The world runs in the
// player control, made through the object model, in the player's window (Host::Control: the
// command), or straight in the headless host container (Host::Container: tests that serve
// their own documents). Three kinds of run:
// - snapshot (--snapshot FILE): the view draws into a window of the headless display
//   whatever DISPLAY says; once the world's downloads have ended (HALVORN_LOAD_WAIT), world
//   time starts at a fixed instant and runs on the player's own clock, and one frame is
//   drawn, at the end, and written as a PNG;
// - window (an X display, no snapshot): the world runs in a top-level X window on the real
//   clock until the window is closed or --time has passed;
// - console (neither): nothing is drawn; once the world's downloads have ended, world time
//   runs on the player's own clock.
// A world link that is followed (an Anchor, Browser.loadURL) gives the player control a new
// SRC, which replaces the scene: the run goes on with the new world (in a window, whose
// title names it) from the world time it had reached.
class ZpHeadlessPlayer {
public:
  // What a caller may do at points of a run (tests): with the container before the
  // application starts, and with the scene once its world is installed and, but in a
  // window, the world's downloads have ended (user-interface thread, before world time
  // runs).
  struct Hooks {
    std::function<void(ZpHeadlessContainer&)> prepare;
    std::function<void(ZpScene&)> worldLoaded;
    // With the container once the scene has shut down, before the downloads still in
    // flight are dropped (user-interface thread).
    std::function<void(ZpHeadlessContainer&)> sceneEnded;
    // Asked while the player waits for the world (user-interface thread): true ends the
    // wait as if its time had run out.
    std::function<bool()> giveUp;
    // Window runs: asked on the user-interface thread while the world runs, with the view
    // and the player's top-level window.
    std::function<void(ZpWin32View&, HWND)> windowRunning;
    // The application the run's scene opens in, and its end once the scene is gone. By
    // default each run starts its own and terminates it; a caller running many worlds may
    // keep one (it answers null when there is none).
    std::function<ZpHeadApp*(ZpHeadContainer*)> startApplication;
    std::function<void(ZpHeadApp*)> endApplication;
  };

  // World time of snapshots starts here (seconds after 1970), so that they repeat exactly.
  static constexpr double kSnapshotStart = 1000000000.0;

  enum class Host { Container, Control };

  explicit ZpHeadlessPlayer(ZpPlayerLog& log, Hooks hooks = {}, Host host = Host::Container)
      : log_(log), hooks_(std::move(hooks)), host_(host) {}

  // The command's exit status: 0 when the world was built and no error or fatal message
  // was logged (and, for a snapshot, a back-end other than NoRender drew the frame and the
  // file was written), 1 otherwise.
  int run(ZpPlayerOptions const& options);

private:
  enum class Mode { Console, Snapshot, Window };

  struct Display {
    Mode mode = Mode::Console;
    // Why the display asked for cannot be used; fatal: the run cannot go on.
    std::string problem;
    bool fatal = false;
  };
  // What the world's load and run need of either host.
  struct Loaded {
    ZpHostLoop& loop;
    ZmManualTimeSource& clock;
    // The scene shown now and its drawing view (null in console runs); a link that is
    // followed replaces both.
    std::function<ZpScene*()> scene;
    std::function<ZpWin32View*()> view;
    // How many links were followed so far, and the world shown now.
    std::function<uint32_t()> links;
    std::function<std::string()> world;
    // The world's first stream: 0 not opened, 1 receiving, 2 arrived, 3 failed.
    std::function<int32_t()> worldState;
    std::function<int32_t()> activeDownloads;
    // The world's bytes received so far and the other files that arrived whole.
    std::function<uint64_t()> worldBytes;
    std::function<uint32_t()> filesReceived;
  };
  enum class Snapshot { Written, Failed, Replaced };

  static Display chooseDisplay(ZpPlayerOptions const& options);
  int runContainer(ZpPlayerOptions const& options);
  int runControl(ZpPlayerOptions const& options);
  // Waits for the world, runs it as the mode says and takes the snapshot; whether the world
  // loaded and (for a snapshot) the frame was written. A link followed meanwhile replaces
  // the world: the run goes on with the new one, its world time where the old one's was.
  bool playWorld(ZpPlayerOptions const& options, Mode mode, Loaded const& run, ZpPlayerWindow* window, bool& drawn);
  // Runs the world in its window until the window is closed, --time has passed since its
  // first picture (start, set then; kept across links), or replaced() tells that a link
  // replaced the world.
  void runWindow(ZpPlayerOptions const& options, Loaded const& run, ZpPlayerWindow& window,
                 std::optional<std::chrono::steady_clock::time_point>& start, std::function<bool()> const& replaced);
  // While a window's world loads, its title and the dashboard's help row say how much of
  // it arrived; loading false puts the world's title back and clears the row.
  static void showLoading(Loaded const& run, ZpPlayerWindow& window, bool loading);
  // Draws one frame of the scene's view and writes it to the snapshot file; Replaced when a
  // link replaced the world before the frame was drawn.
  Snapshot takeSnapshot(ZpPlayerOptions const& options, ZpScene& scene, ZpWin32View& view, ZpHostLoop& loop,
                        std::function<bool()> const& replaced);

  ZpPlayerLog& log_;
  Hooks hooks_;
  Host host_;
  // Whether the recording HALVORN_AUDIO=wav:FILE asks for holds the run: for a run on the
  // player's clock, all the world time it ran; logs an error when it does not.
  bool recordingWhole();

  // The window a console run's view offers the sound device (the control's, unshown).
  HWND consoleWindow_ = nullptr;
  // World time run on the player's own clock; negative when none ran (a window's is real).
  double recordedTime_ = -1.0;
  // World time began: a recording is due.
  bool recordingDue_ = false;
};
