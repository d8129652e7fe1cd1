#pragma once

#include <sys/wait.h>

#include <cstdio>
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

// environment: NAME=VALUE settings for this run only. A run that stalls is stopped after 60 s
// (exit status 124) instead of after the player's own wait for the world.
inline HalvornRun runHalvorn(std::vector<std::string> const& args,
                             std::vector<std::string> const& environment = {}) {
  std::string command = "timeout 60";
  if (!environment.empty()) {
    command += " env";
    for (std::string const& setting : environment) command += " " + shellQuoted(setting);
  }
  command += " " + shellQuoted(HALVORN_COMMAND);
  for (std::string const& arg : args) command += " " + shellQuoted(arg);
  return runShellLine(command + " 2>&1 >/dev/null");
}
