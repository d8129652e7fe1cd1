#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "VbString.h"

class VbDict;
class VbNameEntry;
class ZpValueRun;
class ZpVrmlTokenSink;

// The VRML97 lexer: a character-driven state machine whose whole state lives in this
// object, so that text can arrive in chunks cut anywhere, even inside a token. Each
// complete token goes at once to the sink.
class ZpVrmlLexer {
public:
  enum Kind : int32_t { Number = 0, Identifier = 1, String = 2, Punctuation = 3, Header = 4, EndOfFile = 5 };
  static constexpr int32_t lastState = 18;

  // Either dictionary may be null (then it is empty). Both are only read.
  ZpVrmlLexer(VbDict const* keywords, VbDict const* punctuation);
  ~ZpVrmlLexer();
  ZpVrmlLexer(ZpVrmlLexer const&) = delete;
  ZpVrmlLexer& operator=(ZpVrmlLexer const&) = delete;

  // Consumes length bytes, handing every token completed on the way to the sink.
  // -1 when the chunk is used up; otherwise the first result other than -1 and 0
  // that the sink answered, or the lexer's own error (-10 header, -13 symbol, -30
  // number, -2 internal). A 0 from the sink (end of file accepted) does not stop
  // the chunk: what follows is still read, so the result does not depend on where
  // the text was cut.
  int32_t lex(char const* data, size_t length, ZpVrmlTokenSink& sink);
  // Ends the input by running the machine over a line feed and a NUL. Text that ends
  // inside a string gives -127 with the token text "#EOF".
  int32_t finish(ZpVrmlTokenSink& sink);
  // While a run is set, the list elements it takes go to it whole, straight from the
  // text between tokens, without becoming tokens; whatever else comes is read as tokens.
  // The sink sets it after a token and clears it; null stops it.
  void setValueRun(ZpValueRun* run) { run_ = run; }
  // Counts the line break c (CR or LF) into line. CR LF and LF CR end one line
  // together; previous is the character before c, and then the one that counts for the
  // next break.
  static void countLine(unsigned char c, int32_t& line, unsigned char& previous) {
    if ((c == '\r' && previous == '\n') || (c == '\n' && previous == '\r')) {
      previous = 0;
    } else {
      ++line;
      previous = c;
    }
  }
  // Whether the sink has accepted the end of file.
  bool accepted() const { return accepted_; }

  // The current token's text (NUL-terminated; a string may hold further NULs).
  char const* text() const { return text_; }
  std::string_view textView() const { return std::string_view(text_, length_); }
  // The text as a string, made once per token on first use.
  VbString const& textString();
  // The text as a string, taken rather than copied: the token's text is empty afterwards.
  // A long text is handed over a piece at a time, each piece's memory given back as it goes,
  // so that it is never held twice.
  VbString takeText();
  // The interned text of an identifier or keyword token; interned on first use for
  // other kinds.
  VbNameEntry const* textName();
  Kind kind() const { return kind_; }
  int32_t line() const { return line_; }
  // The file's last line, once finish has run: the line of its last byte.
  int32_t endLine() const { return endLine_; }
  // The end of file came from a NUL byte of the text, on endLine, not from its end.
  bool endedByNul() const { return endedByNul_; }
  int32_t state() const { return state_; }

private:
  // Character classes.
  enum : uint8_t { Separator = 1, Control = 2, Terminator = 4, Digit = 8, HexDigit = 16, Punctuator = 32 };
  struct Classes;
  static Classes const classes;
  static bool is(unsigned char c, uint8_t bits);

  int32_t emit(ZpVrmlTokenSink& sink);
  int32_t header(unsigned char c);
  void newline(unsigned char c);
  void startToken(Kind kind, unsigned char c);
  void setText(char const* text);
  void append(unsigned char c);
  void append(unsigned char const* from, size_t count);
  void grow(size_t need);

  VbDict const* keywords_;
  ZpValueRun* run_ = nullptr;
  int32_t punctuationCode_[256];

  unsigned char previous_ = 0;
  // A block of ZpLargeBlocks: a long token grows without its text being copied.
  char* text_ = nullptr;
  size_t length_ = 0;
  size_t capacity_ = 0;
  Kind kind_ = Number;
  int32_t state_ = 0;
  int32_t headerPosition_ = 0;
  int32_t line_ = 1;
  int32_t endLine_ = 1;
  // The last byte given to lex, to tell a last line that ends in a line break.
  unsigned char lastByte_ = 0;
  bool finishing_ = false;
  bool endedByNul_ = false;
  bool accepted_ = false;

  bool stringMade_ = false;
  VbString string_;
  VbNameEntry const* name_ = nullptr;
};
