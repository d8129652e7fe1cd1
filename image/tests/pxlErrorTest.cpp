/*
 * Checks how reports are formatted, delivered and filtered. The first tests install a handler in
 * this process and inspect what reaches it. The choice of the default handler is tested from
 * outside: runChild starts a child with a prepared environment, ErrorHandlerChild.Run plays the
 * case named in HVPL_HANDLER_CASE, and the child's standard error comes back through a pipe. That
 * text is compared as a whole, so the order in which announce and reportAll write is part of what
 * is expected.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pxlError.h"
#include "pxlSetLocalErrorHandler.h"


namespace {

// ---- In-process behaviour -------------------------------------------------------

struct Captured {
  // The four vectors grow together, so one index gives the severity, message and pointers of the
  // same report.
  std::vector<int> severities;
  std::vector<std::string> messages;
  std::vector<void*> clientData;
  std::vector<char*> reserved;
};

// Finds its Captured through clientData. The message is copied into a string so that the test can
// read it after the handler has returned.
void capture(void* clientData, int severity, const char* message, char* reserved) {
  Captured* c = static_cast<Captured*>(clientData);
  c->severities.push_back(severity);
  c->messages.push_back(message);
  c->clientData.push_back(clientData);
  c->reserved.push_back(reserved);
}

TEST(pxlError, FormatsAndPassesClientData) {
  Captured got;
  // Declared after got and so destroyed before it, which means the handler is taken down while the
  // object it writes to still exists.
  pxlSetLocalErrorHandler local(capture, &got);
  pxlError(pxlSevWarning, "page %d of %s: %g", 3, "a.gif", 1.5);
  ASSERT_EQ(got.messages.size(), 1u);
  EXPECT_EQ(got.messages[0], "page 3 of a.gif: 1.5");
  EXPECT_EQ(got.severities[0], pxlSevWarning);
  EXPECT_EQ(got.clientData[0], &got);
  EXPECT_EQ(got.reserved[0], nullptr);
}

TEST(pxlError, CutsLongMessagesAt255Characters) {
  Captured got;
  pxlSetLocalErrorHandler local(capture, &got);
  const std::string longText(1000, 'q');
  pxlError(pxlSevError, "%s", longText.c_str());
  ASSERT_EQ(got.messages.size(), 1u);
  // The text is cut and not split: 1000 characters go in, and one message with the first 255 comes
  // out.
  EXPECT_EQ(got.messages[0], std::string(255, 'q'));
}

TEST(pxlSetLocalErrorHandler, RestoresThePreviousHandlerAndData) {
  Captured outer, inner;
  pxlSetErrorHandler(capture, &outer);
  {
    pxlSetLocalErrorHandler local(capture, &inner);
    pxlError(pxlSevError, "inner");
  }
  // The local handler has gone with its block, so this report has to reach outer again, with the
  // function and its data both restored.
  pxlError(pxlSevError, "outer");
  pxlErrorHandler h = nullptr;
  void* data = nullptr;
  pxlGetErrorHandler(&h, &data);
  EXPECT_EQ(h, &capture);
  EXPECT_EQ(data, &outer);
  // Put back by hand, because pxlSetErrorHandler has no scope and outer dies with this test. It
  // stands before the ASSERT lines, which leave the test on failure and would skip it.
  pxlSetErrorHandler(pxlRobustErrorHandler, nullptr);
  ASSERT_EQ(inner.messages.size(), 1u);
  EXPECT_EQ(inner.messages[0], "inner");
  ASSERT_EQ(outer.messages.size(), 1u);
  EXPECT_EQ(outer.messages[0], "outer");
}

// Counts with an atomic, since both threads may be in the handler at once; the vectors of Captured
// would need a lock.
void countReport(void* clientData, int, const char*, char*) { ++*static_cast<std::atomic<int>*>(clientData); }

// The engine reports from its transaction thread and its download thread at once.
TEST(pxlError, ReportsFromTwoThreads) {
  std::atomic<int> count{0};
  pxlSetLocalErrorHandler local(countReport, &count);
  auto report = [] {
    for (int i = 0; i < 500; ++i) {
      pxlError(pxlSevWarning, "report %d", i);
      // Reading the handler while the other thread reports is part of the load. The values read
      // are not used.
      pxlErrorHandler h;
      void* data;
      pxlGetErrorHandler(&h, &data);
    }
  };
  std::thread a(report), b(report);
  a.join();
  b.join();
  // Two threads with 500 reports each; a lost report would make the count smaller.
  EXPECT_EQ(count.load(), 1000);
}

TEST(pxlSeverityName, NamesAndUnknown) {
  EXPECT_STREQ(pxlSeverityName(0), "Error");
  EXPECT_STREQ(pxlSeverityName(1), "Fatal error");
  EXPECT_STREQ(pxlSeverityName(2), "Warning");
  EXPECT_STREQ(pxlSeverityName(3), "Info");
  // The names cover 0 to 3, so 4 is the first number to get the fallback text.
  EXPECT_STREQ(pxlSeverityName(4), "(unrecognized severity)");
}

// ---- Handler choice from the environment, one fresh process per case ------------
//
// The handler and the information switch are process-wide and decided once, so each
// case re-runs this test binary with only ErrorHandlerChild.Run selected and its own
// environment, and compares what the child wrote to standard error.

const char* handlerName(pxlErrorHandler h) {
  // Handlers are recognised by function address, and a null pointer comes out as "other".
  if (h == pxlNaiveErrorHandler) return "naive";
  if (h == pxlRobustErrorHandler) return "robust";
  if (h == pxlSilentErrorHandler) return "silent";
  return "other";
}

// Sends one report of each named severity and one of an unknown severity. kLoud and kLoudWithInfo
// list the lines in this order, so a change here has to be made there too.
void reportAll() {
  pxlError(pxlSevError, "an error");
  pxlError(pxlSevWarning, "a warning");
  pxlError(pxlSevInfo, "some info");
  pxlError(pxlSevFatal, "a fatal");
  // This line appears after the fatal one in the expected text, which shows that a fatal report
  // does not end the process.
  pxlError(7, "odd");
}

// Writes to standard error, the stream the parent reads, so that the handler's name stands in
// order among the reports.
void announce(const char* what) {
  pxlErrorHandler h = nullptr;
  pxlGetErrorHandler(&h, nullptr);
  std::fprintf(stderr, "%s=%s\n", what, handlerName(h));
  std::fflush(stderr);
}

TEST(ErrorHandlerChild, Run) {
  // In an ordinary run of the whole binary the variable is unset and the test skips itself.
  const char* which = std::getenv("HVPL_HANDLER_CASE");
  if (!which) GTEST_SKIP() << "runs only as a subprocess of the handler-choice tests";
  const std::string name = which;
  if (name == "initial") {
    announce("initial");
    reportAll();
  } else if (name == "reset") {
    announce("initial");
    pxlSetErrorHandler(nullptr, nullptr);
    // The handler was just set to null, so asking for it now yields the one picked from the
    // environment.
    announce("chosen");
    reportAll();
  } else if (name == "late_debug") {
    // This report is dropped, and with it the information switch is settled. Setting the variable
    // afterwards leaves the second one dropped too, while the warning proves that reports still
    // get out.
    pxlError(pxlSevInfo, "first info");
    setenv("PL_DEBUG", "1", 1);
    pxlError(pxlSevInfo, "second info");
    pxlError(pxlSevWarning, "done");
  } else {
    // A failed test gives the child a nonzero exit code, which the parent checks.
    FAIL() << "unknown case " << name;
  }
}

struct ChildResult {
  // Stays -1 if the child could not be started, and is also -1 if a signal ended it.
  int exitCode = -1;
  std::string stderrText;
};

ChildResult runChild(const std::string& which, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // rfind with position 0 tests for a prefix. "PL_DEBUG=" includes the equals sign, so a longer
    // name such as PL_DEBUGGER would be kept.
    const std::string entry = *e;
    // Drop whatever could change the child's handler choice or its test selection.
    if (entry.rfind("PXL_", 0) == 0 || entry.rfind("PL_DEBUG=", 0) == 0 || entry.rfind("GTEST_", 0) == 0 ||
        entry.rfind("HVPL_HANDLER_CASE=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  env.push_back("HVPL_HANDLER_CASE=" + which);
  // Added after the filter, so the case's own PXL_ variables are not dropped.
  for (const std::string& e : extraEnv) env.push_back(e);
  std::vector<char*> envp;
  // The pointers lead into the strings of env, so they are taken after the last push_back, which
  // could move the strings.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // On Linux this path leads to the running binary, wherever it was started from.
  std::string exe = "/proc/self/exe";
  std::string filter = "--gtest_filter=ErrorHandlerChild.Run";
  char* argv[] = {exe.data(), filter.data(), nullptr};

  ChildResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The write end becomes the child's standard error first; after that both original descriptors
  // can be closed.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  // The test framework prints its progress on standard output, which would be noise here.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds the write end open, the read loop below would not see the end of the
  // data.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return result;
  }
  char buf[4096];
  ssize_t n;
  // Reads to the end before waiting, since a child facing a full pipe would block and not exit. An
  // interrupted read is tried again.
  while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) result.stderrText.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Holds no line for "some info", because information is hidden unless a debug variable is set.
const std::string kLoud =
    "PXL Error: an error\nPXL Warning: a warning\nPXL Fatal error: a fatal\nPXL (unrecognized severity): odd\n";
const std::string kLoudWithInfo =
    "PXL Error: an error\nPXL Warning: a warning\nPXL Info: some info\nPXL Fatal error: a fatal\n"
    "PXL (unrecognized severity): odd\n";

TEST(pxlErrorHandlerChoice, FromTheEnvironment) {
  struct Case {
    const char* label;
    const char* which;
    std::vector<std::string> env;
    // The child's complete standard error, so an extra line fails the case just as a missing one
    // does.
    std::string expected;
  } cases[] = {
      {"nothing set: robust from the start, no information", "initial", {}, "initial=robust\n" + kLoud},
      // The environment is consulted only once no handler is set.
      {"PXL_SILENT at start-up changes nothing", "initial", {"PXL_SILENT=1"}, "initial=robust\n" + kLoud},
      {"reset with nothing set: naive", "reset", {}, "initial=robust\nchosen=naive\n" + kLoud},
      {"reset with PXL_ROBUST: robust", "reset", {"PXL_ROBUST=1"}, "initial=robust\nchosen=robust\n" + kLoud},
      {"reset with PXL_SILENT and PXL_ROBUST: silent, fatal errors only",
       "reset",
       {"PXL_SILENT=1", "PXL_ROBUST=1"},
       "initial=robust\nchosen=silent\nPXL Fatal error: a fatal\n"},
      {"PXL_DEBUG shows information", "initial", {"PXL_DEBUG=1"}, "initial=robust\n" + kLoudWithInfo},
      {"PL_DEBUG set to nothing still counts", "initial", {"PL_DEBUG="}, "initial=robust\n" + kLoudWithInfo},
      {"PXL_DEBUG with the naive handler", "reset", {"PXL_DEBUG=yes"}, "initial=robust\nchosen=naive\n" + kLoudWithInfo},
      {"silent drops information even with PXL_DEBUG",
       "reset",
       {"PXL_DEBUG=1", "PXL_SILENT=1"},
       "initial=robust\nchosen=silent\nPXL Fatal error: a fatal\n"},
      {"PL_DEBUG set after the first information report has no effect", "late_debug", {}, "PXL Warning: done\n"},
  };
  for (const Case& c : cases) {
    const ChildResult r = runChild(c.which, c.env);
    EXPECT_EQ(r.exitCode, 0) << c.label << "\n" << r.stderrText;
    EXPECT_EQ(r.stderrText, c.expected) << c.label;
  }
}

}  // namespace
