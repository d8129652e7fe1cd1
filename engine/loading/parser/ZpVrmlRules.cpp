/*
 * Builds the VRML97 grammar as byte programs, one per rule number, for an engine that walks them
 * token by token. Each rule function writes its program through an Assembler, whose finish turns
 * labels into one-byte distances, and the constructor stores it under the number other rules pass
 * to call. A rule answers its caller with one flag: Done sets it, Empty clears it, and JumpIfSet
 * tests it. A whole file enters at rule 33 and descends through statements, nodes and bodies to
 * values. The table is built on first use and then shared, read-only.
 */
#include "ZpVrmlRules.h"

#include <cstdlib>
#include <utility>

#include "ZpKeywordTables.h"
#include "ZpVrmlError.h"

namespace {

using R = ZpVrmlRules;

// Writes one rule program with named labels; distances are filled in at the end.
class Assembler {
public:
  using Label = int;

  Label newLabel() {
    // A label is an index into labels_; -1 marks it as not yet placed, which finish refuses if a
    // jump uses it.
    labels_.push_back(-1);
    return static_cast<Label>(labels_.size() - 1);
  }
  Label here() {
    Label const label = newLabel();
    place(label);
    return label;
  }
  void place(Label label) {
    // The label's position is that of its own marker byte, so a jump lands on the marker, and the
    // marker counts in the distances of jumps across it.
    labels_[static_cast<size_t>(label)] = static_cast<int>(code_.size());
    code_.push_back(R::Label);
  }
  // token!error
  void expect(int token, int error) {
    code_.push_back(static_cast<uint8_t>(token));
    // The code has to fit a signed byte, as the cast keeps just the low eight bits.
    code_.push_back(static_cast<uint8_t>(static_cast<int8_t>(error)));
  }
  // if-token: on a mismatch, go on at label.
  void expectElse(int token, Label otherwise) {
    // Same two-byte shape as expect, with no opcode to tell them apart: the second byte holds a
    // distance instead of an error code. The rules below use it for forward labels only, so that
    // distance is positive.
    code_.push_back(static_cast<uint8_t>(token));
    operand(otherwise);
  }
  void jump(Label label) {
    code_.push_back(R::Jump);
    operand(label);
  }
  void jumpIfSet(Label label) {
    code_.push_back(R::JumpIfSet);
    operand(label);
  }
  void act(R::Action action) { code_.push_back(action); }
  // The rule number travels inside the single call byte, so a call takes one byte and no operand.
  void call(int rule) { code_.push_back(R::call(rule)); }
  void done() { code_.push_back(R::Done); }
  void empty() { code_.push_back(R::Empty); }
  void fail(int error) {
    code_.push_back(R::Fail);
    code_.push_back(static_cast<uint8_t>(static_cast<int8_t>(error)));
  }

  std::vector<uint8_t> finish() {
    for (auto [at, label] : fixups_) {
      int const target = labels_[static_cast<size_t>(label)];
      // Measured from the operand byte, not from the opcode before it. In boolRule the operand is
      // byte 1 and the label notTrue byte 4, so 3 is stored; in listRule the jump back has its
      // operand at byte 9 and its label at byte 2, so -7 is stored.
      int const distance = target - static_cast<int>(at);
      // A broken table is a build defect, not an input error.
      if (target < 0 || distance == 0 || distance < -128 || distance > 127) std::abort();
      code_[at] = static_cast<uint8_t>(static_cast<int8_t>(distance));
    }
    // Positions in a program are kept as uint16_t by the parser, which also reserves 0xffff for
    // "no run"; with this limit the last index is at most 0xfffe.
    if (code_.size() > 0xffff) std::abort();
    // Moves the program out, so an Assembler is good for one finish.
    return std::move(code_);
  }

private:
  void operand(Label label) {
    // Recorded before the placeholder is pushed, so the size is the index the placeholder is about
    // to get.
    fixups_.emplace_back(code_.size(), label);
    code_.push_back(0);
  }

  std::vector<uint8_t> code_;
  std::vector<int> labels_;
  std::vector<std::pair<size_t, Label>> fixups_;
};

// 33: the file.
std::vector<uint8_t> fileRule() {
  Assembler a;
  a.expect(ZpTokenHeader, ZpVrmlInvalidHeader);
  a.expect(ZpTokenNumber, ZpVrmlInvalidHeader);
  a.act(R::HeaderVersion);
  a.expect(ZpTokenIdentifier, ZpVrmlInvalidHeader);
  a.act(R::HeaderEncoding);
  a.call(0);
  a.done();
  return a.finish();
}

// 0: statements.
std::vector<uint8_t> statementsRule() {
  Assembler a;
  auto const loop = a.here();
  auto const notProto = a.newLabel(), notExtern = a.newLabel(), notRoute = a.newLabel();
  a.expectElse(ZpTokenPROTO, notProto);
  a.call(1);
  a.jump(loop);
  a.place(notProto);
  a.expectElse(ZpTokenEXTERNPROTO, notExtern);
  a.call(2);
  a.jump(loop);
  a.place(notExtern);
  a.expectElse(ZpTokenROUTE, notRoute);
  a.call(3);
  a.jump(loop);
  a.place(notRoute);
  // None of the three keywords matched, so the token may start a node. Rule 4 clears the flag when
  // it does not, which ends the loop; an empty file or PROTO body thus still ends in Done.
  a.call(4);
  a.jumpIfSet(loop);
  a.done();
  return a.finish();
}

// 1: PROTO.
std::vector<uint8_t> protoRule() {
  Assembler a;
  a.expect(ZpTokenIdentifier, ZpVrmlNodeNameExpected);
  // An action that keeps a name stands right behind the match of its token, before the next match
  // replaces the current token.
  a.act(R::ProtoName);
  a.expect(ZpTokenOpenBracket, ZpVrmlOpenBracketExpected);
  a.call(29);
  a.expect(ZpTokenCloseBracket, ZpVrmlCloseBracketExpected);
  a.expect(ZpTokenOpenBrace, ZpVrmlOpenBraceExpected);
  a.act(R::BodyStart);
  a.call(0);
  a.expect(ZpTokenCloseBrace, ZpVrmlCloseBraceExpected);
  a.act(R::BodyEnd);
  a.done();
  return a.finish();
}

// 2: EXTERNPROTO.
std::vector<uint8_t> externProtoRule() {
  Assembler a;
  a.expect(ZpTokenIdentifier, ZpVrmlNodeNameExpected);
  a.act(R::ExternProtoName);
  a.expect(ZpTokenOpenBracket, ZpVrmlOpenBracketExpected);
  a.call(30);
  a.expect(ZpTokenCloseBracket, ZpVrmlCloseBracketExpected);
  a.act(R::UrlListStart);
  // Type 18 gives rule 25, the list whose element is rule 14, SFString. So one bare string, a
  // bracketed list and an empty [] all pass here.
  a.call(R::firstValueRule + 18);  // the MFString list
  a.act(R::UrlListEnd);
  a.done();
  return a.finish();
}

// 3: ROUTE.
std::vector<uint8_t> routeRule() {
  Assembler a;
  a.expect(ZpTokenIdentifier, ZpVrmlNodeNameExpected);
  a.act(R::RouteFromNode);
  a.expect(ZpTokenPeriod, ZpVrmlPeriodExpected);
  a.expect(ZpTokenIdentifier, ZpVrmlEventOutExpected);
  a.act(R::RouteFromField);
  a.expect(ZpTokenTO, ZpVrmlToExpected);
  a.expect(ZpTokenIdentifier, ZpVrmlNodeNameExpected);
  a.act(R::RouteToNode);
  a.expect(ZpTokenPeriod, ZpVrmlPeriodExpected);
  a.expect(ZpTokenIdentifier, ZpVrmlEventInExpected);
  a.act(R::RouteToField);
  a.done();
  return a.finish();
}

// 4: a node, optional: DEF name, USE name, a node type, or Script.
std::vector<uint8_t> nodeRule() {
  Assembler a;
  auto const noDef = a.newLabel(), types = a.newLabel(), notType = a.newLabel(), notScript = a.newLabel();
  a.expectElse(ZpTokenDEF, noDef);
  a.expect(ZpTokenIdentifier, ZpVrmlInvalidDefName);
  a.act(R::DefName);
  // Skips the USE test: a DEF name is followed by a node type or Script.
  a.jump(types);
  a.place(noDef);
  a.expectElse(ZpTokenUSE, types);
  a.expect(ZpTokenIdentifier, ZpVrmlInvalidUseName);
  a.act(R::UseName);
  // A USE has no body, yet closes with the same NodeDone as a full node.
  a.act(R::NodeDone);
  a.done();
  a.place(types);
  a.expectElse(ZpTokenIdentifier, notType);
  a.act(R::NodeType);
  a.expect(ZpTokenOpenBrace, ZpVrmlOpenBraceExpected);
  a.call(5);
  a.expect(ZpTokenCloseBrace, ZpVrmlCloseBraceExpected);
  a.act(R::NodeDone);
  a.done();
  a.place(notType);
  // Script has a token of its own because its body, rule 31, also takes declarations; the rest
  // matches the branch above.
  a.expectElse(ZpTokenScript, notScript);
  a.act(R::NodeType);
  a.expect(ZpTokenOpenBrace, ZpVrmlOpenBraceExpected);
  a.call(31);
  a.expect(ZpTokenCloseBrace, ZpVrmlCloseBraceExpected);
  a.act(R::NodeDone);
  a.done();
  a.place(notScript);
  // No token fitted. Callers decide what that means: rule 0 ends its statements, rule 32 reports
  // an error.
  a.empty();
  return a.finish();
}

// 5: a node body.
std::vector<uint8_t> nodeBodyRule() {
  Assembler a;
  auto const loop = a.newLabel();
  // The first element is read apart from the loop so that the flag tells whether there was one: {}
  // gives Empty, one or more elements give Done. Rule 4 ignores the answer, but rule 31 needs it
  // to know when to stop.
  a.call(34);
  a.jumpIfSet(loop);
  a.empty();
  a.place(loop);
  a.call(34);
  a.jumpIfSet(loop);
  a.done();
  return a.finish();
}

// 6: a field value, read by the value rule of the current field type.
std::vector<uint8_t> fieldValueRule() {
  Assembler a;
  // The type is known only while parsing, so an action picks the value rule instead of a fixed
  // call. Each call of rule 6 follows a FieldName action for the field concerned.
  a.act(R::FieldValue);
  a.done();
  return a.finish();
}

// 7: SFBool.
std::vector<uint8_t> boolRule() {
  Assembler a;
  auto const notTrue = a.newLabel();
  a.expectElse(ZpTokenTRUE, notTrue);
  a.act(R::ValueToken);
  a.done();
  a.place(notTrue);
  a.expect(ZpTokenFALSE, ZpVrmlInvalidValue);
  a.act(R::ValueToken);
  a.done();
  return a.finish();
}

// Values of a fixed count of numbers (SFColor, SFFloat, SFInt32, SFRotation, SFTime,
// SFVec2f, SFVec3f) or one string.
std::vector<uint8_t> tokensRule(int token, int count) {
  Assembler a;
  for (int i = 0; i < count; ++i) {
    // Each number is required. In a list of three-number elements, [1 2 3 4] reads 1 2 3 as one
    // element, starts a second with 4 and fails at the bracket with ZpVrmlInvalidValue.
    a.expect(token, ZpVrmlInvalidValue);
    a.act(R::ValueToken);
  }
  a.done();
  return a.finish();
}

// 10: SFImage: width, height, components, then any number of pixels.
std::vector<uint8_t> imageRule() {
  Assembler a;
  for (int i = 0; i < 3; ++i) {
    a.expect(ZpTokenNumber, ZpVrmlInvalidValue);
    a.act(R::ValueToken);
  }
  auto const loop = a.here();
  auto const end = a.newLabel();
  // The pixels end at the first token that is not a number; the grammar does not compare their
  // count with width and height.
  a.expectElse(ZpTokenNumber, end);
  a.act(R::ValueToken);
  a.jump(loop);
  a.place(end);
  a.done();
  return a.finish();
}

// 12: SFNode: NULL or a node.
std::vector<uint8_t> nodeValueRule() {
  Assembler a;
  auto const notNull = a.newLabel();
  a.expectElse(ZpTokenNULL, notNull);
  a.act(R::NullNode);
  a.done();
  a.place(notNull);
  // Rule 32 rather than 4, so that a value which is neither NULL nor a node is an error instead of
  // an empty answer.
  a.call(32);
  a.done();
  return a.finish();
}

// 18-28: a list of elements read by elementRule, bracketed, or a single element.
std::vector<uint8_t> listRule(int elementRule) {
  Assembler a;
  auto const single = a.newLabel(), element = a.newLabel();
  a.expectElse(ZpTokenOpenBracket, single);
  auto const loop = a.here();
  // Tested before each element, so [] is a valid empty list. The loop cannot spin on a bad token,
  // because each element rule either takes a token or fails.
  a.expectElse(ZpTokenCloseBracket, element);
  a.done();
  a.place(element);
  a.call(elementRule);
  a.jump(loop);
  a.place(single);
  a.call(elementRule);
  a.done();
  return a.finish();
}

// 29: a PROTO interface, with a value for each field and exposedField.
std::vector<uint8_t> protoInterfaceRule() {
  Assembler a;
  auto const loop = a.here();
  auto const notExposed = a.newLabel(), notField = a.newLabel(), notIn = a.newLabel(), end = a.newLabel();
  a.expectElse(ZpTokenExposedField, notExposed);
  a.expect(R::AnyFieldType, ZpVrmlFieldTypeExpected);
  a.expect(ZpTokenIdentifier, ZpVrmlExposedFieldExpected);
  // Both actions use the same identifier, as no token is matched between them: first the
  // declaration, then the name for the value that rule 6 reads.
  a.act(R::DeclareExposedField);
  a.act(R::FieldName);
  a.call(6);
  a.jump(loop);
  a.place(notExposed);
  a.expectElse(ZpTokenField, notField);
  a.expect(R::AnyFieldType, ZpVrmlFieldTypeExpected);
  a.expect(ZpTokenIdentifier, ZpVrmlFieldExpected);
  a.act(R::DeclareField);
  a.act(R::FieldName);
  a.call(6);
  a.jump(loop);
  a.place(notField);
  a.expectElse(ZpTokenEventIn, notIn);
  a.expect(R::AnyFieldType, ZpVrmlFieldTypeExpected);
  a.expect(ZpTokenIdentifier, ZpVrmlEventInExpected);
  a.act(R::DeclareEventIn);
  // Events carry no value, so the loop resumes right after the declaration.
  a.jump(loop);
  a.place(notIn);
  a.expectElse(ZpTokenEventOut, end);
  a.expect(R::AnyFieldType, ZpVrmlFieldTypeExpected);
  a.expect(ZpTokenIdentifier, ZpVrmlEventOutExpected);
  a.act(R::DeclareEventOut);
  a.jump(loop);
  a.place(end);
  // Any other token ends the interface without an error here; rule 1 then demands the closing
  // bracket, so a misspelt keyword is reported as ZpVrmlCloseBracketExpected.
  a.done();
  return a.finish();
}

// 30: an EXTERNPROTO interface: declarations without values.
std::vector<uint8_t> externInterfaceRule() {
  Assembler a;
  auto const loop = a.here();
  struct Kind {
    int keyword;
    int nameError;
    R::Action declare;
  };
  static constexpr Kind kinds[] = {
      {ZpTokenField, ZpVrmlFieldExpected, R::DeclareField},
      {ZpTokenExposedField, ZpVrmlExposedFieldExpected, R::DeclareExposedField},
      {ZpTokenEventIn, ZpVrmlEventInExpected, R::DeclareEventIn},
      {ZpTokenEventOut, ZpVrmlEventOutExpected, R::DeclareEventOut},
  };
  // The keywords differ, so their order does not matter. A value written after a name matches none
  // of them, ends the rule and makes rule 2 report the missing bracket.
  for (Kind const& kind : kinds) {
    auto const next = a.newLabel();
    a.expectElse(kind.keyword, next);
    a.expect(R::AnyFieldType, ZpVrmlFieldTypeExpected);
    a.expect(ZpTokenIdentifier, kind.nameError);
    a.act(kind.declare);
    a.jump(loop);
    a.place(next);
  }
  a.done();
  return a.finish();
}

// 31: a Script body: its own field and event declarations, then ordinary fields.
std::vector<uint8_t> scriptBodyRule() {
  Assembler a;
  auto const loop = a.here();
  auto const notField = a.newLabel(), fieldValue = a.newLabel();
  a.expectElse(ZpTokenField, notField);
  a.expect(R::AnyFieldType, ZpVrmlFieldTypeExpected);
  a.expect(ZpTokenIdentifier, ZpVrmlFieldExpected);
  a.act(R::DeclareField);
  a.act(R::FieldName);
  // A field needs one or the other: IS with the name it maps to, or a value.
  a.expectElse(ZpTokenIS, fieldValue);
  a.expect(ZpTokenIdentifier, ZpVrmlFieldExpected);
  a.act(R::IsName);
  a.jump(loop);
  a.place(fieldValue);
  a.call(6);
  a.jump(loop);
  a.place(notField);

  struct Event {
    int keyword;
    int nameError;
    R::Action declare;
  };
  static constexpr Event events[] = {
      {ZpTokenEventIn, ZpVrmlEventInExpected, R::DeclareEventIn},
      {ZpTokenEventOut, ZpVrmlEventOutExpected, R::DeclareEventOut},
  };
  for (Event const& event : events) {
    auto const next = a.newLabel(), noIs = a.newLabel();
    a.expectElse(event.keyword, next);
    a.expect(R::AnyFieldType, ZpVrmlFieldTypeExpected);
    a.expect(ZpTokenIdentifier, event.nameError);
    a.act(event.declare);
    a.act(R::FieldName);
    a.expectElse(ZpTokenIS, noIs);
    a.expect(ZpTokenIdentifier, event.nameError);
    a.act(R::IsName);
    // IS is optional for an event, so both paths meet here before going round again.
    a.place(noIs);
    a.jump(loop);
    a.place(next);
  }

  // Takes a whole run of ordinary elements, then returns to the declarations, so the two may be
  // mixed in any order. An exposedField declaration fits neither: rule 5 answers Empty, this rule
  // ends, and rule 4 reports ZpVrmlCloseBraceExpected.
  a.call(5);
  a.jumpIfSet(loop);
  a.empty();
  return a.finish();
}

// 32: a node that must be there.
std::vector<uint8_t> nodeRequiredRule() {
  Assembler a;
  auto const found = a.newLabel();
  a.call(4);
  a.jumpIfSet(found);
  // Turns the Empty of the optional rule 4 into an error, for places where a node may not be left
  // out.
  a.fail(ZpVrmlNodeNameExpected);
  a.place(found);
  a.done();
  return a.finish();
}

// 34: one element of a node body.
std::vector<uint8_t> bodyElementRule() {
  Assembler a;
  auto const notRoute = a.newLabel(), notProto = a.newLabel(), notExtern = a.newLabel(), notField = a.newLabel(),
             value = a.newLabel();
  a.expectElse(ZpTokenROUTE, notRoute);
  a.call(3);
  a.done();
  a.place(notRoute);
  a.expectElse(ZpTokenPROTO, notProto);
  a.call(1);
  a.done();
  a.place(notProto);
  a.expectElse(ZpTokenEXTERNPROTO, notExtern);
  a.call(2);
  a.done();
  a.place(notExtern);
  // Inside a body a plain identifier is a field name, while in rule 0 it is a node type.
  a.expectElse(ZpTokenIdentifier, notField);
  a.act(R::FieldName);
  a.expectElse(ZpTokenIS, value);
  a.expect(ZpTokenIdentifier, ZpVrmlFieldExpected);
  a.act(R::IsName);
  a.done();
  a.place(value);
  a.call(6);
  a.done();
  a.place(notField);
  // Nothing was read; this is what ends the loop in rule 5.
  a.empty();
  return a.finish();
}

}  // namespace

ZpVrmlRules::ZpVrmlRules() {
  // The index is the rule number that the call lines above write as plain numbers, so moving a
  // rule means changing its callers too.
  programs_[0] = statementsRule();
  programs_[1] = protoRule();
  programs_[2] = externProtoRule();
  programs_[3] = routeRule();
  programs_[4] = nodeRule();
  programs_[5] = nodeBodyRule();
  programs_[6] = fieldValueRule();
  programs_[7] = boolRule();
  programs_[8] = tokensRule(ZpTokenNumber, 3);   // SFColor
  programs_[9] = tokensRule(ZpTokenNumber, 1);   // SFFloat
  programs_[10] = imageRule();
  programs_[11] = tokensRule(ZpTokenNumber, 1);  // SFInt32
  programs_[12] = nodeValueRule();
  programs_[13] = tokensRule(ZpTokenNumber, 4);  // SFRotation
  programs_[14] = tokensRule(ZpTokenString, 1);  // SFString
  programs_[15] = tokensRule(ZpTokenNumber, 1);  // SFTime
  programs_[16] = tokensRule(ZpTokenNumber, 2);  // SFVec2f
  programs_[17] = tokensRule(ZpTokenNumber, 3);  // SFVec3f
  for (int type = 11; type <= 21; ++type) {
    // List types lie eleven above their element types: type 12 becomes rule 19 with rule 8,
    // SFColor, as its element. MFNode, type 16, would get rule 12 this way, which accepts NULL,
    // and so takes rule 32.
    int element = firstValueRule + type - 11;
    if (type == 14) element = firstValueRule + 3;  // MFImage: SFImage elements
    if (type == 16) element = 32;                  // MFNode: nodes, but no NULL
    programs_[firstValueRule + type] = listRule(element);
  }
  programs_[29] = protoInterfaceRule();
  programs_[30] = externInterfaceRule();
  programs_[31] = scriptBodyRule();
  programs_[32] = nodeRequiredRule();
  programs_[33] = fileRule();
  programs_[34] = bodyElementRule();
}

ZpVrmlRules const& ZpVrmlRules::table() {
  // Built by the first call, once even if several threads arrive together, and kept until the
  // program exits, so the spans that parsers hold into the programs stay valid. A table that
  // finish rejects aborts at that first call, whatever the input.
  static ZpVrmlRules const rules;
  return rules;
}
