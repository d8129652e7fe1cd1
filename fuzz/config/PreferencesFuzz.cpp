// libFuzzer target for a preferences section: the input is the section's file. It is read
// as the player reads it at start (every get at once, from one copy), then values are
// stored into it the three ways the player stores them (a set, a batch, a removal), and the
// file is checked: what was stored reads back, what another key held is unchanged, and the
// lines that cannot be settings (comments, blank lines, lines without '=') stay, in order.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzScratchFolder.h"
#include "VbString.h"
#include "ZpPreferences.h"

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream data;
  data << in.rdbuf();
  return data.str();
}

// The lines no reading takes for a setting, in order.
std::vector<std::string> plainLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#' || line.find('=') == std::string::npos) lines.push_back(line);
  }
  return lines;
}

// Whether want is a subsequence of have (stored keys may be added between them).
bool keptInOrder(const std::vector<std::string>& want, const std::vector<std::string>& have) {
  size_t at = 0;
  for (const std::string& line : have)
    if (at < want.size() && line == want[at]) ++at;
  return at == want.size();
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "prefs_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The configuration folder is the target's own.
  static const std::string folder = [] {
    const std::string& made = fuzzScratchFolder("prefs_fuzz");
    ::setenv("HALVORN_CONFIG", made.c_str(), 1);
    return made;
  }();
  const std::string path = folder + "/HalvornPlayer1.0";
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << input;
  }
  std::unique_ptr<ZpPreferences> section(ZpPreferences::create("HalvornPlayer1.0"));
  if (!section) fail("no section");

  // The start: one copy, every kind of get.
  VbString renderer, other;
  int32_t width = 0;
  bool animate = false, hadAnimate = false;
  {
    std::unique_ptr<ZpPreferences> copy = section->snapshot();
    hadAnimate = copy->getBool("animate", animate, true);
    copy->getInt("FullScreenWidth", width, 1024);
    copy->getString("renderer", renderer, VbString("AUTO"));
  }
  const bool hadOther = section->getString("consoleWidth", other, VbString(""));

  // What the player stores: one key at a time, a batch, a removal.
  // Values are C strings: the input's bytes up to a NUL.
  const std::string awkward = "v=\\#\n\x01" + std::string(input.substr(0, 16).c_str());
  const bool stored = section->setBool("Platform Checked", true);
  ZpPreferences::Batch batch;
  batch.setInt("FullScreenWidth", 800);
  batch.setString("renderer", awkward.c_str());
  batch.setBool("animate", !animate);
  batch.onlyWhereMissing("animate");
  const bool batched = stored && section->write(batch);
  const bool removed = batched && section->remove("mute");
  if (!removed) {
    // Refused (a file too large to read, say): the file is as it was.
    if (readAll(path) != input) fail("a refused store changed the file");
    return 0;
  }

  // Read back through a fresh object, and against the file itself.
  std::unique_ptr<ZpPreferences> fresh(ZpPreferences::create("HalvornPlayer1.0"));
  bool checked = false, animateNow = !animate;
  int32_t widthNow = 0, mute = 0;
  VbString rendererNow, otherNow;
  if (!fresh->getBool("Platform Checked", checked, false) || !checked) fail("a set value is lost");
  if (!fresh->getInt("FullScreenWidth", widthNow, 0) || widthNow != 800) fail("a batch value is lost");
  if (!fresh->getString("renderer", rendererNow, VbString("")) || rendererNow.str() != awkward)
    fail("a string does not read back");
  // Stored only where missing: a value the file held, readable or not, stays.
  const bool gotAnimate = fresh->getBool("animate", animateNow, animate);
  if (hadAnimate ? !gotAnimate || animateNow != animate : gotAnimate && animateNow == animate)
    fail("a value stored only where missing replaced one");
  if (fresh->getInt("mute", mute, -7)) fail("a removed key is still there");
  if (fresh->getString("consoleWidth", otherNow, VbString("")) != hadOther || otherNow.str() != other.str())
    fail("a key no one stored changed");
  if (!keptInOrder(plainLines(input), plainLines(readAll(path)))) fail("a line that is not a setting was lost");
  return 0;
}
