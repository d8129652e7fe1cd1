#pragma once

#include <cstdint>

class VbDict;

// Token codes of the VRML97 lexer (one byte each; the grammar uses the same numbers).
// A field type keyword's code minus ZpTokenSFBool is the field type code.
enum ZpTokenCode : int32_t {
  ZpTokenPROTO = 129,
  ZpTokenEXTERNPROTO = 130,
  ZpTokenDEF = 131,
  ZpTokenUSE = 132,
  ZpTokenIS = 133,
  ZpTokenTO = 134,
  ZpTokenROUTE = 135,
  ZpTokenTRUE = 136,
  ZpTokenFALSE = 137,
  ZpTokenIdentifier = 138,
  ZpTokenString = 139,
  ZpTokenNumber = 140,
  ZpTokenOpenBrace = 141,
  ZpTokenCloseBrace = 142,
  ZpTokenOpenBracket = 143,
  ZpTokenCloseBracket = 144,
  ZpTokenPeriod = 145,
  ZpTokenEventIn = 146,
  ZpTokenEventOut = 147,
  ZpTokenField = 148,
  ZpTokenExposedField = 149,
  ZpTokenScript = 150,
  ZpTokenNULL = 151,
  ZpTokenSFBool = 152,
  ZpTokenMFVec3f = 173,
  ZpTokenEndOfFile = 174,
  ZpTokenAnyFieldType = 175,
  ZpTokenHeader = 176,
};

// Fill the process-wide lexer dictionaries: key = interned text (VbNameEntry address),
// value = token code. initKeywords enters every keyword and field type keyword except
// "Script", which the built-in prototype loader adds once its own text is read, so
// that text may use Script as a plain name. Both return 0x20000000 (0xe0000000 for a
// null dictionary).
uint32_t initKeywords(VbDict* dict);
uint32_t initPunctuation(VbDict* dict);
