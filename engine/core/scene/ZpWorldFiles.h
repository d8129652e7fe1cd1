#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class VbString;

// The files one world reads: besides its own (Inlines, EXTERNPROTO definitions, the files
// scripts build nodes from), held to a count (HALVORN_FILES_LIMIT, default 4K): a file
// that inlines the next one four times, a dozen levels deep, asks for 16 million loads;
// and all of them, its own and its scripts' sources too, held to a total size once
// decompressed (HALVORN_FILES_SIZE, default 64M), which bounds what their text can make
// the world hold (its numbers take at most twice their text). Each load counts, one served
// from the world's cache included. A file past either bound is not read; the first is
// warned about, once per world, the world's own file refused with an error. Any thread.
class ZpWorldFiles {
public:
  static constexpr int64_t kDefaultCount = 4000;
  static constexpr uint64_t kDefaultBytes = uint64_t{64} << 20;
  static char const* const kCountSetting;
  static char const* const kBytesSetting;

  // A new world begins: nothing read yet, and its first refusal is told.
  void newWorld();
  // Whether url may be read as one more file; owner names the node that wants it.
  bool admitFile(VbString const& url, std::string const& owner);
  // Whether `length` more bytes of url may be read; world: url is the world's own file.
  bool admitBytes(VbString const& url, int64_t length, std::string const& owner, bool world = false);

private:
  void refuse(VbString const& url, std::string const& what, std::string const& owner);

  std::atomic<int64_t> files_{0};
  std::atomic<int64_t> bytes_{0};
  std::atomic<bool> told_{false};
};
