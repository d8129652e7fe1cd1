#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The player command as a user runs it: its exit status and its log (stderr). Tests that
// include this define HALVORN_COMMAND as the command's path.
struct HalvornRun {
  int status = -1;
  std::string log;
};

inline std::string shellQuoted(std::string const& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A shell command line whose standard output is its log.
inline HalvornRun runShellLine(std::string const& line) {
  HalvornRun result;
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.log.append(buffer, n);
  int const status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Seconds after which a run that stalls is stopped (exit status 124) instead of after the
// player's own wait for the world: a minute, stretched as a sanitizer slows the player.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kHalvornRunLimit = 300;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kHalvornRunLimit = 180;
#else
inline constexpr int kHalvornRunLimit = 60;
#endif

// The command line of one run; environment: NAME=VALUE settings for this run only.
inline std::string halvornCommandLine(std::vector<std::string> const& args,
                                      std::vector<std::string> const& environment = {}) {
  std::string command = "timeout " + std::to_string(kHalvornRunLimit);
  if (!environment.empty()) {
    command += " env";
    for (std::string const& setting : environment) command += " " + shellQuoted(setting);
  }
  command += " " + shellQuoted(HALVORN_COMMAND);
  for (std::string const& arg : args) command += " " + shellQuoted(arg);
  return command;
}

inline HalvornRun runHalvorn(std::vector<std::string> const& args,
                             std::vector<std::string> const& environment = {}) {
  return runShellLine(halvornCommandLine(args, environment) + " 2>&1 >/dev/null");
}

// Runs of the command started all at once, as on a loaded machine, each with its own
// arguments; their logs and statuses go through files in folder. Answers them in order.
// A run's own settings, when given, come after environment's.
inline std::vector<HalvornRun> runHalvornTogether(std::vector<std::vector<std::string>> const& runs,
                                                  std::string const& folder,
                                                  std::vector<std::string> const& environment = {},
                                                  std::vector<std::vector<std::string>> const& ownEnvironments = {}) {
  std::string script;
  for (size_t i = 0; i < runs.size(); ++i) {
    std::string const stem = folder + "/together" + std::to_string(i);
    std::vector<std::string> settings = environment;
    if (i < ownEnvironments.size()) settings.insert(settings.end(), ownEnvironments[i].begin(), ownEnvironments[i].end());
    script += "(" + halvornCommandLine(runs[i], settings) + " 2>" + shellQuoted(stem + ".log") +
              " >/dev/null; echo $? >" + shellQuoted(stem + ".status") + ") &\n";
  }
  runShellLine(script + "wait\n");
  std::vector<HalvornRun> results(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    std::string const stem = folder + "/together" + std::to_string(i);
    std::ifstream log(stem + ".log");
    results[i].log.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    std::ifstream status(stem + ".status");
    if (!(status >> results[i].status)) results[i].status = -1;
  }
  return results;
}

// How many times part stands in text (a log's lines, say).
inline size_t occurrences(std::string const& text, std::string const& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}
