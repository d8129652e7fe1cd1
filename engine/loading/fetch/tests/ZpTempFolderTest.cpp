#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "ZpHeadApp.h"
#include "ZpTempFolder.h"
#include "support/FetchTestSupport.h"

using namespace fetchtest;

namespace {

// Points the temp folder at a private one while it lives.
class TempBase {
public:
  TempBase() {
    char const* old = std::getenv("TMPDIR");
    if (old) saved_ = old, hadOld_ = true;
    setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  ~TempBase() {
    if (hadOld_)
      setenv("TMPDIR", saved_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  std::string path(std::string const& name) const { return dir_.path() + "/" + name; }

  // A folder laid out as a run leaves it: an owner file and downloads.
  std::string leftBehind(std::string const& name, bool ownerFile = true) const {
    std::string const folder = path(name);
    ::mkdir(folder.c_str(), 0700);
    if (ownerFile) dir_.write(name + "/.owner", "");
    dir_.write(name + "/zp1", "#VRML V2.0 utf8\n");
    dir_.write(name + "/zp2", "data");
    return folder;
  }

private:
  TempDir dir_;
  std::string saved_;
  bool hadOld_ = false;
};

// The id of a process that has ended (and been reaped).
pid_t endedProcess() {
  pid_t const pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

std::string folderOf(std::string const& file) { return file.substr(0, file.rfind('/')); }

// A run's temp folder is named after its process and stays locked while the run lives; a
// later run removes it once that process is gone, and touches nothing else.
TEST(TempFolderTest, StartUpRemovesTheFoldersOfRunsThatEndedWithoutSweeping) {
  LogCapture log;
  TempBase base;

  // A run that is still going, in another process.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t const running = ::fork();
  ASSERT_GE(running, 0);
  if (running == 0) {
    ::close(report[0]);
    ZpTempFolder folder;
    std::string file;
    if (folder.create(file) >= 0) (void)!::write(report[1], file.data(), file.size());
    ::close(report[1]);
    for (;;) ::pause();
  }
  ::close(report[1]);
  char buffer[4096];
  ssize_t const n = ::read(report[0], buffer, sizeof buffer);
  ::close(report[0]);
  ASSERT_GT(n, 0);
  std::string const otherRun = folderOf(std::string(buffer, size_t(n)));
  EXPECT_EQ(otherRun.rfind(base.path("halvorn-" + std::to_string(running) + "-"), 0), 0u) << otherRun;

  // This run.
  ZpTempFolder mine;
  std::string file;
  ASSERT_GE(mine.create(file), 0);
  std::string const thisRun = folderOf(file);

  std::string const gone = std::to_string(endedProcess());
  std::string const crashed = base.leftBehind("halvorn-" + gone + "-a1B2c3");
  std::string const kept[] = {
      // Without the owner file nothing shows the folder is free.
      base.leftBehind("halvorn-" + gone + "-noLock", false),
      // Names that are not a run's folder.
      base.leftBehind("halvorn-" + gone + "-toolong1"),
      base.leftBehind("halvorn-x" + gone + "-abcdef"),
      base.leftBehind("halvorn-abcdef"),
      base.leftBehind("other-" + gone + "-abcdef"),
  };
  // A lock held by a process this one cannot see (another pid namespace) keeps a folder
  // whose named process looks gone.
  std::string const held = base.leftBehind("halvorn-" + gone + "-heldXX");
  int const lock = ::open((held + "/.owner").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  // A link is never followed, though its target looks like an ended run's folder.
  std::string const target = base.leftBehind("target");
  ASSERT_EQ(::symlink(target.c_str(), base.path("halvorn-" + gone + "-linkXX").c_str()), 0);

  EXPECT_EQ(ZpTempFolder::removeStale(), 1);
  EXPECT_FALSE(fileExists(crashed));
  EXPECT_TRUE(log.contains(ZpLevel::Trace, "Removed the temp folder of an ended run: " + crashed));
  for (std::string const& folder : kept) EXPECT_TRUE(fileExists(folder + "/zp1")) << folder;
  EXPECT_TRUE(fileExists(held + "/zp1"));
  EXPECT_TRUE(fileExists(target + "/zp1"));
  EXPECT_TRUE(fileExists(otherRun + "/zp1"));
  EXPECT_TRUE(fileExists(file));

  // Once the other run is killed, its folder goes with the next start-up; this run's stays.
  ::close(lock);
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  EXPECT_EQ(ZpTempFolder::removeStale(), 2);
  EXPECT_FALSE(fileExists(otherRun));
  EXPECT_FALSE(fileExists(held));
  EXPECT_TRUE(fileExists(file));

  // A run that ends sweeps its own folder, owner file and all.
  mine.sweep();
  EXPECT_FALSE(fileExists(thisRun));
}

TEST(TempFolderTest, TheApplicationClearsThemAsItStarts) {
  TempBase base;
  std::string const crashed = base.leftBehind("halvorn-" + std::to_string(endedProcess()) + "-Zz9Yy8");
  ZpHeadApp* app = ZpHeadApp::startApplication(nullptr);
  ASSERT_NE(app, nullptr);
  EXPECT_FALSE(fileExists(crashed));
  app->terminateApplication();
}

}  // namespace
