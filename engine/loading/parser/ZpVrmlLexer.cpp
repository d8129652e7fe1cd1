/*
 * Turns VRML97 text into tokens and hands each finished one to a sink. The lex method runs a state
 * machine over a chunk and gathers the token's characters in one growing buffer. State 18 means
 * that a token is complete; emit then settles its code, calls the sink and picks the state to go
 * on from. The state, the text and the previous byte live in the object, so a chunk may end at any
 * byte. After the last chunk finish must be called, since a number or a name ends only when a byte
 * that cannot belong to it arrives.
 */
#include "ZpVrmlLexer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "VbDict.h"
#include "VbNameEntry.h"
#include "ZpLargeBlocks.h"
#include "ZpKeywordTables.h"
#include "ZpValueRun.h"
#include "ZpVrmlError.h"
#include "ZpVrmlTokenSink.h"

namespace {

// These seven bytes are matched one by one; the version behind them, such as 2.0, is then read as
// an ordinary number token.
constexpr char headerText[] = "#VRML V";
constexpr int32_t headerLength = 7;
constexpr size_t initialCapacity = 32;

constexpr int32_t needMore = ZpVrmlNeedMore;
constexpr int32_t internalError = ZpVrmlInternalError;
constexpr int32_t invalidHeader = ZpVrmlInvalidHeader;
constexpr int32_t invalidSymbol = ZpVrmlInvalidSymbol;
constexpr int32_t invalidNumber = ZpVrmlInvalidNumber;
constexpr int32_t unexpectedEnd = ZpVrmlUnexpectedEnd;

bool isExponent(unsigned char c) { return c == 'e' || c == 'E'; }

}  // namespace

// One byte of class bits per character, and a character may have several: a line feed is
// Separator, Control and Terminator, while the letter a is only HexDigit. Bytes from 0x80 up have
// none, which lets UTF-8 text pass into identifiers.
struct ZpVrmlLexer::Classes {
  uint8_t bits[256];

  constexpr Classes() : bits() {
    for (int c = 0x01; c < 0x20; ++c) bits[c] |= Control;
    bits[0x7f] |= Control;
    for (unsigned char c : std::string_view(", \t\n\r")) bits[c] |= Separator;
    // NUL ends an identifier but is not in Control, because between tokens it means the end of the
    // file and must not be skipped as white space.
    for (int c = 0x00; c < 0x20; ++c) bits[c] |= Terminator;
    bits[0x7f] |= Terminator;
    // Signs and digits are left out, so a name such as a-1 stays one identifier.
    for (unsigned char c : std::string_view(", .'\"[]{}\\#")) bits[c] |= Terminator;
    for (int c = '0'; c <= '9'; ++c) bits[c] |= Digit | HexDigit;
    for (int c = 'a'; c <= 'f'; ++c) bits[c] |= HexDigit;
    for (int c = 'A'; c <= 'F'; ++c) bits[c] |= HexDigit;
    // The period is left out because it may also begin a number; state 5 of lex decides which it
    // is.
    for (unsigned char c : std::string_view("'[]{}\\")) bits[c] |= Punctuator;
  }
};

constexpr ZpVrmlLexer::Classes ZpVrmlLexer::classes{};

inline bool ZpVrmlLexer::is(unsigned char c, uint8_t bits) { return (classes.bits[c] & bits) != 0; }

ZpVrmlLexer::ZpVrmlLexer(VbDict const* keywords, VbDict const* punctuation)
    : keywords_(keywords),
      text_(static_cast<char*>(ZpLargeBlocks::allocate(initialCapacity))),
      capacity_(initialCapacity) {
  if (text_ == nullptr) throw std::bad_alloc();
  text_[0] = '\0';
  // The punctuation dictionary is only read while parsing, so each one-character
  // symbol's code is looked up once here instead of once per token.
  for (int c = 0; c < 256; ++c) {
    // Stays in place for a symbol the dictionary lacks, and emit then returns it as the error.
    punctuationCode_[c] = invalidSymbol;
    if (punctuation == nullptr || !(is(static_cast<unsigned char>(c), Punctuator) || c == '.')) continue;
    char const symbol[2] = {static_cast<char>(c), '\0'};
    void* value = nullptr;
    if (punctuation->find(VbNameEntry::insert(symbol), value))
      punctuationCode_[c] = static_cast<int32_t>(reinterpret_cast<uintptr_t>(value));
  }
}

ZpVrmlLexer::~ZpVrmlLexer() { ZpLargeBlocks::release(text_, capacity_); }

// Either path leaves the token's text empty, so a caller must be done with text and textView
// first.
VbString ZpVrmlLexer::takeText() {
  if (stringMade_) {
    stringMade_ = false;
    length_ = 0;
    text_[0] = '\0';
    return std::move(string_);
  }
  std::string taken;
  // Reserving the whole length keeps the appends below from reallocating, which would hold the
  // text twice for a while.
  taken.reserve(length_);
  // Pieces of a few megabytes: what is copied goes from the lexer's block at once.
  constexpr size_t piece = size_t{16} << 20;
  // A text of 40 MiB goes over in pieces of 16, 16 and 8 MiB.
  for (size_t at = 0; at < length_; at += piece) {
    size_t const n = std::min(piece, length_ - at);
    taken.append(text_ + at, n);
    ZpLargeBlocks::discard(text_, capacity_, at, at + n);
  }
  if (ZpLargeBlocks::isMapped(capacity_)) {
    // The block's pages are given back; a fresh small one serves the next tokens.
    char* const fresh = static_cast<char*>(ZpLargeBlocks::allocate(initialCapacity));
    // The old block is released only once the new one exists, so a failed allocation leaves text_
    // and capacity_ a matching pair for the destructor.
    if (fresh == nullptr) throw std::bad_alloc();
    ZpLargeBlocks::release(text_, capacity_);
    text_ = fresh;
    capacity_ = initialCapacity;
  }
  length_ = 0;
  text_[0] = '\0';
  return VbString(std::move(taken));
}

VbString const& ZpVrmlLexer::textString() {
  if (!stringMade_) {
    string_.assign(textView());
    stringMade_ = true;
  }
  return string_;
}

// For an identifier the keyword lookup in emit has usually filled name_ already; emit clears it
// for each token.
VbNameEntry const* ZpVrmlLexer::textName() {
  if (name_ == nullptr) name_ = VbNameEntry::insert(text_, static_cast<int32_t>(length_));
  return name_;
}

// Doubles the capacity, or takes need when that is larger: from 32, a need of 33 gives 64 and a
// need of 100 gives 100. Doubling keeps appending byte by byte cheap.
void ZpVrmlLexer::grow(size_t need) {
  size_t capacity = capacity_ * 2;
  if (capacity < need) capacity = need;
  // A large block moves its pages rather than its bytes.
  auto* const bigger = static_cast<char*>(ZpLargeBlocks::resize(text_, capacity_, capacity));
  if (bigger == nullptr) throw std::bad_alloc();
  text_ = bigger;
  capacity_ = capacity;
}

inline void ZpVrmlLexer::append(unsigned char c) {
  // Room is needed for c and for the NUL behind it: with a capacity of 32, a length of 30 still
  // fits and 31 grows the block.
  if (length_ + 2 > capacity_) grow(length_ + 2);
  text_[length_++] = static_cast<char>(c);
  text_[length_] = '\0';
}

inline void ZpVrmlLexer::append(unsigned char const* from, size_t count) {
  // The bytes at from must not lie in text_ itself, since grow may move that block before they are
  // copied.
  if (length_ + count + 2 > capacity_) grow(length_ + count + 2);
  std::memcpy(text_ + length_, from, count);
  length_ += count;
  text_[length_] = '\0';
}

void ZpVrmlLexer::setText(char const* text) {
  length_ = 0;
  text_[0] = '\0';
  append(reinterpret_cast<unsigned char const*>(text), std::strlen(text));
}

inline void ZpVrmlLexer::startToken(Kind kind, unsigned char c) {
  kind_ = kind;
  length_ = 0;
  append(c);
}

inline void ZpVrmlLexer::newline(unsigned char c) { countLine(c, line_, previous_); }

// Matches one byte of the header, with the count kept in headerPosition_ so that the text may be
// cut inside it. A full match completes a Header token. A mismatch is the error, with the text
// "#VRML", or "#EMPTY" when the line feed that finish adds is the first byte seen; the parser's
// reportError tells the two apart.
int32_t ZpVrmlLexer::header(unsigned char c) {
  if (c == static_cast<unsigned char>(headerText[headerPosition_])) {
    previous_ = c;
    if (++headerPosition_ == headerLength) {
      setText("#VRML");
      kind_ = Header;
      state_ = 18;
    }
    return needMore;
  }
  // An input that is nothing but its end is an empty file.
  setText(headerPosition_ == 0 && finishing_ ? "#EMPTY" : "#VRML");
  kind_ = Header;
  return invalidHeader;
}

// Hands the finished token to the sink. Both 0 and -1 from the sink let reading go on. On an error
// state_ stays 18, and a further lex would hand over the same token again; ZpVrmlParser prevents
// that by keeping its failure and not calling back.
int32_t ZpVrmlLexer::emit(ZpVrmlTokenSink& sink) {
  int32_t token;
  // The cached name and string belong to the token before; left in place, the keyword lookup below
  // would use the old name.
  name_ = nullptr;
  stringMade_ = false;
  switch (kind_) {
    case Number: token = ZpTokenNumber; break;
    case Identifier: {
      token = ZpTokenIdentifier;
      void* value = nullptr;
      // The dictionary's value is the token code itself, stored in the pointer. A name it lacks
      // stays an identifier.
      if (keywords_ != nullptr && keywords_->find(textName(), value))
        token = static_cast<int32_t>(reinterpret_cast<uintptr_t>(value));
      break;
    }
    case String: token = ZpTokenString; break;
    case Punctuation:
      token = length_ == 1 ? punctuationCode_[static_cast<unsigned char>(text_[0])] : invalidSymbol;
      if (token == invalidSymbol) return invalidSymbol;
      break;
    case Header: token = ZpTokenHeader; break;
    case EndOfFile: token = ZpTokenEndOfFile; break;
    default: return internalError;
  }
  bool skipLine = false;
  int32_t const result = sink.step(token, skipLine);
  if (result == 0) {
    accepted_ = true;
  } else if (result != needMore) {
    return result;
  }
  // State 1 drops the rest of the line as a comment, which the parser asks for after the header's
  // encoding.
  state_ = skipLine ? 1 : 2;
  return needMore;
}

// A state that meets a byte it cannot take changes state_ without moving p, and the byte is looked
// at again there. In "[1]" the closing bracket first ends the number and then becomes its own
// token.
int32_t ZpVrmlLexer::lex(char const* data, size_t length, ZpVrmlTokenSink& sink) {
  auto const* p = reinterpret_cast<unsigned char const*>(data);
  auto const* const end = p + length;
  // The two bytes that finish adds must not replace the file's own last byte, from which endLine_
  // is worked out.
  if (length > 0 && !finishing_) lastByte_ = p[length - 1];
  for (;;) {
    // Tested before the end of the chunk, so that a token completed by the chunk's last byte, such
    // as "}", goes out in the same call.
    if (state_ == 18) {
      int32_t const result = emit(sink);
      if (result != needMore) return result;
      continue;
    }
    if (p == end) return needMore;
    // When the run takes nothing, p is unchanged and the character goes through the states below;
    // going round again in that case would never end.
    if (state_ == 2 && run_ != nullptr) {
      if (auto const* const after = run_->read(p, end, line_, previous_); after != p) {
        p = after;
        continue;
      }
    }
    unsigned char const c = *p;
    switch (state_) {
      case 0: {
        int32_t const result = header(c);
        if (result != needMore) return result;
        ++p;
        break;
      }
      case 1: {  // comment
        auto const* run = p;
        while (p != end && *p != '\n' && *p != '\r') ++p;
        if (p != run) previous_ = p[-1];
        if (p == end) return needMore;
        newline(*p++);
        state_ = 2;
        break;
      }
      case 2:  // between tokens
        if (c == 0) {
          ++p;
          previous_ = 0;
          // The NUL that finish feeds is not part of the text, so only one met outside finish is
          // recorded.
          if (!finishing_) {
            endLine_ = line_;
            endedByNul_ = true;
          }
          setText("#EOF");
          kind_ = EndOfFile;
          state_ = 18;
        } else if (is(c, Separator | Control)) {
          // The byte is not consumed here, because state 3 must see it to count a line break.
          state_ = 3;
        } else if (c == '+' || c == '-') {
          ++p;
          previous_ = c;
          startToken(Number, c);
          state_ = 4;
        } else if (c == '.') {
          ++p;
          previous_ = c;
          startToken(Number, c);
          state_ = 5;
        } else if (c == '0') {
          ++p;
          previous_ = c;
          startToken(Number, c);
          state_ = 6;
        } else if (is(c, Digit)) {
          ++p;
          previous_ = c;
          startToken(Number, c);
          state_ = 8;
        } else if (is(c, Punctuator)) {
          ++p;
          previous_ = c;
          startToken(Punctuation, c);
          state_ = 18;
        } else if (c == '"') {
          ++p;
          previous_ = c;
          // The opening quote is not part of the text, so startToken, which appends its character,
          // is not used.
          kind_ = String;
          length_ = 0;
          text_[0] = '\0';
          state_ = 16;
        } else if (c == '#') {
          ++p;
          previous_ = c;
          state_ = 1;
        } else {
          ++p;
          previous_ = c;
          // Whatever is left begins an identifier: letters, an underscore, bytes from 0x80 up.
          startToken(Identifier, c);
          state_ = 17;
        }
        break;
      case 3:  // separators
        while (p != end && is(*p, Separator | Control)) {
          if (*p == '\n' || *p == '\r') newline(*p);
          else previous_ = *p;
          ++p;
        }
        // At the end of the chunk state 3 stays, and the next chunk goes on skipping.
        if (p != end) state_ = 2;
        break;
      case 4:  // after a sign, and 12: after a sign and white space
      // White space after a sign is skipped and kept out of the text, so "- 5" gives "-5". A
      // comma, a letter or a second sign is an error.
      case 12:
        if (c == '.') {
          state_ = 7;
        } else if (c == '0') {
          state_ = 6;
        } else if (is(c, Digit)) {
          state_ = 8;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
          ++p;
          if (c == '\n' || c == '\r') newline(c);
          else previous_ = c;
          state_ = 12;
          break;
        } else {
          return invalidNumber;
        }
        ++p;
        previous_ = c;
        append(c);
        break;
      case 5:  // after a leading "."
        if (is(c, Digit)) {
          ++p;
          previous_ = c;
          append(c);
          state_ = 9;
        } else {
          // A lone period is a symbol, as between the two names of "A.b", while ".5" is a number.
          // The byte after the period is left unread.
          if (length_ == 1) kind_ = Punctuation;
          state_ = 18;
        }
        break;
      case 6:  // after a leading "0"
        // "007" goes on as plain digits in state 8, and a lone "0" ends here with the next byte
        // unread.
        if (c == '.') state_ = 7;
        else if (isExponent(c)) state_ = 13;
        else if (c == 'x' || c == 'X') state_ = 10;
        else if (is(c, Digit)) state_ = 8;
        else {
          state_ = 18;
          break;
        }
        ++p;
        previous_ = c;
        append(c);
        break;
      case 7:  // after digits and "."
        // No digit has to follow the period: "5." is a number, and "1.e3" goes straight to its
        // exponent.
        if (is(c, Digit)) state_ = 9;
        else if (isExponent(c)) state_ = 13;
        else {
          state_ = 18;
          break;
        }
        ++p;
        previous_ = c;
        append(c);
        break;
      case 8:    // integer digits
      case 9:    // fraction digits
      case 11:   // hexadecimal digits
      case 15: {  // exponent digits
        // In a hexadecimal number e is a digit, which is why the exponent test below names states
        // 8 and 9 only.
        uint8_t const digits = state_ == 11 ? HexDigit : Digit;
        auto const* run = p;
        while (p != end && is(*p, digits)) ++p;
        if (p != run) {
          append(run, static_cast<size_t>(p - run));
          previous_ = p[-1];
        }
        // The number may go on in the next chunk: "12" and then "34" give 1234.
        if (p == end) return needMore;
        unsigned char const next = *p;
        // Only integer digits can take a period, so "1.2.3" is read as "1.2" and then ".3".
        if (state_ == 8 && next == '.') {
          state_ = 7;
        } else if ((state_ == 8 || state_ == 9) && isExponent(next)) {
          state_ = 13;
        } else {
          state_ = 18;
          break;
        }
        ++p;
        previous_ = next;
        append(next);
        break;
      }
      case 10:  // after "0x"
        if (!is(c, HexDigit)) return invalidNumber;
        ++p;
        previous_ = c;
        append(c);
        state_ = 11;
        break;
      case 13:  // after the exponent mark
        if (c == '+' || c == '-') state_ = 14;
        else if (is(c, Digit)) state_ = 15;
        else return invalidNumber;
        ++p;
        previous_ = c;
        append(c);
        break;
      case 14:  // after the exponent sign
        if (!is(c, Digit)) return invalidNumber;
        ++p;
        previous_ = c;
        append(c);
        state_ = 15;
        break;
      case 16:  // inside a string
        // A backslash in previous_ is pending: seen, but not yet in the text, even across chunks.
        // Setting previous_ to 0 after an escaped character keeps that character from escaping the
        // next, so after two backslashes, which give one, a quote closes the string.
        if (c == '\\') {
          ++p;
          if (previous_ == '\\') {
            append(c);
            previous_ = 0;
          } else {
            previous_ = c;
          }
        } else if (c == '"') {
          ++p;
          if (previous_ == '\\') {
            append(c);
            previous_ = 0;
          } else {
            previous_ = c;
            state_ = 18;
          }
        } else {
          if (previous_ == '\\') {
            // A backslash before any other character stays in the text.
            append('\\');
            previous_ = 0;
          }
          // The run stops at a line break as well, because newline has to count each one. A NUL is
          // taken as text here.
          auto const* run = p;
          while (p != end && *p != '"' && *p != '\\' && *p != '\n' && *p != '\r') ++p;
          if (p != run) {
            append(run, static_cast<size_t>(p - run));
            previous_ = p[-1];
          } else {
            // A line break: taken and counted.
            append(c);
            newline(c);
            ++p;
          }
        }
        break;
      case 17: {  // identifier
        auto const* run = p;
        while (p != end && !is(*p, Terminator)) ++p;
        if (p != run) {
          append(run, static_cast<size_t>(p - run));
          previous_ = p[-1];
        }
        // A name cut by the end of the chunk waits in state 17; the line feed from finish ends the
        // last one.
        if (p == end) return needMore;
        state_ = 18;
        break;
      }
      default: return internalError;
    }
  }
}

int32_t ZpVrmlLexer::finish(ZpVrmlTokenSink& sink) {
  // The line feed ends an open comment, number or name, and the NUL then becomes the end-of-file
  // token.
  static constexpr char endOfInput[2] = {'\n', '\0'};
  // The line break finish adds, and one the file ends with, start no line of the file.
  endLine_ = std::max<int32_t>(1, line_ - (lastByte_ == '\n' || lastByte_ == '\r' ? 1 : 0));
  finishing_ = true;
  int32_t result = lex(endOfInput, sizeof endOfInput, sink);
  finishing_ = false;
  if (result != needMore) return result;
  if (state_ == 16 || !accepted_) {
    // Only a string can swallow the end of the input, and nothing is left to read.
    setText("#EOF");
    kind_ = EndOfFile;
    return unexpectedEnd;
  }
  return 0;
}
