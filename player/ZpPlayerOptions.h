#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The command line of the player command:
//   halvorn [--time SECONDS] [--size WxH] [--snapshot FILE.png] [--param NAME=VALUE]... WORLD
// Parsing never exits or prints; the caller decides what to do with a usage error.
class ZpPlayerOptions {
public:
  enum class Outcome { Run, Help, Version, UsageError };

  static char const* usage();
  // What --help prints: the usage line, every option with its default, the exit status
  // and the environment the player reads.
  static char const* help();
  // What --version prints: the player's name and version.
  static std::string version();

  // argv[0] is the program name and is skipped.
  static ZpPlayerOptions parse(int argc, char const* const* argv);

  Outcome getOutcome() const { return outcome_; }
  // Why a usage error was given.
  std::string const& getError() const { return error_; }

  // World time to run once the world is built, in seconds (0 by default).
  double getTime() const { return time_; }
  // Whether --time was given (a window run then ends after that much world time).
  bool hasTime() const { return hasTime_; }
  // The window's client size, 640x480 by default.
  int32_t getWidth() const { return width_; }
  int32_t getHeight() const { return height_; }
  // The PNG file a snapshot goes to; empty for no snapshot.
  std::string const& getSnapshot() const { return snapshot_; }
  // Control parameters in command-line order; a later one overrides an earlier alias.
  std::vector<std::pair<std::string, std::string>> const& getParams() const { return params_; }
  // A path or a URL.
  std::string const& getWorld() const { return world_; }

  // What the parameters set, as the control would read them: the dashboard flag
  // (VisibleUI and its aliases) and the page's background colour (0x00RRGGBB), each
  // only when a parameter gave it.
  bool hasVisibleUI() const { return visibleUI_ >= 0; }
  bool getVisibleUI() const { return visibleUI_ > 0; }
  bool hasBackgroundColor() const { return backgroundColor_ >= 0; }
  int32_t getBackgroundColor() const { return backgroundColor_; }

private:
  bool fail(std::string message);
  bool parseTime(std::string const& text);
  bool parseParam(std::string const& text);
  bool parseSize(std::string const& text);

  Outcome outcome_ = Outcome::Run;
  std::string error_;
  double time_ = 0.0;
  bool hasTime_ = false;
  int32_t width_ = 640;
  int32_t height_ = 480;
  std::string snapshot_;
  std::vector<std::pair<std::string, std::string>> params_;
  std::string world_;
  int32_t visibleUI_ = -1;
  int32_t backgroundColor_ = -1;
};
