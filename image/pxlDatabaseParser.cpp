/*
 * Builds dictionary entries from the scanner's tokens with one token of lookahead, held in token_.
 * parse() takes one format clause after another, parseAttributes() fills the entry, and
 * parseExpression() turns a match clause into a tree of pxlMatchNode. On success the parse methods
 * leave token_ on the first token they did not use. The first error is reported through fail() and
 * ends the parse; entries already inserted stay in the dictionary.
 */
#include "detail/pxlDatabaseParser.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pxlDatabaseEntry.h"
#include "pxlError.h"
#include "pxlMatchNode.h"
#include "pxlSuffixItem.h"

namespace {

using S = pxlDatabaseScanner;

bool isNumberStart(int type) {
  return type == S::kNumber || type == S::kUChar || type == S::kChar || type == S::kUShort || type == S::kShort ||
         type == S::kUInt || type == S::kInt;
}

bool isStringStart(int type) { return type == S::kString || type == S::kStringWord; }

pxlMatchNode::Kind comparisonKind(int type) {
  switch (type) {
    case S::kEqual: return pxlMatchNode::kEqual;
    case S::kNotEqual: return pxlMatchNode::kNotEqual;
    case S::kLessEqual: return pxlMatchNode::kLessEqual;
    case S::kGreaterEqual: return pxlMatchNode::kGreaterEqual;
    case '<': return pxlMatchNode::kLess;
    case '>': return pxlMatchNode::kGreater;
    default: return pxlMatchNode::Kind(-1);
  }
}

pxlMatchNode::Kind readKind(int type) {
  switch (type) {
    case S::kUChar: return pxlMatchNode::kUChar;
    case S::kChar: return pxlMatchNode::kChar;
    case S::kUShort: return pxlMatchNode::kUShort;
    case S::kShort: return pxlMatchNode::kShort;
    case S::kUInt: return pxlMatchNode::kUInt;
    default: return pxlMatchNode::kInt;
  }
}

using NodePtr = std::unique_ptr<pxlMatchNode>;

NodePtr combine(pxlMatchNode::Kind kind, NodePtr left, NodePtr right) {
  // Without a left operand the right one is the whole chain. Repeated calls group to the left: a
  // && b && c becomes (a && b) && c.
  if (!left) return right;
  return NodePtr(pxlMatchNode::binary(kind, left.release(), right.release()));
}

}  // namespace

bool pxlDatabaseParser::fail(const char* what) {
  int line = 0, column = 0;
  std::string text;
  if (!scanner_.describe(token_, line, text, column)) {
    pxlError(pxlSevError, "%s in format database file, line %d:\n%s\n%s^", what, 1, "", "");
    return false;
  }
  // Tabs where the line has tabs, so that the caret lines up however tabs are shown.
  std::string marker;
  for (int i = 0; i < column && i < int(text.size()); ++i) marker.push_back(text[size_t(i)] == '\t' ? '\t' : ' ');
  pxlError(pxlSevError, "%s in format database file, line %d:\n%s\n%s^", what, line, text.c_str(), marker.c_str());
  return false;
}

bool pxlDatabaseParser::parse() {
  advance();
  while (token_.type != S::kEnd) {
    if (token_.type != S::kFormat) return fail("parse error");
    advance();
    if (token_.type != S::kIdent) return fail("parse error");
    auto* entry = new pxlDatabaseEntry(token_.text.c_str(), dict_);
    // The constructor has already tried the insertion; an entry that did not fit is deleted here,
    // since the dictionary does not hold it.
    if (!entry->isInDictionary()) {
      delete entry;
      return fail("format database full");
    }
    advance();
    // The dictionary refers to the entry by now, so a failed clause leaves it there with the
    // attributes read so far.
    if (!parseAttributes(entry)) return false;
  }
  return true;
}

bool pxlDatabaseParser::parseAttributes(pxlDatabaseEntry* entry) {
  for (;;) {
    switch (token_.type) {
      case S::kEnd:
      // The token is left for parse(), which starts the next clause or stops.
      case S::kFormat: return true;
      case S::kMatch: {
        advance();
        pxlMatchNode* match = parseExpression();
        if (!match) return false;
        entry->setMatch(match);
        break;
      }
      case S::kDescription:
        advance();
        if (token_.type != S::kString) return fail("parse error");
        entry->setDescription(token_.text.c_str());
        advance();
        break;
      case S::kDso:
        advance();
        // A bare name has two or more characters and is not a keyword; the scanner gives a single
        // letter its own character code as type, which is refused here.
        if (token_.type != S::kIdent) return fail("parse error");
        entry->setDSOName(token_.text.c_str());
        advance();
        break;
      case S::kSubsystem:
        advance();
        if (token_.type != S::kIdent && token_.type != S::kString) return fail("parse error");
        entry->setSubsystem(token_.text.c_str());
        advance();
        break;
      case S::kSuffixes:
        if (!parseSuffixes(entry)) return false;
        break;
      case S::kAccess:
        advance();
        if (token_.type == S::kReadWrite)
          entry->setAccess(2);
        else if (token_.type == S::kReadOnly)
          entry->setAccess(0);
        else if (token_.type == S::kWriteOnly)
          entry->setAccess(1);
        else
          return fail("parse error");
        advance();
        break;
      default: return fail("parse error");
    }
  }
}

bool pxlDatabaseParser::parseSuffixes(pxlDatabaseEntry* entry) {
  advance();
  // The first suffix must be a bare identifier; those after a comma may also be quoted.
  if (token_.type != S::kIdent) return fail("parse error");
  auto* head = new pxlListItem;
  head->makeEmptyHead();
  entry->setSuffixes(head);  // the entry owns the list from here, also after an error
  head->append(new pxlSuffixItem(token_.text.c_str()));
  advance();
  while (token_.type == ',') {
    advance();
    if (token_.type != S::kIdent && token_.type != S::kString) return fail("parse error");
    head->append(new pxlSuffixItem(token_.text.c_str()));
    advance();
  }
  return true;
}

// Entered on the type word. Reads count numbers in parentheses: for string(0, 4) and a count of 2,
// values becomes {0, 4} and token_ the token after the closing parenthesis.
bool pxlDatabaseParser::parseOffsetArguments(int count, int values[2]) {
  advance();
  if (token_.type != '(') return fail("parse error");
  for (int i = 0; i < count; ++i) {
    advance();
    if (i > 0) {
      if (token_.type != ',') return fail("parse error");
      advance();
    }
    if (token_.type != S::kNumber) return fail("parse error");
    values[i] = token_.value;
  }
  advance();
  if (token_.type != ')') return fail("parse error");
  advance();
  return true;
}

pxlMatchNode* pxlDatabaseParser::parseNumberOperand() {
  if (token_.type == S::kNumber) {
    const int value = token_.value;
    advance();
    return pxlMatchNode::number(value);
  }
  if (!isNumberStart(token_.type)) {
    fail("parse error");
    return nullptr;
  }
  const pxlMatchNode::Kind kind = readKind(token_.type);
  int args[2] = {0, 0};
  if (!parseOffsetArguments(1, args)) return nullptr;
  return pxlMatchNode::header(kind, args[0]);
}

pxlMatchNode* pxlDatabaseParser::parseStringOperand() {
  if (token_.type == S::kString) {
    pxlMatchNode* node = pxlMatchNode::string(token_.text.c_str());
    advance();
    return node;
  }
  if (token_.type != S::kStringWord) {
    fail("parse error");
    return nullptr;
  }
  int args[2] = {0, 0};
  if (!parseOffsetArguments(2, args)) return nullptr;
  return pxlMatchNode::header(pxlMatchNode::kHeaderString, args[0], args[1]);
}

pxlMatchNode* pxlDatabaseParser::parseComparison() {
  if (isNumberStart(token_.type)) {
    // NodePtr frees the left operand if an error follows; binary() takes both over at the end.
    NodePtr left(parseNumberOperand());
    if (!left) return nullptr;
    const pxlMatchNode::Kind kind = comparisonKind(token_.type);
    if (int(kind) < 0) {
      fail("parse error");
      return nullptr;
    }
    advance();
    NodePtr right(parseNumberOperand());
    if (!right) return nullptr;
    return pxlMatchNode::binary(kind, left.release(), right.release());
  }
  if (isStringStart(token_.type)) {
    NodePtr left(parseStringOperand());
    if (!left) return nullptr;
    // Strings can be compared only for equality, and only with strings.
    if (token_.type != S::kEqual) {
      fail("parse error");
      return nullptr;
    }
    advance();
    NodePtr right(parseStringOperand());
    if (!right) return nullptr;
    return pxlMatchNode::binary(pxlMatchNode::kStringEqual, left.release(), right.release());
  }
  fail("parse error");
  return nullptr;
}

// Iterative, so that deep nesting costs heap rather than the thread's stack: one
// frame per open parenthesis, each holding the "||" operand built so far and the
// "&&" chain being built.
pxlMatchNode* pxlDatabaseParser::parseExpression() {
  struct Frame {
    NodePtr orLeft;
    NodePtr andChain;
  };
  std::vector<Frame> frames(1);
  // States the equivalent table-driven parse would hold: the clause around the
  // expression, then per level its parenthesis and the pending operands. The
  // levels below the innermost are summed as they are left behind.
  auto pending = [](const Frame& f) { return int64_t(f.orLeft ? 2 : 0) + (f.andChain ? 2 : 0); };
  int64_t lower = 0;

  for (;;) {
    while (token_.type == '(') {
      // For the text a && (( the check sees 4 + 2 + 2 = 8 at the first parenthesis, from two
      // frames and the pending a, and 4 + 3 + 2 = 9 at the second, because the level between them
      // holds nothing yet.
      lower += pending(frames.back());
      frames.emplace_back();
      if (4 + int64_t(frames.size()) + lower > kMaxDepth) {
        fail("parser stack overflow");
        return nullptr;
      }
      advance();
    }
    NodePtr term(parseComparison());
    if (!term) return nullptr;

    for (;;) {
      // Taken anew on each pass, because the vector's frames can move when it grows and one may be
      // popped below.
      Frame& f = frames.back();
      f.andChain = combine(pxlMatchNode::kAnd, std::move(f.andChain), std::move(term));
      if (token_.type == S::kAnd) break;
      if (token_.type == S::kOr) {
        // Moving from andChain leaves it null, so the next term starts a fresh chain. That gives
        // "&&" its precedence: a || b && c becomes a || (b && c).
        f.orLeft = combine(pxlMatchNode::kOr, std::move(f.orLeft), std::move(f.andChain));
        break;
      }
      NodePtr level = combine(pxlMatchNode::kOr, std::move(f.orLeft), std::move(f.andChain));
      // At the outermost level the expression ends at the first token that does not continue it.
      // parseAttributes() judges that token, so a stray closing parenthesis fails there.
      if (frames.size() == 1) return level.release();
      if (token_.type != ')') {
        fail("parse error");
        return nullptr;
      }
      frames.pop_back();
      // The level now on top has not changed since the inner parenthesis opened, so the same
      // amount comes off that was added.
      lower -= pending(frames.back());
      advance();
      term = std::move(level);  // the parenthesised level is a term of the level around it
    }
    advance();  // past "&&" or "||"
  }
}
