// What a user reads about the command says the same in both places: the README's synopsis
// and settings against `halvorn --help`, and every HALVORN_* variable the sources read
// (found in them now, so a new one cannot be left out) is in --help.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>
#include <string>

#include "HalvornRun.h"

namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

std::string readFile(fs::path const& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Names matches(std::string const& text, std::regex const& pattern, int group = 0) {
  Names found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    found.insert((*it)[group].str());
  return found;
}

// The part of text from the line "heading" to the next heading of its level or above.
std::string section(std::string const& text, std::string const& heading) {
  size_t const start = text.find("\n" + heading + "\n");
  if (start == std::string::npos) return {};
  size_t const end = text.find("\n## ", start + heading.size() + 2);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string firstLineWith(std::string const& text, std::string const& start) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(start, 0) == 0) return line;
  return {};
}

std::string join(Names const& names) {
  std::string text;
  for (std::string const& name : names) text += " " + name;
  return text.empty() ? " (none)" : text;
}

Names without(Names names, Names const& others) {
  for (std::string const& other : others) names.erase(other);
  return names;
}

// The environment variables the player's sources read by name (tests, fuzz targets and
// benchmarks left out), as quoted names.
Names variablesTheSourcesRead() {
  Names found;
  std::regex const quoted("\"(HALVORN_[A-Z0-9_]+|HVPL_[A-Z0-9_]+)\"");
  for (char const* folder : {"platform", "image", "media", "engine", "render_d3d", "dshow", "javascript", "control",
                             "authoring", "player"}) {
    for (auto const& entry : fs::recursive_directory_iterator(fs::path(HALVORN_SOURCE_DIR) / folder)) {
      std::string const path = entry.path().string();
      std::string const ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h") || path.find("/tests/") != std::string::npos)
        continue;
      found.merge(matches(readFile(entry.path()), quoted, 1));
    }
  }
  return found;
}

class HalvornHelpTest : public ::testing::Test {
protected:
  void SetUp() override {
    readme_ = readFile(fs::path(HALVORN_SOURCE_DIR) / "README.md");
    ASSERT_FALSE(readme_.empty());
    HalvornRun const run = runShellLine(halvornCommandLine({"--help"}) + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.log;
    help_ = run.log;
  }

  std::string readme_;
  std::string help_;
};

TEST_F(HalvornHelpTest, TheReadmeAndHelpNameTheSameOptionsAndVariables) {
  std::regex const option("--[a-z][a-z-]*");

  // The synopsis: the README's "halvorn [...] WORLD" line is the usage line of --help.
  std::string const command = section(readme_, "## The player command");
  ASSERT_FALSE(command.empty()) << "the README has no section \"The player command\"";
  std::string const synopsis = firstLineWith(command, "    halvorn ");
  std::string const usage = firstLineWith(help_, "usage: ");
  ASSERT_FALSE(synopsis.empty());
  EXPECT_EQ(synopsis.substr(4), usage.substr(7));

  // The options the command section describes are those --help lists.
  size_t const from = help_.find("\nOptions:\n");
  size_t const to = help_.find("\n\n", from + 1);
  ASSERT_NE(from, std::string::npos) << help_;
  Names const helpOptions = matches(help_.substr(from, to - from), std::regex("\n +(?:-h, )?(--[a-z][a-z-]*)"), 1);
  Names const readmeOptions = matches(command, option);
  EXPECT_EQ(join(readmeOptions), join(helpOptions));

  // The player's variables: the README's settings table against --help's environment.
  // Rows the player never reads (the build scripts') are told apart by the sources.
  std::string const settings = section(readme_, "## Settings");
  ASSERT_FALSE(settings.empty()) << "the README has no section \"Settings\"";
  Names readmeVariables;
  std::istringstream rows(settings);
  for (std::string row; std::getline(rows, row);)
    if (row.rfind("| `", 0) == 0) readmeVariables.insert(row.substr(3, row.find('`', 3) - 3));
  size_t const environment = help_.find("\nEnvironment:\n");
  ASSERT_NE(environment, std::string::npos) << help_;
  Names const helpVariables = matches(help_.substr(environment), std::regex("\n  ([A-Z][A-Z0-9_]+)"), 1);
  Names const read = variablesTheSourcesRead();
  ASSERT_FALSE(read.empty());
  Names const scripts = without(without(readmeVariables, read), {"DISPLAY", "TMPDIR"});
  EXPECT_EQ(join(without(readmeVariables, scripts)), join(helpVariables))
      << "the README's settings (the build scripts' left out:" << join(scripts) << ")";
  EXPECT_EQ(join(without(read, helpVariables)), join({})) << "variables the sources read that --help leaves out";
}

// --help's entry of each variable: its lines, from its name to the next name.
std::map<std::string, std::string> helpEntries(std::string const& help, std::map<std::string, int>& counts) {
  std::map<std::string, std::string> entries;
  size_t const environment = help.find("\nEnvironment:\n");
  if (environment == std::string::npos) return entries;
  std::istringstream lines(help.substr(environment + 14));
  std::string current;
  std::regex const named("^  ([A-Z][A-Z0-9_]+)(=1)? +(.*)$");
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, named)) {
      current = match[1];
      ++counts[current];
      entries[current] += match[3].str();
    } else if (!current.empty()) {
      entries[current] += " " + std::regex_replace(line, std::regex("^ +"), "");
    }
  }
  return entries;
}

// Each variable once, and what the README gives as its default is what --help says: the
// values the README's default cell writes as code, or its number, stand in the entry.
TEST_F(HalvornHelpTest, EachVariableOnceWithTheReadmesDefault) {
  std::map<std::string, int> counts;
  std::map<std::string, std::string> const entries = helpEntries(help_, counts);
  ASSERT_FALSE(entries.empty()) << help_;
  for (auto const& [name, count] : counts) EXPECT_EQ(count, 1) << name << " is listed " << count << " times";
  std::string const settings = section(readme_, "## Settings");
  std::istringstream rows(settings);
  for (std::string row; std::getline(rows, row);) {
    if (row.rfind("| `", 0) != 0) continue;
    std::string const name = row.substr(3, row.find('`', 3) - 3);
    auto const entry = entries.find(name);
    if (entry == entries.end()) continue;  // the build scripts' own
    // The third cell, Default, in the table of settings as in the table of limits after it.
    std::vector<std::string> cells;
    std::istringstream split(row);
    for (std::string cell; std::getline(split, cell, '|');) cells.push_back(cell);
    ASSERT_GE(cells.size(), 4u) << row;
    std::string const cell = cells[3];
    std::string const flat = std::regex_replace(entry->second, std::regex(" +"), " ");
    Names values = matches(cell, std::regex("`([^`]+)`"), 1);
    if (values.empty()) values = matches(cell, std::regex("[0-9]+"));
    for (std::string const& value : values)
      EXPECT_NE(flat.find(value), std::string::npos)
          << name << ": the README's default names " << value << "; --help says: " << flat;
  }
}

TEST_F(HalvornHelpTest, BothSayWhatAWorldMayBe) {
  std::string const world = "a path, a file: URL or an http: or https: URL";
  auto const flat = [](std::string text) {
    text = std::regex_replace(text, std::regex("[`\n ]+"), " ");
    return text;
  };
  EXPECT_NE(flat(help_).find(world), std::string::npos) << help_;
  EXPECT_NE(flat(section(readme_, "## The player command")).find(world), std::string::npos);
}

}  // namespace
