// Many players on one configuration folder at once, as batch runs, test farms and two builds
// of one user start them: every player starts and draws, a player killed while it writes
// the registry leaves it whole, players of two builds each make their objects from their
// own build's libraries, and the preferences players store keep each other's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BuildCopy.h"
#include "MachineHive.h"
#include "PlayerInProcess.h"
#include "PngImage.h"
#include "ZcRegistrar.h"
#include "ZpPreferences.h"
#include "ZpScene.h"
#include "ZpWin32ControlPanel.h"
#include "ZpWin32View.h"
#include "ZsTestDriver.h"
#include "ZsWin32.h"


namespace fs = std::filesystem;

namespace {

constexpr char const* kHives[] = {"local_machine.hive", "classes_root.hive", "current_config.hive"};
constexpr char const* kSection = "HalvornPlayer1.0";

std::string readFile(fs::path const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How a player process ended.
struct Ending {
  int status = -1;  // exit status, or -1 when a signal ended it
  int signal = 0;
  std::string log;  // its standard error
};

// One player command: the program, its arguments and the settings that differ from this
// process's environment.
struct Command {
  fs::path program = HALVORN_COMMAND;
  std::vector<std::string> args;
  std::vector<std::string> settings;  // NAME=VALUE
};

std::vector<std::string> environmentWith(std::vector<std::string> const& settings) {
  std::vector<std::string> out;
  auto nameOf = [](std::string const& setting) { return setting.substr(0, setting.find('=')); };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string const setting = *entry;
    bool replaced = false;
    for (std::string const& own : settings) replaced = replaced || nameOf(own) == nameOf(setting);
    if (!replaced) out.push_back(setting);
  }
  out.insert(out.end(), settings.begin(), settings.end());
  return out;
}

// Starts every command at the same moment (each waits at one gate until all are made) and
// waits for them all. logFolder keeps their logs.
std::vector<Ending> runTogether(std::vector<Command> const& commands, fs::path const& logFolder) {
  fs::create_directories(logFolder);
  int gate[2];
  if (pipe(gate) != 0) return {};
  std::vector<pid_t> children;
  for (size_t i = 0; i < commands.size(); ++i) {
    std::string const log = (logFolder / ("player" + std::to_string(i) + ".log")).string();
    std::vector<std::string> args = commands[i].args;
    args.insert(args.begin(), commands[i].program.string());
    std::vector<std::string> environment = environmentWith(commands[i].settings);
    pid_t const child = fork();
    if (child == 0) {
      close(gate[1]);
      char byte;
      while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
      }
      int const err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int const out = open("/dev/null", O_WRONLY);
      dup2(err, 2);
      dup2(out, 1);
      std::vector<char*> argv, envp;
      for (std::string& a : args) argv.push_back(a.data());
      for (std::string& e : environment) envp.push_back(e.data());
      argv.push_back(nullptr);
      envp.push_back(nullptr);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    children.push_back(child);
  }
  close(gate[0]);
  close(gate[1]);  // opens the gate
  std::vector<Ending> endings;
  for (size_t i = 0; i < children.size(); ++i) {
    int status = 0;
    Ending ending;
    if (waitpid(children[i], &status, 0) == children[i]) {
      if (WIFEXITED(status)) ending.status = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
    }
    ending.log = readFile(logFolder / ("player" + std::to_string(i) + ".log"));
    endings.push_back(ending);
  }
  return endings;
}

// Fails unless the hive file parses, holds each key once and each value once in its key.
void expectWholeHive(fs::path const& file) {
  std::istringstream in(readFile(file));
  std::string line;
  ASSERT_TRUE(std::getline(in, line) && line == "halvorn-registry 1") << file;
  std::set<std::string> keys;
  std::set<std::string> valuesOfKey;
  std::string key;
  while (std::getline(in, line)) {
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (line.rfind("key \"", 0) == 0 && line.back() == '"') {
      key = lower;
      EXPECT_TRUE(keys.insert(key).second) << file << ": " << line << " twice";
      valuesOfKey.clear();
      continue;
    }
    // value "NAME" TYPE HEX
    size_t const nameEnd = line.find("\" ", 7);
    ASSERT_TRUE(line.rfind("value \"", 0) == 0 && !key.empty() && nameEnd != std::string::npos)
        << file << ": " << line;
    EXPECT_TRUE(valuesOfKey.insert(lower.substr(0, nameEnd)).second) << file << ": " << line << " twice in " << key;
    std::istringstream rest(line.substr(nameEnd + 2));
    unsigned long type = 0;
    std::string data;
    ASSERT_TRUE(rest >> type) << file << ": " << line;
    rest >> data;
    EXPECT_EQ(data.size() % 2, 0u) << file << ": " << line;
    EXPECT_EQ(data.find_first_not_of("0123456789abcdef"), std::string::npos) << file << ": " << line;
  }
  EXPECT_FALSE(keys.empty()) << file;
}

class HalvornSharedConfigTest : public testing::Test {
protected:
  void SetUp() override {
    build_ = fs::path(HALVORN_COMMAND).parent_path().parent_path();
    // Beside the build, so that another build can be made of hard links.
    root_ = build_ / "testcopies" / ("halvorn_shared_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A snapshot of the test world by this build (or by program) on config.
  Command snapshot(fs::path const& config, std::string const& shot, fs::path const& program = HALVORN_COMMAND) const {
    Command command;
    command.program = program;
    command.args = {"--snapshot", (root_ / shot).string(), std::string(HALVORN_TEST_WORLDS_DIR) + "/good/geometry.wrl"};
    command.settings = {"HALVORN_CONFIG=" + config.string(), "HALVORN_DISPLAY=headless"};
    // Another build finds its libraries beside itself, as installed.
    if (program != fs::path(HALVORN_COMMAND)) command.settings.push_back("HALVORN_LIBRARY_PATH=");
    return command;
  }

  Ending runAlone(Command const& command, char const* name) {
    std::vector<Ending> endings = runTogether({command}, root_ / "logs" / name);
    return endings.empty() ? Ending{} : endings.front();
  }

  fs::path other() const { return root_ / "other"; }

  // A configuration folder that another build of the player registered.
  fs::path registeredByAnotherBuild(char const* name) {
    fs::path const other = this->other();
    if (!fs::exists(other)) {
      copyBuild(build_, other);
      // Not the same file through a link: another build's own control library.
      fs::path const control = other / "lib" / "libhv10_axuzp.so";
      fs::remove(control);
      fs::copy_file(build_ / "lib" / "libhv10_axuzp.so", control);
    }
    fs::path const config = root_ / name;
    Ending const ending = runAlone(snapshot(config, "other.png", other / "bin" / "halvorn"), "other");
    EXPECT_EQ(ending.status, 0) << ending.log;
    std::string const classes = readFile(config / "registry" / "classes_root.hive");
    EXPECT_NE(classes.find(hiveHex((other / "lib").string())), std::string::npos) << "the other build registered";
    return config;
  }

  // Sixteen snapshots at once on shared; each must draw as one player alone on alone does,
  // and leave the hives as that player left them.
  void expectSixteenPlayersDraw(fs::path const& shared, fs::path const& alone) {
    Ending const single = runAlone(snapshot(alone, "alone.png"), "alone");
    ASSERT_EQ(single.status, 0) << single.log;
    std::string const picture = readFile(root_ / "alone.png");
    ASSERT_FALSE(picture.empty());

    std::vector<Command> players;
    for (int i = 0; i < 16; ++i) players.push_back(snapshot(shared, "shot" + std::to_string(i) + ".png"));
    std::vector<Ending> const endings = runTogether(players, root_ / "logs" / "together");
    ASSERT_EQ(endings.size(), 16u);
    for (size_t i = 0; i < endings.size(); ++i) {
      SCOPED_TRACE("player " + std::to_string(i));
      EXPECT_EQ(endings[i].status, 0) << endings[i].log;
      EXPECT_NE(endings[i].log.find("\nerrors: 0, warnings: 0\n"), std::string::npos) << endings[i].log;
      EXPECT_TRUE(readFile(root_ / ("shot" + std::to_string(i) + ".png")) == picture)
          << "not the picture one player draws";
    }
    for (char const* hive : kHives) {
      SCOPED_TRACE(hive);
      expectWholeHive(shared / "registry" / hive);
      EXPECT_TRUE(readFile(shared / "registry" / hive) == readFile(alone / "registry" / hive))
          << "not the hive one player alone leaves";
      EXPECT_EQ(readFile(shared / "registry" / hive).find(hiveHex(other().string())), std::string::npos)
          << "names the other build";
    }
    for (char const* hive : {"local_machine.hive", "classes_root.hive"})
      EXPECT_NE(readFile(shared / "registry" / hive).find(hiveHex(build_.string() + "/")), std::string::npos)
          << hive << " does not name this build";
  }

  fs::path build_;
  fs::path root_;
};

TEST_F(HalvornSharedConfigTest, SixteenPlayersStartedTogetherOnAnEmptyConfigurationAllDraw) {
  expectSixteenPlayersDraw(root_ / "shared", root_ / "alone");
}

TEST_F(HalvornSharedConfigTest, SixteenPlayersStartedTogetherWhereAnotherBuildRegisteredAllDraw) {
  fs::path const shared = registeredByAnotherBuild("shared");
  fs::copy(shared, root_ / "alone", fs::copy_options::recursive);
  expectSixteenPlayersDraw(shared, root_ / "alone");
}

// The player re-registers the back-ends (local machine hive) and the control (classes
// hive) over what another build wrote, and is killed in the middle of the n-th write of
// one hive, for n = 1, 2, ... until a run writes that hive fewer times.
TEST_F(HalvornSharedConfigTest, APlayerKilledWhileWritingAHiveLeavesThePreviousHiveWhole) {
  fs::path const registered = registeredByAnotherBuild("registered");
  fs::path const reference = root_ / "reference";
  fs::copy(registered, reference, fs::copy_options::recursive);
  ASSERT_EQ(runAlone(snapshot(reference, "reference.png"), "reference").status, 0);

  char const* asan = std::getenv("ASAN_OPTIONS");
  std::string const sanitizer = std::string("ASAN_OPTIONS=verify_asan_link_order=0") + (asan ? ":" : "") + (asan ? asan : "");
  for (char const* hive : {"local_machine.hive", "classes_root.hive"}) {
    int killed = 0;
    for (int n = 1; n < 50; ++n) {
      SCOPED_TRACE(std::string(hive) + ", killed in write " + std::to_string(n));
      fs::path const config = root_ / ("victim" + std::to_string(n) + hive);
      fs::copy(registered, config, fs::copy_options::recursive);
      std::string const before = readFile(config / "registry" / hive);
      Command cut = snapshot(config, "cut.png");
      cut.settings.push_back("LD_PRELOAD=" + std::string(HALVORN_HIVE_WRITE_KILL));
      cut.settings.push_back("HALVORN_TEST_KILL_HIVE=" + std::string(hive) + ":" + std::to_string(n));
      cut.settings.push_back(sanitizer);
      Ending const ending = runAlone(cut, "cut");
      if (ending.signal == 0) {
        EXPECT_EQ(ending.status, 0) << "a run that writes the hive fewer times draws\n" << ending.log;
        break;
      }
      ++killed;
      ASSERT_EQ(ending.signal, SIGKILL);
      EXPECT_TRUE(readFile(config / "registry" / hive) == before) << "not the hive from before the run";

      Ending const next = runAlone(snapshot(config, "next.png"), "next");
      EXPECT_EQ(next.status, 0) << next.log;
      for (char const* each : kHives) {
        expectWholeHive(config / "registry" / each);
        EXPECT_TRUE(readFile(config / "registry" / each) == readFile(reference / "registry" / each))
            << each << " is not the hive an uncut run leaves";
      }
    }
    EXPECT_GE(killed, 1) << hive << " was never written";
  }
}

// A write of the control's registration fails (the third): the player says it could not
// register, which key and why, and the registry holds nothing of the registration.
TEST_F(HalvornSharedConfigTest, AFailedRegistrationNamesTheKeyAndTheReason) {
  fs::path const config = root_ / "failed";
  fs::path const log = root_ / "failed.log";
  pid_t const child = fork();
  if (child == 0) {
    setenv("HALVORN_CONFIG", config.c_str(), 1);
    ZcRegistrar::failWriteAfter(2);
    std::string const shot = (root_ / "failed.png").string();
    std::string const world = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/geometry.wrl";
    PlayerRun const run = playInProcess({"--snapshot", shot.c_str(), world.c_str()}, {}, ZpHeadlessPlayer::Host::Control);
    std::ofstream(log) << run.log;
    _exit(run.status);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::string const text = readFile(log);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << text;
  EXPECT_NE(text.find("fatal: Halvorn Player failed to start: the player control could not be registered.\n"
                      "Registry write failed while registering: key 'HKEY_CLASSES_ROOT\\"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("': Access is denied\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("DLLs"), std::string::npos) << text;
  EXPECT_EQ(readFile(config / "registry" / "classes_root.hive").find(hiveHex("HalvornPlayer")), std::string::npos)
      << "part of the registration was kept";
}

// ---- classes of two builds -----------------------------------------------------------------

// The default value of key in the classes hive's text, as the hive stores it (hex digits);
// "" when the key or its value is missing.
std::string hiveDefault(std::string const& hive, std::string const& key) {
  std::istringstream in(hive);
  std::string line;
  bool inKey = false;
  std::string quoted = "key \"";
  for (char c : key) quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
  quoted += "\"";
  while (std::getline(in, line)) {
    if (line.rfind("key ", 0) == 0) inKey = line == quoted;
    else if (inKey && line.rfind("value \"\" 1 ", 0) == 0) return line.substr(11);
  }
  return "";
}

// The library files the dynamic loader was asked for, by name or path, in the records
// LD_DEBUG=files left under prefix (one file a process).
std::string loaderRecords(fs::path const& prefix) {
  std::string all;
  for (auto const& entry : fs::directory_iterator(prefix.parent_path()))
    if (entry.path().filename().string().rfind(prefix.filename().string() + ".", 0) == 0) all += readFile(entry.path());
  return all;
}

// Players of this build and of another, each build with its own copies of the control and
// the movie filters, started together on one configuration folder, round after round: each
// registers its copies over the other's, so the registry's entries change while the others
// start. Every player plays its movie with the libraries of its own build (the loader's
// record of each names no file of the other build), and the classes hive stays whole, each
// class named by one build's copy, both filters by the same.
TEST_F(HalvornSharedConfigTest, PlayersOfTwoBuildsStartedTogetherEachMakeTheirObjectsFromTheirOwnLibraries) {
  fs::path const other = this->other();
  copyBuild(build_, other);
  // Another build's own files, not this build's through a link.
  for (char const* library : {"libhv10_axuzp.so", "libhvm13_dshow.so"}) {
    fs::remove(other / "lib" / library);
    fs::copy_file(build_ / "lib" / library, other / "lib" / library);
  }
  fs::path const world = root_ / "movie.wrl";
  // Blue fills the view from 0.5 s to 1 s of the movie.
  std::ofstream(world) << "#VRML V2.0 utf8\n"
                          "Viewpoint { position 0 0 3 }\n"
                          "NavigationInfo { headlight FALSE }\n"
                          "Shape {\n"
                          "  appearance Appearance { texture MovieTexture { url \""
                       << HALVORN_TEST_WORLDS_DIR << "/good/colours.mpg\" loop TRUE startTime 1000000000 } }\n"
                          "  geometry IndexedFaceSet { coord Coordinate { point [ -3 -3 0, 3 -3 0, 3 3 0, -3 3 0 ] }\n"
                          "    coordIndex [ 0 1 2 3 ] }\n"
                          "}\n";
  fs::path const config = root_ / "two-builds";
  fs::path const records = root_ / "loads";
  fs::create_directories(records);
  constexpr int kRounds = 4;
  constexpr int kEach = 6;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Command> players;
    for (int i = 0; i < 2 * kEach; ++i) {
      bool const ours = i % 2 == 0;
      Command command;
      command.program = ours ? fs::path(HALVORN_COMMAND) : other / "bin" / "halvorn";
      std::string const name = "r" + std::to_string(round) + "p" + std::to_string(i);
      command.args = {"--size", "64x64", "--time", "0.75", "--snapshot", (root_ / (name + ".png")).string(),
                      world.string()};
      command.settings = {"HALVORN_CONFIG=" + config.string(), "HALVORN_DISPLAY=headless", "LD_DEBUG=files",
                          "LD_DEBUG_OUTPUT=" + (records / name).string()};
      if (!ours) command.settings.push_back("HALVORN_LIBRARY_PATH=");
      players.push_back(command);
    }
    std::vector<Ending> const endings = runTogether(players, root_ / "logs" / ("round" + std::to_string(round)));
    ASSERT_EQ(endings.size(), players.size());
    for (size_t i = 0; i < endings.size(); ++i) {
      bool const ours = i % 2 == 0;
      std::string const name = "r" + std::to_string(round) + "p" + std::to_string(i);
      SCOPED_TRACE("round " + std::to_string(round) + ", player " + std::to_string(i) + " of " +
                   (ours ? "this build" : "the other"));
      EXPECT_EQ(endings[i].status, 0) << endings[i].log;
      EXPECT_NE(endings[i].log.find("\nerrors: 0, warnings: 0\n"), std::string::npos) << endings[i].log;
      PngImage picture;
      std::string error;
      ASSERT_TRUE(PngImage::read((root_ / (name + ".png")).string(), picture, error)) << error;
      uint32_t const middle = picture.pixels[32 * picture.width + 32] & 0xFFFFFFu;
      EXPECT_TRUE((middle & 0xE0E0E0u) == 0x0000E0u) << std::hex << middle << " is not the movie's blue";
      // The other build lies below this one's folder: this one's own files are in lib/.
      std::string const foreign = "file=" + (ours ? (other / "lib").string() : (build_ / "lib").string()) + "/";
      std::string const loads = loaderRecords(records / name);
      EXPECT_NE(loads.find("libhvm13_dshow.so"), std::string::npos) << "no record of the filters' load";
      size_t const at = loads.find(foreign);
      EXPECT_EQ(at, std::string::npos) << loads.substr(at == std::string::npos ? 0 : at, 200);
    }
  }
  fs::path const classes = config / "registry" / "classes_root.hive";
  expectWholeHive(classes);
  std::string const hive = readFile(classes);
  // The library a filter's entry names, its folder spelled as the file system resolves it.
  auto server = [&hive](char const* clsid) {
    std::string const hex = hiveDefault(hive, std::string("CLSID\\") + clsid + "\\InprocServer32");
    std::string text;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    if (!text.empty() && text.back() == '\0') text.pop_back();
    std::error_code error;
    return text.empty() ? fs::path() : fs::weakly_canonical(text, error);
  };
  fs::path const audio = server("{5A4D0A01-0B13-4D41-8000-5A6D414D4175}");
  fs::path const video = server("{5A4D0A02-0B13-4D41-8000-5A6D414D5669}");
  EXPECT_TRUE(audio == fs::canonical(build_ / "lib" / "libhvm13_dshow.so") ||
              audio == fs::canonical(other / "lib" / "libhvm13_dshow.so"))
      << audio;
  EXPECT_EQ(audio, video) << "the filters are named by two builds";
  for (fs::directory_entry const& left : fs::directory_iterator(config / "registry"))
    EXPECT_EQ(left.path().filename().string().find(".corrupt"), std::string::npos) << left.path() << " set aside";
}

// ---- preferences --------------------------------------------------------------------------

// A pipe one process writes a byte into and another waits on.
class Signal {
public:
  Signal() { EXPECT_EQ(pipe(fds_), 0); }
  ~Signal() {
    close(fds_[0]);
    close(fds_[1]);
  }
  void give(char what = 1) { EXPECT_EQ(write(fds_[1], &what, 1), 1); }
  char wait() {
    char what = 0;
    while (read(fds_[0], &what, 1) < 0 && errno == EINTR) {
    }
    return what;
  }

private:
  int fds_[2] = {-1, -1};
};

// A player with its dashboard, in a process of its own: once its world is in, it says so
// on ready, waits for go, opens the preferences with a right click on the dashboard (the
// Mouse page), clicks the control and confirms; it answers on saved whether the sheet
// was confirmed, then draws its snapshot and exits.
pid_t startPlayerChangingAPreference(fs::path const& config, fs::path const& folder, int control, Signal& ready,
                                     Signal& go, Signal& saved) {
  pid_t const child = fork();
  if (child != 0) return child;
  setenv("HALVORN_CONFIG", config.c_str(), 1);
  ZpHeadlessPlayer::Hooks hooks;
  hooks.worldLoaded = [&](ZpScene& scene) {
    ready.give();
    go.wait();
    auto* const view = dynamic_cast<ZpWin32View*>(scene.getView());
    HWND const dashboard = view != nullptr ? static_cast<HWND>(view->getPanel()->getWindow()) : nullptr;
    bool confirmed = false;
    ZsTestDriver::onPropertySheet([&](HWND sheet) {
      confirmed = ZsTestDriver::clickControl(ZsTestDriver::sheetPageWindow(sheet), control) &&
                  ZsTestDriver::confirmSheet(sheet);
    });
    RECT area{};
    if (dashboard != nullptr && GetWindowRect(dashboard, &area)) {
      ZsTestDriver::click(2, (area.left + area.right) / 2, (area.top + area.bottom) / 2);
      ZsTestDriver::pumpUntilIdle();
    }
    ZsTestDriver::onPropertySheet(nullptr);
    saved.give(confirmed ? 1 : 0);
  };
  std::string const shot = (folder / ("prefs" + std::to_string(control) + ".png")).string();
  std::string const world = std::string(HALVORN_TEST_WORLDS_DIR) + "/good/geometry.wrl";
  PlayerRun const run = playInProcess({"--snapshot", shot.c_str(), "--param", "VisibleUI=true", world.c_str()},
                                      hooks, ZpHeadlessPlayer::Host::Control);
  std::ofstream(folder / ("prefs" + std::to_string(control) + ".log")) << run.log;
  _exit(run.status);
}

// Both players read the preferences before either stores: the first changes the drag
// feedback, the second then the middle button. What the second did not change stays as
// the first stored it.
TEST_F(HalvornSharedConfigTest, TwoPlayersStoringDifferentPreferencesKeepBoth) {
  fs::path const config = root_ / "prefs";
  constexpr int kNoDragFeedback = 1032;
  constexpr int kMiddleButtonSeeks = 1012;
  Signal readyA, goA, savedA, readyB, goB, savedB;
  pid_t const a = startPlayerChangingAPreference(config, root_, kNoDragFeedback, readyA, goA, savedA);
  pid_t const b = startPlayerChangingAPreference(config, root_, kMiddleButtonSeeks, readyB, goB, savedB);
  readyA.wait();
  readyB.wait();
  goA.give();
  EXPECT_EQ(savedA.wait(), 1) << "the first player's sheet was not confirmed";
  goB.give();
  EXPECT_EQ(savedB.wait(), 1) << "the second player's sheet was not confirmed";
  for (pid_t child : {a, b}) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << readFile(root_ / ("prefs" + std::to_string(child == a ? kNoDragFeedback : kMiddleButtonSeeks) + ".log"));
  }
  std::string const section = readFile(config / kSection);
  EXPECT_NE(section.find("\ndragFeedback=0\n"), std::string::npos) << section;
  EXPECT_NE(section.find("\nmButton=0\n"), std::string::npos) << section;
}

// Players store their own keys (the dashboard's, the console's) whenever the user changes
// them; eight doing so at the same moment keep every key of every one.
TEST_F(HalvornSharedConfigTest, PlayersStoringTheirOwnKeysAtOnceKeepEachOthers) {
  fs::path const config = root_ / "store";
  std::string const own = std::getenv("HALVORN_CONFIG") != nullptr ? std::getenv("HALVORN_CONFIG") : "";
  setenv("HALVORN_CONFIG", config.c_str(), 1);
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < 8; ++p) {
    pid_t const child = fork();
    if (child == 0) {
      close(gate[1]);
      char byte;
      while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ZpPreferences* const section = ZpPreferences::create(kSection);
      bool ok = section != nullptr;
      for (int i = 0; ok && i < 20; ++i)
        ok = section->setInt(("player" + std::to_string(p) + "-" + std::to_string(i)).c_str(), i);
      _exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::unique_ptr<ZpPreferences> section(ZpPreferences::create(kSection));
  setenv("HALVORN_CONFIG", own.c_str(), 1);
  ASSERT_NE(section, nullptr);
  int missing = 0;
  for (int p = 0; p < 8; ++p) {
    for (int i = 0; i < 20; ++i) {
      int32_t value = -1;
      missing += !section->getInt(("player" + std::to_string(p) + "-" + std::to_string(i)).c_str(), value, -1) ||
                 value != i;
    }
  }
  EXPECT_EQ(missing, 0) << "keys lost of 160";
}

}  // namespace
