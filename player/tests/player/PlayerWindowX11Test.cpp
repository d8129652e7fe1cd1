// Window runs of the player under an X server of the test's own (cmake/with-xvfb.sh), with
// HALVORN_DISPLAY=x11: what the X window shows, how a run ends.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HalvornRun.h"
#include "PlayerInProcess.h"
#include "PngImage.h"
#include "ZpWin32View.h"
#include "ZsDisplay.h"
#include "ZsTestDriver.h"
#include "ZsX11Display.h"
#include "XWindowPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;

// The title of the top-level window whose title has part in it; empty when none has.
std::string titleWith(Display* x, std::string const& part, Window* found = nullptr) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::string title;
  if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return title;
  for (unsigned i = 0; i < count && title.empty(); ++i) {
    char* name = nullptr;
    if (XFetchName(x, children[i], &name) && name) {
      if (std::string(name).find(part) != std::string::npos) {
        title = name;
        if (found) *found = children[i];
      }
      XFree(name);
    }
  }
  if (children) XFree(children);
  return title;
}

// A web server of one reply on 127.0.0.1: it sends the head of the body at once and the
// rest when release() is called.
class HeldReply {
public:
  HeldReply(std::string head, std::string rest) : head_(std::move(head)), rest_(std::move(rest)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~HeldReply() {
    release();
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  void release() {
    std::lock_guard<std::mutex> const lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

private:
  void serve() {
    int const client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    char request[4096];
    (void)::recv(client, request, sizeof request, 0);
    std::string const reply = "HTTP/1.0 200 OK\r\nContent-Type: model/vrml\r\nContent-Length: " +
                              std::to_string(head_.size() + rest_.size()) + "\r\n\r\n" + head_;
    (void)::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return released_; });
    }
    (void)::send(client, rest_.data(), rest_.size(), MSG_NOSIGNAL);
    ::close(client);
  }

  std::string head_;
  std::string rest_;
  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  std::thread thread_;
};

class PlayerWindowX11Test : public ::testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("halvorn_x11_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr) << "no X server";
  }
  void TearDown() override {
    if (x_) XCloseDisplay(x_);
    fs::remove_all(folder_);
  }

  fs::path folder_;
  Display* x_ = nullptr;
};

TEST_F(PlayerWindowX11Test, TheWindowShowsTheSnapshotsPixelsAndClosingItEndsTheRun) {
  std::string const world = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/geometry.wrl";
  // The snapshot is drawn headless although this run has an X display.
  std::string const shot = (folder_ / "geometry.png").string();
  HalvornRun const snapshot = runHalvorn({"--size", "320x240", "--snapshot", shot, world});
  ASSERT_EQ(snapshot.status, 0) << snapshot.log;
  PngImage expected;
  std::string error;
  ASSERT_TRUE(PngImage::read(shot, expected, error)) << error;

  std::vector<uint32_t> shown;
  std::string title;
  bool closed = false;
  int rounds = 0;
  ZpHeadlessPlayer::Hooks hooks;
  hooks.windowRunning = [&](ZpWin32View& view, HWND top) {
    if (closed || view.getFramesPresented() == 0) return;
    auto& display = dynamic_cast<ZsX11Display&>(ZsDisplay::current());
    display.flush();
    Window const xid = display.xWindow(top);
    shown = xWindowPixels(x_, xid, 0, 0, 320, 240);
    // A busy server may still be mapping the window: look again a while.
    if (shown != expected.pixels && ++rounds < 400) return;
    char* name = nullptr;
    if (XFetchName(x_, xid, &name) && name) {
      title = name;
      XFree(name);
    }
    ZsTestDriver::closeWindow(top);
    closed = true;
  };
  PlayerRun const run =
      playInProcess({"--size", "320x240", "--param", "VisibleUI=false", world.c_str()}, std::move(hooks),
                    ZpHeadlessPlayer::Host::Control);
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_TRUE(closed);
  EXPECT_NE(run.log.find("errors: 0, warnings: 0\n"), std::string::npos) << run.log;
  ASSERT_EQ(shown.size(), expected.pixels.size());
  EXPECT_TRUE(shown == expected.pixels);
  EXPECT_NE(title.find("geometry.wrl"), std::string::npos) << title;
}

TEST_F(PlayerWindowX11Test, WithTimeTheWindowRunEndsAfterThatMuchWorldTime) {
  std::string const world = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/animation.wrl";
  auto const start = std::chrono::steady_clock::now();
  HalvornRun const run = runHalvorn({"--time", "1", world});
  double const took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_NE(run.log.find("errors: 0,"), std::string::npos) << run.log;
  // The world's second ran on the real clock.
  EXPECT_GE(took, 1.0);
}

// A world that takes longer to arrive than --time: the title says how much arrived while it
// loads, and the window then shows the world for --time seconds from its first picture.
TEST_F(PlayerWindowX11Test, WhileTheWorldLoadsTheTitleSaysSoAndTimeCountsFromTheFirstPicture) {
  std::string head = "#VRML V2.0 utf8\n";
  while (head.size() < 64 * 1024) head += "# a world that arrives slowly\n";
  HeldReply server(head, "Background { skyColor 1 0 0 }\n");
  std::string const url = "http://127.0.0.1:" + std::to_string(server.port()) + "/slow.wrl";
  HalvornRun run;
  auto const started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point ended;
  std::atomic<bool> finished{false};
  std::thread player([&] {
    run = runHalvorn({"--time", "1", "--size", "320x240", url});
    ended = std::chrono::steady_clock::now();
    finished = true;
  });
  // Held until the title told the bytes that came and the load outlasted --time.
  std::string loading;
  auto const deadline = started + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline &&
         (loading.find(" KB received") == std::string::npos ||
          std::chrono::steady_clock::now() - started < std::chrono::milliseconds(1500))) {
    if (std::string const title = titleWith(x_, "Loading: "); !title.empty()) loading = title;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto const released = std::chrono::steady_clock::now();
  server.release();
  // The world's picture shows in the window before the run ends.
  bool red = false;
  while (!red && std::chrono::steady_clock::now() < deadline) {
    Window window = 0;
    if (titleWith(x_, "Halvorn Player", &window).empty()) {
      if (finished) break;
    } else if (std::vector<uint32_t> const shown = xWindowPixels(x_, window, 0, 0, 320, 100); !shown.empty()) {
      uint32_t const middle = shown[size_t(50) * 320 + 160];
      red = (middle >> 16) > 200 && ((middle >> 8) & 0xffu) < 50 && (middle & 0xffu) < 50;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  player.join();
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_NE(run.log.find("errors: 0,"), std::string::npos) << run.log;
  EXPECT_NE(loading.find("slow.wrl - Loading: "), std::string::npos) << loading;
  EXPECT_NE(loading.find(" KB received"), std::string::npos) << loading;
  EXPECT_TRUE(red) << "the world's picture never showed";
  EXPECT_GE(std::chrono::duration<double>(ended - released).count(), 1.0) << "--time counted the load";
}

}  // namespace
