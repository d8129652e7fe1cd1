/*
 * Fills fresh dictionaries with initKeywords and initPunctuation and compares the stored token
 * codes with numbers written out here. Lookups go through codeOf, where -1 stands for a text that
 * is not in the dictionary, so absence is tested like a code.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "VbDict.h"
#include "VbNameEntry.h"
#include "ZpField.h"
#include "ZpKeywordTables.h"
#include "ZpStatus.h"

namespace {

// Finds by the address of the interned name entry, then turns the pointer-sized value back into
// the number stored in it.
int32_t codeOf(const VbDict& dict, const char* text)
{
  void* value = nullptr;
  if (!dict.find(reinterpret_cast<uintptr_t>(VbNameEntry::insert(text)), value)) return -1;
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(value));
}

TEST(KeywordTables, KeywordsHaveTheirTokenCodes)
{
  VbDict dict(251);
  EXPECT_EQ(initKeywords(&dict), ZP_SUCCESS);
  EXPECT_EQ(dict.getNumEntries(), 35);
  const struct {
    const char* text;
    int32_t code;
  } cases[] = {{"PROTO", 129}, {"EXTERNPROTO", 130}, {"DEF", 131},      {"USE", 132},
               {"IS", 133},    {"TO", 134},          {"ROUTE", 135},    {"TRUE", 136},
               {"FALSE", 137}, {"eventIn", 146},     {"eventOut", 147}, {"field", 148},
               {"exposedField", 149}, {"NULL", 151}};
  for (const auto& c : cases) EXPECT_EQ(codeOf(dict, c.text), c.code) << c.text;
  // Script becomes a keyword only once the built-in prototypes are read; case matters.
  for (const char* text : {"Script", "proto", "true", "MFImage", "Transform"}) EXPECT_EQ(codeOf(dict, text), -1) << text;
}

TEST(KeywordTables, FieldTypeKeywordsAreTheFieldTypeCodePlus152)
{
  VbDict dict(251);
  initKeywords(&dict);
  for (int32_t t = 0; t < ZpField::typeCount; ++t) {
    const char* name = ZpField::getTypeString(static_cast<ZpField::Type>(t));
    // MFImage is no keyword but keeps its place in the numbering: the types after it still have
    // 152 plus their own code.
    if (std::string(name) == "MFImage") continue;
    EXPECT_EQ(codeOf(dict, name), 152 + t) << name;
  }
}

TEST(KeywordTables, PunctuationIsTheFiveSymbols)
{
  VbDict dict(251);
  EXPECT_EQ(initPunctuation(&dict), ZP_SUCCESS);
  EXPECT_EQ(dict.getNumEntries(), 5);
  EXPECT_EQ(codeOf(dict, "{"), 141);
  EXPECT_EQ(codeOf(dict, "}"), 142);
  EXPECT_EQ(codeOf(dict, "["), 143);
  EXPECT_EQ(codeOf(dict, "]"), 144);
  EXPECT_EQ(codeOf(dict, "."), 145);
  // Quote and backslash are looked up to show that they are not in the table.
  EXPECT_EQ(codeOf(dict, "'"), -1);
  EXPECT_EQ(codeOf(dict, "\\"), -1);
}

TEST(KeywordTables, NullDictionaryIsRefused)
{
  // A null dictionary gives a failure code, not a crash.
  EXPECT_EQ(initKeywords(nullptr), ZP_FAILURE);
  EXPECT_EQ(initPunctuation(nullptr), ZP_FAILURE);
}

}  // namespace
