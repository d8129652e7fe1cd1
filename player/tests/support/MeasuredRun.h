#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// One run of the player command as a user starts it, measured from outside: its exit status,
// its whole log (stderr), the most memory it held (the child's peak resident size, from
// wait4), its wall time and the processor time of all its threads. A run past `limit` is killed and marked so. Tests that include
// this define HALVORN_COMMAND as the command's path.
struct MeasuredRun {
  int status = -1;
  bool killed = false;
  std::string log;
  long peakKB = 0;
  double seconds = 0.0;
  double cpuSeconds = 0.0;
};

// args after the command; environment: NAME=VALUE settings added to the test's own; the log
// goes through the file logPath.
inline MeasuredRun runMeasured(std::vector<std::string> const& args, std::vector<std::string> const& environment,
                               std::string const& logPath, std::chrono::seconds limit) {
  MeasuredRun result;
  // Made before the fork: the child of a process with other threads only opens and execs.
  std::vector<char*> argv{const_cast<char*>(HALVORN_COMMAND)};
  for (std::string const& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** at = environ; *at != nullptr; ++at) {
    std::string const entry(*at);
    bool replaced = false;
    for (std::string const& setting : environment)
      replaced = replaced || entry.compare(0, setting.find('=') + 1, setting, 0, setting.find('=') + 1) == 0;
    if (!replaced) envp.push_back(*at);
  }
  for (std::string const& setting : environment) envp.push_back(const_cast<char*>(setting.c_str()));
  envp.push_back(nullptr);
  auto const start = std::chrono::steady_clock::now();
  pid_t const child = ::fork();
  if (child == 0) {
    int const log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int const none = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (log < 0 || none < 0) ::_exit(127);
    ::dup2(none, 0);
    ::dup2(none, 1);
    ::dup2(log, 2);
    ::execve(HALVORN_COMMAND, argv.data(), envp.data());
    ::_exit(127);
  }
  if (child < 0) return result;
  int status = 0;
  rusage usage{};
  for (;;) {
    pid_t const done = ::wait4(child, &status, WNOHANG, &usage);
    if (done == child) break;
    if (done < 0) return result;
    if (std::chrono::steady_clock::now() - start > limit && !result.killed) {
      ::kill(child, SIGKILL);
      result.killed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peakKB = usage.ru_maxrss;
  result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  std::ifstream in(logPath, std::ios::binary);
  result.log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return result;
}
