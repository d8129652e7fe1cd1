/*
 * Runs the VRML97 grammar, held as one small byte program per rule, over the lexer's tokens. The
 * parse method feeds text to the lexer, which calls step for each token. There the program on top
 * of a stack of rules goes on, calling other rules and performing actions, until it waits for the
 * next token. An error is kept in failure_ and stops all further reading. Then reportError turns
 * its code into a message; it quotes the lexer's current token, so the lexer must not have moved
 * on.
 */
#include "ZpVrmlParser.h"

#include <cstring>
#include <string>

#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpKeywordTables.h"
#include "ZpLog.h"
#include "ZpNodeCensus.h"
#include "ZpResource.h"
#include "ZpVProto.h"
#include "ZpVrmlError.h"
#include "ZpVrmlRules.h"

namespace {

using R = ZpVrmlRules;

constexpr uint32_t invalidHeaderError = 0xc00004ccu;
constexpr uint32_t emptyFileError = 0xc00004cdu;
constexpr uint32_t endOfFileError = 0xc00004ceu;
constexpr uint32_t lineError = 0xc00004cfu;
constexpr uint32_t tokenError = 0xc00004d0u;

// The message below names the limit.
static_assert(ZpVProto::maxFieldBytes == 32767);

// A result code, the id of its text resource, and the English text handed to the lookup along with
// the id.
struct ErrorMessage {
  int32_t code;
  int32_t id;
  char const* text;
};

// ZpVrmlTooManyNodes has no entry because errorText builds its message from the current limit. Any
// other code without an entry gets unknownError.
constexpr ErrorMessage errorMessages[] = {
    {ZpVrmlUnexpectedEnd, 0x400004ec, "unexpected end-of-file"},
    {ZpVrmlDataPastEnd, 0x400004eb, "unexpected data past end of VRML file"},
    {ZpVrmlNestedTooDeeply, 0x400004ef, "nodes nested too deeply"},
    {ZpVrmlTooManyFields, 0x400004f0, "too many fields: the values of one node's fields may take at most 32767 bytes"},
    {ZpVrmlProtoNameInUse, 0x4000060b, "attempted to define a PROTO with a name already in use"},
    {ZpVrmlFieldTypeMismatch, 0x400004ea, "mismatched field type"},
    {ZpVrmlIsTypeMismatch, 0x400004e9, "type of IS mapped values does not match"},
    {ZpVrmlIsClassMismatch, 0x400004e8, "class of IS mapped values does not match"},
    {ZpVrmlIsNameNotFound, 0x400004e7, "IS mapped name not found"},
    {ZpVrmlIsOutsideProto, 0x400005c1, "IS qualifier must be in a PROTO"},
    {ZpVrmlInvalidNumber, 0x400004e5, "invalid number"},
    {ZpVrmlFieldNotFound, 0x400004e4, "field not found"},
    {ZpVrmlNodeNotFound, 0x400004e3, "node not found"},
    {ZpVrmlDefNameNotFound, 0x400004e2, "DEF name not found"},
    {ZpVrmlFieldTypeExpected, 0x400004e1, "field type expected"},
    {ZpVrmlToExpected, 0x400004e0, "TO expected"},
    {ZpVrmlPeriodExpected, 0x400004df, ". expected"},
    {ZpVrmlExposedFieldExpected, 0x400004de, "exposedField expected"},
    {ZpVrmlEventOutExpected, 0x400004dd, "eventOut expected"},
    {ZpVrmlEventInExpected, 0x400004dc, "eventIn expected"},
    {ZpVrmlFieldExpected, 0x400004db, "field expected"},
    {ZpVrmlCloseBracketExpected, 0x400004da, "] expected"},
    {ZpVrmlOpenBracketExpected, 0x400004d9, "[ expected"},
    {ZpVrmlCloseBraceExpected, 0x400004d8, "} expected"},
    {ZpVrmlOpenBraceExpected, 0x400004d7, "{ expected"},
    {ZpVrmlNodeNameExpected, 0x400004d6, "node name expected"},
    {ZpVrmlInvalidValue, 0x400004d5, "invalid value"},
    {ZpVrmlInvalidSymbol, 0x400004d4, "invalid symbol"},
    {ZpVrmlInvalidUseName, 0x400004d3, "invalid USE name"},
    {ZpVrmlInvalidDefName, 0x400004d2, "invalid DEF name"},
    {ZpVrmlInvalidHeader, 0x400004d1, "invalid header line"},
    {ZpVrmlInternalError, 0x400004ed, "internal error"},
};
constexpr ErrorMessage unknownError = {0, 0x400004ee, "*** UNKNOWN ERROR NUMBER ***"};

// A field type keyword that names a type with field objects (not MFBool, and MFImage
// has no keyword).
bool isFieldTypeToken(int32_t token) {
  // The keyword tokens from SFBool on must keep the order of the field types, since the difference
  // is used as the type, here and in step.
  int32_t const type = token - ZpTokenSFBool;
  return token >= ZpTokenSFBool && token <= ZpTokenMFVec3f && type != ZpField::MFBool && type != ZpField::MFImage;
}

// Without the globals object the parser gets a default set instead of failing.
ZpParserDictionaries appDictionaries() {
  auto* const globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
  if (globals == nullptr) return {};
  return {globals->getProtoDict(), globals->getKeywordDict(), globals->getPunctuationDict()};
}

}  // namespace

ZpVrmlParser::ZpVrmlParser(ZpSceneManager* sceneManager) : ZpVrmlParser(sceneManager, appDictionaries()) {}

ZpVrmlParser::ZpVrmlParser(ZpSceneManager* sceneManager, ZpParserDictionaries const& dictionaries)
    : dictionaries_(dictionaries),
      lexer_(dictionaries.keywords, dictionaries.punctuation),
      actions_(sceneManager, dictionaries.protos, messages_),
      sceneManager_(sceneManager) {
  // The programs are looked up once, so that step can index them by rule for every token.
  for (int rule = 0; rule < R::ruleCount; ++rule) {
    programs_[rule] = R::table().program(rule);
    runPosition_[rule] = noRun;
  }
  // A list waits between its elements at the "]" it may end with; the lists of numbers
  // and of strings let the lexer read their elements there.
  for (int const type : {ZpField::MFColor, ZpField::MFFloat, ZpField::MFInt32, ZpField::MFRotation, ZpField::MFTime,
                         ZpField::MFVec2f, ZpField::MFVec3f, ZpField::MFString}) {
    int const rule = R::firstValueRule + type;
    std::span<uint8_t const> const code = programs_[rule];
    // The walk goes from operation to operation and steps over operands, because an operand byte
    // may happen to equal the token code of "]".
    for (size_t i = 0; i < code.size(); ++i) {
      if (code[i] == ZpTokenCloseBracket) {
        runPosition_[rule] = static_cast<uint16_t>(i);
        break;
      }
      // Skips the operand.
      if (R::isExpect(code[i]) || (code[i] >= R::Jump && code[i] <= R::Fail)) ++i;
    }
  }
  // The stack holds the rules still open, the start rule at the bottom. Once it is empty, the
  // grammar is complete.
  stack_.push_back({static_cast<uint8_t>(R::startRule), 0});
}

ZpVrmlParser::~ZpVrmlParser() {
  // Ends the input for a caller that did not, so that a file cut short is still reported. If parse
  // had already failed, the call below only returns the kept failure, which is then reported here.
  if (!stack_.empty() && errorCount_ == 0 && !abandoned_) {
    int32_t const result = parse(nullptr, -1, 0);
    if (result != 0) reportError(result);
  }
}

// A length of -1 ends the input. Returns 0 once the file is accepted, -1 while more is needed, and
// otherwise an error code.
int32_t ZpVrmlParser::parse(char const* data, long length, long) {
  // Once an error has been reported, further text is ignored and answered with 0, so one bad file
  // does not give a message per chunk.
  if (errorCount_ > 0) return 0;
  if (failure_ != 0) return failure_;
  int32_t result;
  if (length == -1) {
    result = lexer_.finish(*this);
  } else if (length < 0 || (data == nullptr && length > 0)) {
    result = ZpVrmlInternalError;
  } else {
    result = lexer_.lex(data, static_cast<size_t>(length), *this);
    // The lexer answers -1 for every chunk it uses up, so an end of file accepted along the way is
    // read from its flag.
    if (result == ZpVrmlNeedMore && lexer_.accepted()) result = ZpVrmlAccepted;
  }
  // An error leaves the grammar in the middle of a rule: nothing more may be read. A list
  // of strings cut short keeps what was read of it, as every list does.
  if (result != ZpVrmlAccepted && result != ZpVrmlNeedMore) {
    failure_ = result;
    actions_.finishStrings();
  }
  // Runs at the end of the input or at the first failure; after a failure the early returns above
  // keep it from running again.
  if (length == -1 || failure_ != 0) actions_.reportGathered();
  return result;
}

// Runs the grammar for one token. At most one expect operation takes the token; the program then
// goes on through the actions behind it, while the lexer still holds the token's text, and stops
// at the next expect. Returns -1 to go on, 0 for the accepted end of file, or an error.
int32_t ZpVrmlParser::step(int32_t token, bool& skipLine) {
  // A value run holds only for the gap after one token; aimValueRun sets it again if the list is
  // still waiting.
  lexer_.setValueRun(nullptr);
  bool consumed = false;
  for (;;) {
    // With no rule left, a token taken by the last one is fine, and the next must be the end of
    // the file.
    if (stack_.empty()) {
      if (consumed) return ZpVrmlNeedMore;
      return token == ZpTokenEndOfFile ? ZpVrmlAccepted : ZpVrmlDataPastEnd;
    }
    // Runs the top entry's program until the stack changes; the position lives in a
    // local meanwhile and is written back before anything else may read it.
    StackEntry* const entry = &stack_.back();
    uint8_t const* const code = programs_[entry->rule].data();
    size_t const size = programs_[entry->rule].size();
    size_t position = entry->position;
    // Moves to the label at target, which every jump must land on.
    auto const jumpTo = [&](ptrdiff_t target) {
      // The target is checked against the program's bounds and must hold a Label; the position
      // then moves just behind it.
      if (target < 0 || static_cast<size_t>(target) >= size || code[target] != R::Label) return false;
      position = static_cast<size_t>(target) + 1;
      return true;
    };
    for (bool sameEntry = true; sameEntry;) {
      if (position >= size) return ZpVrmlInternalError;
      uint8_t const op = code[position++];

      if (R::isExpect(op)) {
        if (consumed) {
          // Points back at the expect operation itself, so that the next token is tested against
          // it.
          entry->position = static_cast<uint16_t>(position - 1);
          if (entry->position == runPosition_[entry->rule]) aimValueRun(*entry);
          return ZpVrmlNeedMore;
        }
        if (position >= size) return ZpVrmlInternalError;
        bool match;
        if (op == R::AnyFieldType) {
          match = isFieldTypeToken(token);
          if (match) actions_.setFieldType(token - ZpTokenSFBool);
        } else {
          match = op == token;
        }
        // The signed operand says what a mismatch does. Zero or less is returned as the result,
        // such as -17 for a missing "}". A positive one is a jump counted from the operand's own
        // place: 5 at position 11 leads to the label at 16. The token is not consumed by the jump,
        // so the next alternative tests it too.
        auto const operand = static_cast<int8_t>(code[position]);
        if (match) {
          consumed = true;
          ++position;
        } else if (operand <= 0) {
          entry->position = static_cast<uint16_t>(position);
          return operand;
        } else if (!jumpTo(static_cast<ptrdiff_t>(position) + operand)) {
          return ZpVrmlInternalError;
        }
        continue;
      }

      if (int const rule = R::calledRule(op); rule >= 0) {
        if (rule >= R::ruleCount) return ZpVrmlInternalError;
        // The caller's position is saved behind the call, where it resumes once the new rule is
        // popped. After the push entry may no longer be used, so the loop is left and the top is
        // fetched again.
        entry->position = static_cast<uint16_t>(position);
        stack_.push_back({static_cast<uint8_t>(rule), 0});
        break;
      }

      switch (op) {
        case R::Done:
        case R::Return:
        case R::Empty:
          // Done sets the flag and Empty clears it for a later JumpIfSet in the caller; Return
          // leaves it as it was.
          if (op != R::Return) resultFlag_ = op == R::Done;
          if (entry->rule == R::firstValueRule + ZpField::SFImage) actions_.imageEnd();
          // Value rules are numbered by field type: those from multiOffset up end a list, those
          // below it a single value.
          if (entry->rule >= R::firstValueRule + ZpField::multiOffset && entry->rule < R::firstValueRule + ZpField::typeCount)
            actions_.valueEnd();
          else if (entry->rule >= R::firstValueRule && entry->rule < R::firstValueRule + ZpField::multiOffset)
            actions_.singleValueEnd();
          stack_.pop_back();
          sameEntry = false;
          break;
        case R::Label:
          break;
        case R::Jump:
        case R::JumpAbsolute:
        case R::JumpIfSet:
        case R::Fail: {
          if (position >= size) return ZpVrmlInternalError;
          // Jumps count from the operand's place, already passed when the jump is not taken. Only
          // JumpAbsolute with an operand of 0 or more counts from the program's start; an operand
          // of -10 at position 40 leads to the label at 30.
          auto const at = static_cast<ptrdiff_t>(position);
          auto const operand = static_cast<int8_t>(code[position++]);
          if (op == R::Fail) {
            entry->position = static_cast<uint16_t>(position);
            return operand;
          }
          if (op == R::JumpIfSet && !resultFlag_) break;
          ptrdiff_t const target = (op == R::JumpAbsolute && operand >= 0) ? operand : at + operand;
          if (!jumpTo(target)) return ZpVrmlInternalError;
          break;
        }
        default:
          if (op < R::FirstAction || op > R::LastAction) return ZpVrmlInternalError;
          // Written back first, because perform may push an entry and make entry unusable.
          entry->position = static_cast<uint16_t>(position);
          if (int32_t const result = perform(op, token, skipLine); result != 0) return result;
          // A field value pushes its value rule.
          if (op == R::FieldValue) sameEntry = false;
          break;
      }
    }
  }
}

// Called when a list rule waits at its "]", to let the lexer pass the elements straight to the
// field.
void ZpVrmlParser::aimValueRun(StackEntry const& entry) {
  ZpParserNodeEntry* const node = actions_.getCurrentScope()->top();
  // The rule was chosen by the field's type; a field dropped or of another type takes
  // its tokens one by one.
  if (node == nullptr || node->field == nullptr || node->field->getType() != entry.rule - R::firstValueRule) return;
  // The number run is tried first, then the string run; if neither fits the field, no run is set
  // and the elements arrive as tokens.
  if (numbers_.aim(node)) lexer_.setValueRun(&numbers_);
  else if (strings_.aim(node, actions_.pendingStrings())) lexer_.setValueRun(&strings_);
}

// Handles the actions that need the rule stack or the lexer's line skipping, and leaves the rest
// to actions_.
int32_t ZpVrmlParser::perform(uint8_t action, int32_t token, bool& skipLine) {
  switch (action) {
    case R::FieldValue: {
      int32_t const type = actions_.getFieldType();
      // The type becomes a rule number below, so one out of range would select a rule that is not
      // a value rule.
      if (type < 0 || type >= ZpField::typeCount) return ZpVrmlInternalError;
      actions_.valueStart();
      stack_.push_back({static_cast<uint8_t>(R::firstValueRule + type), 0});
      return 0;
    }
    // The text itself is compared, not the number, so "2.00" is refused.
    case R::HeaderVersion: return lexer_.textView() == "2.0" ? 0 : ZpVrmlInvalidHeader;
    case R::HeaderEncoding:
      if (lexer_.textView() != "utf8") return ZpVrmlInvalidHeader;
      // Whatever follows "utf8" on the header line is a comment, and the lexer drops it.
      skipLine = true;
      return 0;
    default: return actions_.perform(static_cast<R::Action>(action), lexer_, token);
  }
}

VbString ZpVrmlParser::errorText(long code) {
  if (code == ZpVrmlTooManyNodes)
    return VbString(("the world would hold more than " + std::to_string(ZpNodeCensus::limit()) + " nodes (" +
                     ZpNodeCensus::kSetting + "); the file is refused")
                        .c_str());
  ErrorMessage const* message = &unknownError;
  for (ErrorMessage const& m : errorMessages)
    if (m.code == code) message = &m;
  // The string found must be given back with freeString, so the result is made from it first.
  char* text = ZpResource::findString(message->id, message->text);
  VbString result(text);
  ZpResource::freeString(text);
  return result;
}

void ZpVrmlParser::reportError(long code) {
  // Every file the world reads after it met its node bound is refused; the first says why.
  if (code == ZpVrmlTooManyNodes && !ZpNodeCensus::firstRefusal(sceneManager_)) {
    // The refusal is counted even without a message, which keeps parse and the destructor quiet
    // about this file.
    ++errorCount_;
    return;
  }
  VbString message = errorText(code);
  // requester_, when set, is added to tell which request the refused file belongs to.
  if (code == ZpVrmlTooManyNodes && !requester_.empty())
    message = VbString(std::string(message.getString()) + ", in " + requester_);
  char const* const text = lexer_.text();
  ZpVrmlLexer::Kind const kind = lexer_.kind();
  // The marker texts count only on the tokens the lexer gave them to, so a string
  // that happens to read "#EOF" is still quoted.
  if (kind == ZpVrmlLexer::Header && std::strcmp(text, "#VRML") == 0) {
    ZpLog::postError(invalidHeaderError, "Invalid header. Invalid VRML or file is missing.");
  } else if (kind == ZpVrmlLexer::Header && std::strcmp(text, "#EMPTY") == 0) {
    std::string const file = messages_.quotedSource();
    if (file.empty())
      ZpLog::postError(emptyFileError, "File is empty");
    else
      ZpLog::postError(emptyFileError, "File is empty: %s", file.c_str());
  } else if (kind == ZpVrmlLexer::EndOfFile && std::strcmp(text, "#EOF") == 0) {
    // The file's own last line, and the node its end left open.
    std::string end = messages_.at(lexer_.endLine());
    if (lexer_.endedByNul()) end += " (a NUL byte ends the text there)";
    // Named in the message because the missing brace often belongs far above the last line.
    std::string const open = actions_.innermostOpenNode();
    if (open.empty())
      ZpLog::postError(endOfFileError, "Unexpected end of file %s: %s", end.c_str(), message.getString());
    else
      ZpLog::postError(endOfFileError, "Unexpected end of file %s: %s; %s is left open", end.c_str(),
                       message.getString(), open.c_str());
  } else if (code == ZpVrmlDataPastEnd && lexer_.endedByNul()) {
    messages_.error(text[0] != '\0' ? tokenError : lineError, text, lexer_.line(), "%s; a NUL byte at line %d ended the text",
                    message.getString(), lexer_.endLine());
  } else {
    // The token's text may be empty, as for the string "" or one whose text was taken; the message
    // then gives the line only.
    messages_.error(text[0] != '\0' ? tokenError : lineError, text, lexer_.line(), "%s", message.getString());
  }
  // From here on parse answers 0, and the destructor does not report again.
  ++errorCount_;
}

void ZpVrmlParser::dumpStateStack() {
  ZpLog::postTrace("State stack\n");
  ZpLog::postTrace("-----------\n");
  // Goes from the start rule to the innermost one; each position is the one last written back by
  // step.
  for (size_t i = 0; i < stack_.size(); ++i)
    ZpLog::postTrace("state[%d] = %d, %d\n", static_cast<int>(i), static_cast<int>(stack_[i].rule),
                     static_cast<int>(stack_[i].position));
  ZpLog::postTrace("\n");
}
