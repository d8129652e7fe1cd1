/*
 * Cuts the database text into tokens for the parser. next() skips blanks and comments, then
 * settles a token's length and type by looking ahead with peek(), which fetches lines from the
 * source as needed. chars_, charLine_ and charColumn_ run in parallel, one element per character,
 * and pos_ marks the first unread one. Line indexes count from the start of the text and
 * firstLineIndex_ is that of the oldest line kept, so a token's line index keeps its meaning when
 * compact() drops older text; describe() relies on this for error messages.
 */
#include "detail/pxlDatabaseScanner.h"

#include <cstdint>
#include <cstring>

namespace {

struct Keyword {
  const char* word;
  int type;
};

// Whole words, matched with case. ulong and long share the types of uint and int, so the parser
// cannot tell them apart.
constexpr Keyword kKeywords[] = {
    {"format", pxlDatabaseScanner::kFormat},
    {"match", pxlDatabaseScanner::kMatch},
    {"description", pxlDatabaseScanner::kDescription},
    {"dso", pxlDatabaseScanner::kDso},
    {"subsystem", pxlDatabaseScanner::kSubsystem},
    {"suffixes", pxlDatabaseScanner::kSuffixes},
    {"access", pxlDatabaseScanner::kAccess},
    {"uchar", pxlDatabaseScanner::kUChar},
    {"char", pxlDatabaseScanner::kChar},
    {"ushort", pxlDatabaseScanner::kUShort},
    {"short", pxlDatabaseScanner::kShort},
    {"uint", pxlDatabaseScanner::kUInt},
    {"ulong", pxlDatabaseScanner::kUInt},
    {"int", pxlDatabaseScanner::kInt},
    {"long", pxlDatabaseScanner::kInt},
    {"string", pxlDatabaseScanner::kStringWord},
    {"readwrite", pxlDatabaseScanner::kReadWrite},
    {"readonly", pxlDatabaseScanner::kReadOnly},
    {"writeonly", pxlDatabaseScanner::kWriteOnly},
};

bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isHexDigit(int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isIdentStart(int c) { return isLetter(c) || c == '_' || c == '.'; }
bool isIdentPart(int c) { return isIdentStart(c) || isDigit(c); }

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The text read as an unsigned 32-bit number in base 0 (0x hexadecimal, leading 0
// octal, else decimal), stopping at the first character outside the base; a value
// too large saturates, a minus sign negates modulo 2^32.
int numberValue(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      i + 2 < text.size() && isHexDigit(text[i + 2])) {
    base = 16;
    i += 2;
  } else if (i < text.size() && text[i] == '0') {
    base = 8;
  }
  // 64 bits hold the largest step, 0xFFFFFFFF * 16 + 15, without overflow.
  uint64_t v = 0;
  bool saturated = false;
  for (; i < text.size(); ++i) {
    const int d = digitValue(text[i]);
    // The text 08 stops at the 8 and gives 0, while 010 gives 8.
    if (d >= base) break;
    v = v * uint64_t(base) + uint64_t(d);
    if (v > 0xFFFFFFFFu) saturated = true, v = 0xFFFFFFFFu;
  }
  uint32_t u = uint32_t(v);
  // The text -1 becomes 0xFFFFFFFF and returns as -1. A saturated value returns as -1 too, with or
  // without a minus sign.
  if (negative && !saturated) u = 0u - u;
  return int32_t(u);
}

}  // namespace

int pxlDatabaseScanner::peek(size_t ahead) {
  while (pos_ + ahead >= chars_.size()) {
    if (atEnd_) return -1;
    std::string line;
    int number = 0;
    if (!source_.fetch(line, number)) {
      atEnd_ = true;
      return -1;
    }
    lines_.push_back(Line{line, number});
    const size_t index = firstLineIndex_ + lines_.size() - 1;
    for (size_t k = 0; k < line.size(); ++k) {
      chars_.push_back(line[k]);
      charLine_.push_back(index);
      charColumn_.push_back(int(k));
    }
  }
  // The cast keeps bytes of 0x80 and above from looking like the -1 that marks the end.
  return static_cast<unsigned char>(chars_[pos_ + ahead]);
}

void pxlDatabaseScanner::consume(size_t n) { pos_ += n; }

size_t pxlDatabaseScanner::lineOf(size_t ahead) const { return charLine_[pos_ + ahead]; }
int pxlDatabaseScanner::columnOf(size_t ahead) const { return charColumn_[pos_ + ahead]; }

void pxlDatabaseScanner::compact() {
  // Drop consumed characters and the lines no unread character refers to; a
  // token's lines stay until the next token starts.
  if (pos_ < 4096 && lines_.size() < 64) return;
  // Reached only with 4096 consumed characters or 64 lines held, which spares most tokens the cost
  // of shifting the buffers.
  chars_.erase(0, pos_);
  charLine_.erase(charLine_.begin(), charLine_.begin() + ptrdiff_t(pos_));
  charColumn_.erase(charColumn_.begin(), charColumn_.begin() + ptrdiff_t(pos_));
  pos_ = 0;
  // With nothing unread the last line is kept, so that an error at the end of the text can still
  // be shown.
  const size_t keepFrom = charLine_.empty() ? firstLineIndex_ + lines_.size() - 1 : charLine_.front();
  while (firstLineIndex_ < keepFrom && lines_.size() > 1) {
    lines_.pop_front();
    ++firstLineIndex_;
  }
}

pxlDatabaseScanner::Token pxlDatabaseScanner::next() {
  Token t;
  for (;;) {
    compact();
    const int c = peek(0);
    if (c < 0) {
      t.type = kEnd;
      t.firstLine = t.lastLine = lines_.empty() ? 0 : firstLineIndex_ + lines_.size() - 1;
      t.column = lines_.empty() ? 0 : int(lines_.back().text.size());
      return t;
    }
    if (c == ' ' || c == '\t' || c == '\n') {
      consume(1);
      continue;
    }
    // The "!=" operator is not a comment. A comment that ends without a newline falls through and
    // comes out as a stray '!'.
    if (c == '!' && peek(1) != '=') {
      // A comment runs to the end of its line and needs the newline.
      size_t n = 1;
      int d;
      while ((d = peek(n)) >= 0 && d != '\n') ++n;
      if (d == '\n') {
        consume(n);
        continue;
      }
    }
    break;
  }

  const int c = peek(0);
  size_t length = 1;
  // A character that starts nothing longer is its own type, which is how the parser sees '(' or
  // ','.
  t.type = c;

  static const char* const kOperators[] = {"&&", "||", "==", "!=", ">=", "<="};
  static const int kOperatorTypes[] = {kAnd, kOr, kEqual, kNotEqual, kGreaterEqual, kLessEqual};
  for (int i = 0; i < 6; ++i) {
    if (c == kOperators[i][0] && peek(1) == kOperators[i][1]) {
      t.type = kOperatorTypes[i];
      length = 2;
    }
  }

  if (isIdentStart(c)) {
    size_t n = 1;
    while (isIdentPart(peek(n))) ++n;
    if (n >= 2) {
      length = n;
      t.type = kIdent;
      const std::string word = chars_.substr(pos_, n);
      for (const Keyword& k : kKeywords)
        if (word == k.word) t.type = k.type;
    }
  } else if (isDigit(c) || ((c == '+' || c == '-') && isDigit(peek(1)))) {
    size_t n = (c == '+' || c == '-') ? 1 : 0;
    while (isDigit(peek(n))) ++n;
    size_t hex = 0;
    // For 0x1F the decimal digits give n = 1 and this gives hex = 4, so the longer one is taken.
    // 0xZ gives the number 0 and then the word xZ.
    if (c == '0' && (peek(1) == 'x' || peek(1) == 'X') && isHexDigit(peek(2))) {
      hex = 2;
      while (isHexDigit(peek(hex))) ++hex;
    }
    length = hex > n ? hex : n;
    t.type = kNumber;
  } else if (c == '"') {
    // A backslash takes the next character, a quote or a newline too; without a
    // closing quote the quote is a stray character.
    size_t n = 1;
    int d;
    bool closed = false;
    while ((d = peek(n)) >= 0) {
      if (d == '\\') {
        if (peek(n + 1) < 0) break;
        n += 2;
        continue;
      }
      ++n;
      if (d == '"') {
        closed = true;
        break;
      }
    }
    if (closed) {
      length = n;
      t.type = kString;
    }
  }

  peek(length - 1);  // every character of the token is fetched by now
  t.text = chars_.substr(pos_, length);
  t.firstLine = lineOf(0);
  t.lastLine = lineOf(length - 1);
  t.column = columnOf(0);
  if (t.type == kNumber) t.value = numberValue(t.text);
  // Drops the quotes but leaves backslashes in place: "a\"b" has 6 characters and yields the 4
  // between its outer quotes.
  if (t.type == kString) t.text = t.text.substr(1, t.text.size() - 2);
  consume(length);
  return t;
}

bool pxlDatabaseScanner::describe(const Token& token, int& lineNumber, std::string& lineText, int& column) const {
  // Fails when no line has been read or when compact() has dropped the token's line.
  if (lines_.empty() || token.lastLine < firstLineIndex_ || token.lastLine >= firstLineIndex_ + lines_.size())
    return false;
  const Line& line = lines_[token.lastLine - firstLineIndex_];
  lineNumber = line.number;
  lineText = line.text;
  if (token.type == kEnd) {
    column = int(line.text.size());
    // The caret goes on the newline, not past it: abc plus its newline has size 4 and gives column
    // 3.
    if (column > 0 && line.text.back() == '\n') --column;
  } else {
    // A string over several lines is shown by its last line, where its starting column means
    // nothing.
    column = token.firstLine == token.lastLine ? token.column : 0;
  }
  return true;
}
