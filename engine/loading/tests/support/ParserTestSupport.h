#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ZpParseOnlyContext.h"
#include "ZpVrmlLexer.h"
#include "ZpVrmlParser.h"
#include "ZpVrmlTokenSink.h"

class ZpNode;

namespace parsertest {

constexpr std::string_view header = "#VRML V2.0 utf8\n";

// Dictionaries with the built-in prototypes, read once per test program.
ZpParseOnlyContext& builtins();
// Keywords and punctuation only: "Script" is still a plain name.
ZpParseOnlyContext& keywordsOnly();

struct Token {
  int32_t code;
  std::string text;
  int32_t line;
  bool operator==(Token const&) const = default;
};
std::ostream& operator<<(std::ostream& out, Token const& token);

struct LexOutcome {
  std::vector<Token> tokens;
  int32_t result;
  std::string text;  // the token text when it ended
  bool operator==(LexOutcome const&) const = default;
};

// Lexes text cut at the given positions (each call a chunk), then ends the input.
// Stops at the first result other than 0 and -1.
LexOutcome lex(std::string_view text, std::vector<size_t> const& cuts, ZpParseOnlyContext& context = builtins());
// The same text fed one byte per call.
LexOutcome lexBytewise(std::string_view text, ZpParseOnlyContext& context = builtins());

// What a parse left: its result, where it stopped, and the top-level nodes written.
struct ParseOutcome {
  int32_t result;
  std::string text;
  int32_t line;
  std::string tree;
  bool operator==(ParseOutcome const&) const = default;
};
std::ostream& operator<<(std::ostream& out, ParseOutcome const& outcome);

// Feeds text in chunks cut at the given positions, then the end of input; stops at
// the first result other than 0 and -1. The parser is left for inspection.
int32_t feed(ZpVrmlParser& parser, std::string_view text, std::vector<size_t> const& cuts = {});
ParseOutcome parse(std::string_view text, std::vector<size_t> const& cuts = {});
ParseOutcome parseBytewise(std::string_view text);

// The VRML text a node writes at indent 0, step 4; the top-level nodes one a line.
std::string written(ZpNode const* node);
std::string written(ZpVrmlParser const& parser);

// Log lines echoed while it lives: "[error 0xc00004d0] Error parsing ...".
class LogLines {
public:
  LogLines();
  ~LogLines();
  LogLines(LogLines const&) = delete;
  LogLines& operator=(LogLines const&) = delete;
  // Stops capturing (once) and answers every line.
  std::vector<std::string> const& lines();
  // The lines of one level ("error", "warning", ...).
  std::vector<std::string> of(std::string_view level);

private:
  void stop();
  int saved_ = -1;
  std::FILE* file_ = nullptr;
  bool oldEcho_ = false;
  std::vector<std::string> lines_;
};

std::string readFile(std::string const& path);
// The .wrl files of a folder, sorted.
std::vector<std::string> worldsIn(std::string const& folder);
// A fixture world's "# expect: ..." line, or "" when it has none.
std::string expectLine(std::string const& text);
// The text between the first two double quotes of line; "" when there is none.
std::string quotedIn(std::string const& line);

}  // namespace parsertest
