#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "detail/pxlDatabaseLineSource.h"

// Tokens of the format database file. Longest match wins; among matches of equal
// length the earlier rule wins (keywords before identifiers).
class pxlDatabaseScanner {
 public:
  enum Type : int {
    kEnd = 256,  // below 256: a single stray character
    kFormat,
    kMatch,
    kDescription,
    kDso,
    kSubsystem,
    kSuffixes,
    kAccess,
    kUChar,
    kChar,
    kUShort,
    kShort,
    kUInt,
    kInt,
    kStringWord,
    kReadWrite,
    kReadOnly,
    kWriteOnly,
    kAnd,
    kOr,
    kEqual,
    kNotEqual,
    kGreaterEqual,
    kLessEqual,
    kIdent,
    kNumber,
    kString,
  };

  struct Token {
    int type = kEnd;
    std::string text;  // as it stands in the file (a string's text without its quotes)
    int value = 0;     // a number's value
    size_t firstLine = 0, lastLine = 0;  // line records of the first and last character
    int column = 0;                      // column of the first character
  };

  explicit pxlDatabaseScanner(pxlDatabaseLineSource& source) : source_(source) {}

  Token next();

  // Where the token stands, for messages: the number and text of its last line and
  // the marker column (its first column when it starts on that line, else 0). At
  // the end of the input, the last line and its end.
  bool describe(const Token& token, int& lineNumber, std::string& lineText, int& column) const;

 private:
  struct Line {
    std::string text;
    int number;
  };

  int peek(size_t ahead);  // -1 past the end
  void consume(size_t n);
  size_t lineOf(size_t ahead) const;
  int columnOf(size_t ahead) const;
  void compact();

  pxlDatabaseLineSource& source_;
  std::deque<Line> lines_;
  size_t firstLineIndex_ = 0;  // absolute index of lines_[0]
  std::string chars_;          // characters fetched but not yet consumed, from chars_[pos_]
  std::deque<size_t> charLine_;
  std::deque<int> charColumn_;
  size_t pos_ = 0;
  bool atEnd_ = false;
};
