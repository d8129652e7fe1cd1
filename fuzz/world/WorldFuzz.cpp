#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ZpHeadApp.h"
#include "ZpHeadlessContainer.h"
#include "ZpHeadlessPlayer.h"
#include "ZpImage.h"
#include "ZpPlayerLog.h"
#include "ZpPlayerOptions.h"
#include "ZptThread.h"

// Loads the input as a world the way the player command does: parse, build, EXTERNPROTO,
// Inline, texture and script downloads from a fixed in-memory table, one second of world
// time on the manual clock in the scene's 1/12 s steps, then the scene's shutdown. The
// application (type tables, built-in prototypes, renderer registry, plug-ins) is started
// once and kept for every input: starting it was most of a run. Beside what the sanitizers
// report, an input fails when it leaves threads behind.
namespace {

char const kBase[] = "http://fuzz.invalid/";

std::string readFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  return data.str();
}

int threadCount() {
  int count = 0;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (dirent* entry = ::readdir(tasks))
      if (entry->d_name[0] != '.') ++count;
    ::closedir(tasks);
  }
  return count;
}

// The files every world may reach, relative to its URL. Served in small chunks a loop turn
// apart, so that they arrive interleaved with the world's other work.
void addFiles(ZpHostDownloads& downloads) {
  static std::string const worlds = HALVORN_TEST_WORLDS_DIR "/good/";
  static std::string const files = HALVORN_FUZZ_WORLD_FILES "/";
  struct File {
    char const* name;
    std::string const bytes;
    char const* mimeType;
  };
  static File const table[] = {
      {"protolib.wrl", readFile(worlds + "protolib.wrl"), "model/vrml"},
      {"inlined.wrl", readFile(worlds + "inlined.wrl"), "model/vrml"},
      {"checker.png", readFile(worlds + "checker.png"), "image/png"},
      {"flicker.gif", readFile(worlds + "flicker.gif"), "image/gif"},
      {"sky_front.png", readFile(worlds + "sky_front.png"), "image/png"},
      {"sky_top.png", readFile(worlds + "sky_top.png"), "image/png"},
      {"textures/wood.jpg", readFile(worlds + "textures/wood.jpg"), "image/jpeg"},
      {"textures/bricks.png", readFile(worlds + "textures/bricks.png"), "image/png"},
      {"textures/holes.gif", readFile(worlds + "textures/holes.gif"), "image/gif"},
      {"textures/glass.png", readFile(worlds + "textures/glass.png"), "image/png"},
      {"script.js", readFile(files + "script.js"), "application/x-javascript"},
  };
  for (File const& file : table) {
    ZpHostDocument document;
    document.bytes = file.bytes;
    document.mimeType = file.mimeType;
    document.chunkSize = 97;
    document.delayTurns = 1;
    downloads.addDocument(std::string(kBase) + file.name, std::move(document));
  }
  ZpHostDocument missing;
  missing.fails = true;
  downloads.addDocument(std::string(kBase) + "missing.wrl", std::move(missing));
  downloads.setServesLocalFiles(false);
}

}  // namespace

// fontconfig keeps a block of its configuration to the end of the process, which no caller
// can free; every run would otherwise end on that leak.
extern "C" char const* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Leaks are looked for after each input. The sanitizer runtime's own check at exit, with the
// kept threads parked, now and then crashes in its scan ("Tracer caught signal 11"), which
// libFuzzer reports as a crash on the empty input.
extern "C" char const* __lsan_default_options() { return "leak_check_at_exit=0"; }

// libFuzzer reads the coverage counters of every instrumented library after each input;
// a plug-in the player unloads at shutdown (the gzip stream decoder, the image formats)
// would leave them unmapped. Plug-ins stay loaded for the whole run.
extern "C" int dlclose(void*) { return 0; }

// A plug-in's format registers itself only while the plug-in is first mapped, so the format
// database must outlive each world too: the player drops it with its last scene, and the
// next world's textures would find no format to read them.
void ZpImage::shutdown() {}

// The one application of the process; null when it did not start. Each world's scene
// starts its transaction and timer threads again: kept system threads run them, as making
// and joining two threads was a third of a run.
ZpHeadApp* application() {
  static ZpHeadApp* const app = (ZptThread::setReuse(true), ZpHeadApp::startApplication(nullptr));
  return app;
}

// Threads that neither run for the scene nor wait parked for the next one.
int liveThreads() { return threadCount() - ZptThread::parkedCount(); }

// Each world's downloads are kept in temporary files and every scene reads the player's
// preferences: in memory, and in a configuration of the process's own rather than the
// user's, whose settings would change what a world does. Unless the caller chose them.
void useOwnFolders() {
  std::error_code error;
  bool const shared = std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0;
  if (std::getenv("TMPDIR") == nullptr && shared) ::setenv("TMPDIR", "/dev/shm", 0);
  // A script that loops would spend the default five seconds on each of its calls.
  ::setenv("HALVORN_SCRIPT_TIMEOUT", "0.05", 0);
  // MIDI synthesis keeps a pool of OpenMP threads for the whole process, which the count of
  // threads left after a world would take for leaked ones.
  ::setenv("HALVORN_MIDI", "null", 0);
  std::string folder = std::filesystem::temp_directory_path(error).string() + "/world_fuzz-XXXXXX";
  if (error || ::mkdtemp(folder.data()) == nullptr) return;
  static std::string const own = folder;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(own, ignored);
  });
  // The application is kept to the end, and with it its folder of downloads: that goes in
  // the process's own folder too.
  ::setenv("TMPDIR", own.c_str(), 1);
  if (std::getenv("HALVORN_CONFIG") != nullptr) return;
  static std::string const config = own + "/config";
  if (::mkdir(config.c_str(), 0700) == 0) ::setenv("HALVORN_CONFIG", config.c_str(), 1);
}

// Started before the first input: on a loaded machine the start alone can outlast the
// time an input is given.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  useOwnFolders();
  application();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  static int const threadsBefore = (application(), liveThreads());
  static std::FILE* const sink = std::getenv("HALVORN_FUZZ_LOG") ? stderr : std::fopen("/dev/null", "w");
  std::string const world(reinterpret_cast<char const*>(data), size);
  std::string const url = std::string(kBase) + "world.wrl";
  char const* const argv[] = {"halvorn", "--time", "1", url.c_str()};
  ZpPlayerOptions const options = ZpPlayerOptions::parse(4, argv);

  ZpHeadlessPlayer::Hooks hooks;
  hooks.startApplication = [](ZpHeadContainer*) { return application(); };
  hooks.endApplication = [](ZpHeadApp*) {};
  hooks.prepare = [&](ZpHeadlessContainer& container) {
    addFiles(container.getDownloads());
    ZpHostDocument document;
    document.bytes = world;
    document.mimeType = "model/vrml";
    container.getDownloads().addDocument(url, std::move(document));
  };
  ZpPlayerLog log(sink);
  ZpHeadlessPlayer(log, std::move(hooks)).run(options);

  // Threads are joined at shutdown and a kept one parks a moment later: the wait ends as it
  // parks. A detached one is allowed two seconds to go.
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    int const threads = threadCount();
    if (threads - ZptThread::parkedCount() <= threadsBefore) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "world_fuzz: %d threads before the world, %d after its shutdown\n", threadsBefore,
                   liveThreads());
      std::abort();
    }
    ZptThread::waitParked(threads - threadsBefore, 10);
  }
  return 0;
}
