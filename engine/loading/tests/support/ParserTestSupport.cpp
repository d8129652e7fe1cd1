/*
 * Runs the lexer or the parser over a text, whole or cut into pieces, and returns tokens, result
 * and written tree as plain values that tests can compare. lex() drives a ZpVrmlLexer into a
 * Recorder, while parse() goes through feed() with no scene manager. Both stop at the first error
 * and signal the end of input only if there was none. Separately, LogLines collects what goes to
 * stderr from its construction until its lines are first read.
 */
#include "ParserTestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "AuditedMFNode.h"
#include "ZpLogEcho.h"
#include "ZpNode.h"
#include "ZpVrmlError.h"

namespace parsertest {

ZpParseOnlyContext& builtins() {
  static ZpParseOnlyContext context(true);
  return context;
}

ZpParseOnlyContext& keywordsOnly() {
  static ZpParseOnlyContext context(false);
  return context;
}

std::ostream& operator<<(std::ostream& out, Token const& token) {
  return out << "{" << token.code << " '" << token.text << "' line " << token.line << "}";
}

std::ostream& operator<<(std::ostream& out, ParseOutcome const& outcome) {
  return out << "result " << outcome.result << " at '" << outcome.text << "' line " << outcome.line << "\n"
             << outcome.tree;
}

namespace {

class Recorder : public ZpVrmlTokenSink {
public:
  explicit Recorder(ZpVrmlLexer& lexer) : lexer_(lexer) {}
  int32_t step(int32_t token, bool&) override {
    tokens.push_back({token, std::string(lexer_.textView()), lexer_.line()});
    return token == 174 ? ZpVrmlAccepted : ZpVrmlNeedMore;
  }
  std::vector<Token> tokens;

private:
  ZpVrmlLexer& lexer_;
};

// cuts are ascending offsets into text, none past its end, where substr would throw. "abcdef" with
// cuts 2 and 5 gives "ab", "cde" and "f"; with no cuts the whole text is one piece, even if empty.
std::vector<std::string_view> chunks(std::string_view text, std::vector<size_t> const& cuts) {
  std::vector<std::string_view> pieces;
  size_t from = 0;
  for (size_t cut : cuts) {
    pieces.push_back(text.substr(from, cut - from));
    from = cut;
  }
  pieces.push_back(text.substr(from));
  return pieces;
}

}  // namespace

LexOutcome lex(std::string_view text, std::vector<size_t> const& cuts, ZpParseOnlyContext& context) {
  ZpParserDictionaries const dictionaries = context.dictionaries();
  ZpVrmlLexer lexer(dictionaries.keywords, dictionaries.punctuation);
  Recorder recorder(lexer);
  int32_t result = ZpVrmlNeedMore;
  for (std::string_view piece : chunks(text, cuts)) {
    result = lexer.lex(piece.data(), piece.size(), recorder);
    // Accepted does not end the run, so later pieces are still lexed; an error does, and finish()
    // is then skipped to keep its code.
    if (result != ZpVrmlNeedMore && result != ZpVrmlAccepted) break;
  }
  if (result == ZpVrmlNeedMore || result == ZpVrmlAccepted) result = lexer.finish(recorder);
  return {recorder.tokens, result, std::string(lexer.textView())};
}

LexOutcome lexBytewise(std::string_view text, ZpParseOnlyContext& context) {
  std::vector<size_t> cuts;
  for (size_t i = 1; i < text.size(); ++i) cuts.push_back(i);
  return lex(text, cuts, context);
}

int32_t feed(ZpVrmlParser& parser, std::string_view text, std::vector<size_t> const& cuts) {
  for (std::string_view piece : chunks(text, cuts)) {
    int32_t const result = parser.parse(piece.data(), static_cast<long>(piece.size()), 0);
    if (result != ZpVrmlNeedMore && result != ZpVrmlAccepted) return result;
  }
  // A null text with length -1 marks the end of input; its answer is the result when no piece
  // failed.
  return parser.parse(nullptr, -1, 0);
}

ParseOutcome parse(std::string_view text, std::vector<size_t> const& cuts) {
  ZpVrmlParser parser(nullptr, builtins().dictionaries());
  int32_t const result = feed(parser, text, cuts);
  ParseOutcome outcome{result, parser.getTokenText(), parser.getLineNumber(), written(parser)};
  // Counted, so that the parser's destructor does not log it again.
  if (result != ZpVrmlAccepted) parser.reportError(result);
  return outcome;
}

ParseOutcome parseBytewise(std::string_view text) {
  std::vector<size_t> cuts;
  for (size_t i = 1; i < text.size(); ++i) cuts.push_back(i);
  return parse(text, cuts);
}

std::string written(ZpNode const* node) {
  if (node == nullptr) return "NULL";
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* file = open_memstream(&buffer, &size);
  node->write(file, 0, 4);
  // open_memstream settles buffer and size only at a flush or close, so they are read after this;
  // the buffer is then the caller's to free.
  std::fclose(file);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

std::string written(ZpVrmlParser const& parser) {
  std::string text;
  AuditedMFNode const& nodes = parser.getTopLevelNodes();
  for (int i = 0; i < nodes.getNum(); ++i) text += written(nodes.get1LocalValue(i)) + "\n";
  return text;
}

LogLines::LogLines() {
  oldEcho_ = ZpLogEcho::set(true);
  // Flushed first, so that text already buffered goes to the real stderr and not into the file.
  std::fflush(stderr);
  file_ = std::tmpfile();
  saved_ = dup(STDERR_FILENO);
  dup2(fileno(file_), STDERR_FILENO);
}

LogLines::~LogLines() { stop(); }

void LogLines::stop() {
  if (file_ == nullptr) return;
  // Flushed while stderr still points at the file, so that buffered last lines land in it.
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  ZpLogEcho::set(oldEcho_);
  std::rewind(file_);
  char line[4096];
  // A line of more than 4095 characters comes out as several entries.
  while (std::fgets(line, sizeof line, file_) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    lines_.push_back(text);
  }
  std::fclose(file_);
  file_ = nullptr;
}

// Reading ends the capture: later log output goes to the real stderr and is not added.
std::vector<std::string> const& LogLines::lines() {
  stop();
  return lines_;
}

std::vector<std::string> LogLines::of(std::string_view level) {
  std::vector<std::string> selected;
  // "[error 0xc00004d0] text", or "[trace] text" for traces, which carry no code.
  std::string const coded = "[" + std::string(level) + " ";
  std::string const bare = "[" + std::string(level) + "]";
  for (std::string const& line : lines())
    if (line.rfind(coded, 0) == 0 || line.rfind(bare, 0) == 0) selected.push_back(line);
  return selected;
}

std::string readFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Looks at the folder itself, not below it, and sorts because directory order is unspecified.
// Throws if the folder cannot be opened.
std::vector<std::string> worldsIn(std::string const& folder) {
  std::vector<std::string> worlds;
  for (auto const& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".wrl") worlds.push_back(entry.path().string());
  std::sort(worlds.begin(), worlds.end());
  return worlds;
}

std::string expectLine(std::string const& text) {
  size_t const at = text.find("# expect: ");
  if (at == std::string::npos) return "";
  // On a last line with no newline, find gives npos and substr limits the huge length to the rest
  // of the text.
  return text.substr(at, text.find('\n', at) - at);
}

std::string quotedIn(std::string const& line) {
  size_t const open = line.find('"');
  if (open == std::string::npos) return "";
  // In say "ab" the quotes are at 4 and 7, so 2 characters from 5 are taken. Without a closing
  // quote the rest of the line is returned.
  return line.substr(open + 1, line.find('"', open + 1) - open - 1);
}

}  // namespace parsertest
