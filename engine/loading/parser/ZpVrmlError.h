#pragma once

#include <cstdint>

// Results of the VRML97 parser: 0 accepted, -1 more input needed, the rest errors
// (the parser's errorText gives each one's message).
enum ZpVrmlError : int32_t {
  ZpVrmlAccepted = 0,
  ZpVrmlNeedMore = -1,
  ZpVrmlInternalError = -2,
  ZpVrmlInvalidHeader = -10,
  ZpVrmlInvalidDefName = -11,
  ZpVrmlInvalidUseName = -12,
  ZpVrmlInvalidSymbol = -13,
  ZpVrmlInvalidValue = -14,
  ZpVrmlNodeNameExpected = -15,
  ZpVrmlOpenBraceExpected = -16,
  ZpVrmlCloseBraceExpected = -17,
  ZpVrmlOpenBracketExpected = -18,
  ZpVrmlCloseBracketExpected = -19,
  ZpVrmlFieldExpected = -20,
  ZpVrmlEventInExpected = -21,
  ZpVrmlEventOutExpected = -22,
  ZpVrmlExposedFieldExpected = -23,
  ZpVrmlPeriodExpected = -24,
  ZpVrmlToExpected = -25,
  ZpVrmlFieldTypeExpected = -26,
  ZpVrmlDefNameNotFound = -27,
  ZpVrmlNodeNotFound = -28,
  ZpVrmlFieldNotFound = -29,
  ZpVrmlInvalidNumber = -30,
  ZpVrmlIsOutsideProto = -31,
  ZpVrmlIsNameNotFound = -32,
  ZpVrmlIsClassMismatch = -33,
  ZpVrmlIsTypeMismatch = -34,
  ZpVrmlFieldTypeMismatch = -35,
  ZpVrmlProtoNameInUse = -36,
  // Nodes (and declarations) nested deeper than the engine's tree walks can follow.
  ZpVrmlNestedTooDeeply = -37,
  // A declaration past what one node's field block holds.
  ZpVrmlTooManyFields = -38,
  // The world holds as many nodes as its bound allows (ZpNodeCensus): the file is refused.
  ZpVrmlTooManyNodes = -39,
  ZpVrmlDataPastEnd = -126,
  ZpVrmlUnexpectedEnd = -127,
};
