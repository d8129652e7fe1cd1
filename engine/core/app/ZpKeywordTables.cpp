/*
 * Fills the lexer's dictionaries from two constant tables through one shared template, interning
 * each word so that it can be found by its address.
 */
#include "ZpKeywordTables.h"

#include <cstdint>
#include <iterator>

#include "VbDict.h"
#include "VbNameEntry.h"
#include "ZpStatus.h"

namespace {

struct Word {
  const char* text;
  int32_t code;
};

// Field type codes must stay contiguous from 152, gap included: MFInt32 gives 167 - 152 = field
// type 15, and closing the gap at 166 would shift it and all later types.
constexpr Word kKeywords[] = {
    {"PROTO", ZpTokenPROTO}, {"EXTERNPROTO", ZpTokenEXTERNPROTO}, {"DEF", ZpTokenDEF},
    {"USE", ZpTokenUSE}, {"IS", ZpTokenIS}, {"TO", ZpTokenTO}, {"ROUTE", ZpTokenROUTE},
    {"TRUE", ZpTokenTRUE}, {"FALSE", ZpTokenFALSE}, {"eventIn", ZpTokenEventIn},
    {"eventOut", ZpTokenEventOut}, {"field", ZpTokenField}, {"exposedField", ZpTokenExposedField},
    {"NULL", ZpTokenNULL},
    {"SFBool", 152}, {"SFColor", 153}, {"SFFloat", 154}, {"SFImage", 155}, {"SFInt32", 156},
    {"SFNode", 157}, {"SFRotation", 158}, {"SFString", 159}, {"SFTime", 160}, {"SFVec2f", 161},
    {"SFVec3f", 162},
    {"MFBool", 163}, {"MFColor", 164}, {"MFFloat", 165},
    // 166 would be MFImage, which has no keyword.
    {"MFInt32", 167}, {"MFNode", 168}, {"MFRotation", 169}, {"MFString", 170}, {"MFTime", 171},
    {"MFVec2f", 172}, {"MFVec3f", 173},
};
// 14 language words, 11 SF types and 10 MF types; adding or dropping a row means changing this
// number.
static_assert(std::size(kKeywords) == 35);

constexpr Word kPunctuation[] = {
    {"{", ZpTokenOpenBrace}, {"}", ZpTokenCloseBrace}, {"[", ZpTokenOpenBracket},
    {"]", ZpTokenCloseBracket}, {".", ZpTokenPeriod},
};

template <size_t N>
uint32_t fill(VbDict* dict, const Word (&words)[N])
{
  if (!dict) return ZP_FAILURE;
  // The value is the code itself cast to a pointer, so it must never be dereferenced or freed.
  for (const Word& w : words)
    dict->enter(reinterpret_cast<uintptr_t>(VbNameEntry::insert(w.text)),
                reinterpret_cast<void*>(static_cast<uintptr_t>(w.code)));
  return ZP_SUCCESS;
}

}  // namespace

uint32_t initKeywords(VbDict* dict) { return fill(dict, kKeywords); }

uint32_t initPunctuation(VbDict* dict) { return fill(dict, kPunctuation); }
