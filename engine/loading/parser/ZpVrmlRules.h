#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The VRML97 grammar as 35 small byte-coded rule programs, run by the parser's
// grammar engine with an explicit stack of (rule, position) pairs.
//
// A byte is a token to expect (129-176; 175 is any field type keyword) followed by an
// operand: 0 or less is the error code when the token does not match, more than 0 a
// forward distance to the next alternative. The other opcodes are below; a call of
// rule n is the byte 255 - n. Distances count from the operand byte itself and every
// jump lands on a label.
class ZpVrmlRules {
public:
  enum Op : uint8_t {
    AnyFieldType = 175,
    Done = 177,       // return with the rule result flag set
    Return = 178,     // return leaving the flag
    Label = 179,
    Jump = 180,       // signed relative distance
    JumpAbsolute = 181,  // negative: relative distance; 0 or more: position in the rule
    JumpIfSet = 182,  // relative distance, taken when the flag is set
    Fail = 183,       // operand: error code
    Empty = 184,      // return with the flag cleared
    FirstAction = 186,
    LastAction = 210,
  };

  // Semantic actions.
  enum Action : uint8_t {
    NodeDone = 186,
    DefName = 187,
    UseName = 188,
    NodeType = 189,
    FieldName = 190,
    IsName = 191,
    FieldValue = 192,
    ValueToken = 193,
    ProtoName = 194,
    ExternProtoName = 195,
    UrlListStart = 196,
    UrlListEnd = 197,
    RouteFromNode = 198,
    RouteFromField = 199,
    RouteToNode = 200,
    RouteToField = 201,
    DeclareField = 202,
    DeclareExposedField = 203,
    DeclareEventIn = 204,
    DeclareEventOut = 205,
    BodyStart = 206,
    BodyEnd = 207,
    NullNode = 208,
    HeaderVersion = 209,
    HeaderEncoding = 210,
  };

  static constexpr int ruleCount = 35;
  static constexpr int startRule = 33;
  // The value rule of field type t is firstValueRule + t.
  static constexpr int firstValueRule = 7;

  static constexpr uint8_t call(int rule) { return static_cast<uint8_t>(255 - rule); }
  // The rule a call byte names, or -1 for a byte that is no valid call.
  static constexpr int calledRule(uint8_t op) {
    return (op >= 221 && op != 222) ? 255 - op : -1;
  }
  static constexpr bool isExpect(uint8_t op) { return op >= 129 && op <= 176 && op != 166; }

  // The programs, made once.
  static ZpVrmlRules const& table();

  std::span<uint8_t const> program(int rule) const { return programs_[static_cast<size_t>(rule)]; }

private:
  ZpVrmlRules();

  std::vector<uint8_t> programs_[ruleCount];
};
