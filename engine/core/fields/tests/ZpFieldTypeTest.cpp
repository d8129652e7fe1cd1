/*
 * Pins down the numbering of the field types and what hangs on it: names, defaults, field objects
 * and the packed descriptor word. One table drives the checks for each code, from creating a field
 * to copying the shared default into a raw block. The last tests cover the lifetime of the shared
 * defaults, which are made on request, stay at one address until destroyFieldPrototypes and can be
 * asked for by two threads at once.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>

#include "support/FieldTestSupport.h"
#include "ZpField.h"

using fieldtest::valueText;

namespace {

struct TypeCase {
  int code;
  char const* name;
  char const* defaultText;  // null: no field object exists for the code
};

// MFBool and MFImage have a name but no field object. The codes 22 and -1 lie just outside the
// range and must give an empty name, not null.
TypeCase const typeCases[] = {
    {0, "SFBool", "FALSE"},
    {1, "SFColor", "0 0 0"},
    {2, "SFFloat", "0"},
    {3, "SFImage", "0 0 0"},
    {4, "SFInt32", "0"},
    {5, "SFNode", "NULL"},
    {6, "SFRotation", "0 0 1  0"},
    {7, "SFString", "\"\""},
    {8, "SFTime", "-1"},
    {9, "SFVec2f", "0 0"},
    {10, "SFVec3f", "0 0 0"},
    {11, "MFBool", nullptr},
    {12, "MFColor", "[ ]"},
    {13, "MFFloat", "[ ]"},
    {14, "MFImage", nullptr},
    {15, "MFInt32", "[ ]"},
    {16, "MFNode", "[ ]"},
    {17, "MFRotation", "[ ]"},
    {18, "MFString", "[ ]"},
    {19, "MFTime", "[ ]"},
    {20, "MFVec2f", "[ ]"},
    {21, "MFVec3f", "[ ]"},
    {22, "", nullptr},
    {-1, "", nullptr},
};

class FieldTypeTable : public ::testing::TestWithParam<TypeCase> {};

TEST_P(FieldTypeTable, NameDefaultAndFieldObject) {
  TypeCase const& c = GetParam();
  auto const type = static_cast<ZpField::Type>(c.code);
  EXPECT_STREQ(ZpField::getTypeString(type), c.name);

  ZpField* field = ZpField::create(type);
  ZpField const* prototype = getFieldPrototype(type);
  if (c.defaultText == nullptr) {
    EXPECT_EQ(field, nullptr);
    EXPECT_EQ(prototype, nullptr);
    return;
  }
  ASSERT_NE(field, nullptr);
  ASSERT_NE(prototype, nullptr);
  EXPECT_EQ(field->getType(), type);
  EXPECT_EQ(valueText(*field), c.defaultText);
  EXPECT_TRUE(prototype->isEqual(field));
  EXPECT_EQ(getFieldPrototype(type), prototype) << "one shared default per type";

  // A field built in place from the shared default, the way a node's field block is.
  alignas(std::max_align_t) unsigned char block[256];
  // This has to hold before the copy, which builds an object of size() bytes inside block.
  ASSERT_LE(prototype->size(), sizeof block);
  ZpField* placed = prototype->copyConstructAt(block, nullptr);
  EXPECT_EQ(static_cast<void*>(placed), static_cast<void*>(block));
  EXPECT_EQ(placed->getType(), type);
  EXPECT_EQ(valueText(*placed), c.defaultText);
  // The placed field lives in the stack block, so it is destroyed without being freed, while the
  // one from create is deleted.
  ZpField::destroyAt(placed, nullptr);
  delete field;
}

INSTANTIATE_TEST_SUITE_P(EveryCode, FieldTypeTable, ::testing::ValuesIn(typeCases),
                         [](auto const& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // minus sign of -1 has to be spelled out.
                           return info.param.code < 0 ? std::string("Minus1") : "Code" + std::to_string(info.param.code);
                         });

TEST(FieldType, MultiValuedCodeIsSingleValuedCodePlusEleven) {
  for (int code = 0; code <= 10; ++code) {
    std::string const single = ZpField::getTypeString(static_cast<ZpField::Type>(code));
    std::string const multi = ZpField::getTypeString(static_cast<ZpField::Type>(code + ZpField::multiOffset));
    EXPECT_EQ("MF" + single.substr(2), multi);
  }
}

TEST(FieldType, DescriptorWordKeepsTypeInBits0To5AndClassIn6To8) {
  EXPECT_EQ(ZpField::makeDescriptor(ZpField::MFVec3f, ZpField::ExposedField), 21u | (3u << 6));
  EXPECT_EQ(ZpField::makeDescriptor(ZpField::SFBool, ZpField::EventIn), 1u << 6);
  // The mask sets bits 9 to 31, so both readers must cut away the bits above their own.
  uint32_t const word = ZpField::makeDescriptor(ZpField::SFTime, ZpField::EventOut) | 0xfffffe00u;
  EXPECT_EQ(ZpField::descriptorType(word), ZpField::SFTime);
  EXPECT_EQ(ZpField::descriptorClass(word), ZpField::EventOut);
}

TEST(FieldType, PrototypesComeBackAfterBeingDestroyed) {
  ASSERT_NE(getFieldPrototype(ZpField::MFString), nullptr);
  // Pointers handed out earlier dangle from here on, so the default is asked for again and the old
  // address is not compared.
  destroyFieldPrototypes();
  ZpField const* again = getFieldPrototype(ZpField::MFString);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(valueText(*again), "[ ]");
  destroyFieldPrototypes();
}

// The defaults are destroyed first so that both threads may find them unmade. Each thread fills
// its own row, and the rows are read only after both joins, so the test itself needs no lock.
TEST(FieldType, ParserAndTransactionThreadsMayAskFirstTogether) {
  destroyFieldPrototypes();
  ZpField const* seen[2][ZpField::typeCount] = {};
  auto ask = [&seen](int row) {
    for (int code = 0; code < ZpField::typeCount; ++code)
      seen[row][code] = getFieldPrototype(static_cast<ZpField::Type>(code));
  };
  std::thread parser(ask, 0);
  std::thread transactions(ask, 1);
  parser.join();
  transactions.join();
  for (int code = 0; code < ZpField::typeCount; ++code) EXPECT_EQ(seen[0][code], seen[1][code]) << code;
}

}  // namespace
