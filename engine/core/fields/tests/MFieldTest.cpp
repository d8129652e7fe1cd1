/*
 * Tests the list fields: how they grow and shrink, which positions they refuse, and how they copy.
 * Most tests fill a list through feed or the field setters, then look at its count, capacity,
 * elements or written text. The growth tests count changes of capacity instead of measuring time,
 * so their result does not depend on the machine. Where a call should be refused, a LogCapture set
 * up before it collects the errors, and the old value is checked as well.
 */
#include <gtest/gtest.h>

#include <climits>
#include <type_traits>

#include "support/FieldTestSupport.h"
#include "MFColor.h"
#include "MFFloat.h"
#include "MFInt32.h"
#include "MFNode.h"
#include "MFRotation.h"
#include "MFString.h"
#include "MFTime.h"
#include "MFVec2f.h"
#include "MFVec3f.h"
#include "SField.h"
#include "ZpValueTraits.h"

using fieldtest::feed;
using fieldtest::LogCapture;
using fieldtest::valueText;

namespace {

// setLocalValues takes a pointer to elements, so the null node needs a variable whose address can
// be passed.
ZpNode* const nullNode = nullptr;

TEST(MFieldGrowth, GrowsWithFiveSpareElementsOfTheDefault) {
  MFRotation list;
  list.setLocalNum(3, nullptr);
  EXPECT_EQ(list.getNum(), 3);
  EXPECT_EQ(list.getCapacity(), 8);
  list.set1LocalValue(1, ZptRotation(1, 0, 0, 2));
  list.setLocalNum(10, nullptr);
  EXPECT_EQ(list.getNum(), 10);
  // Ten elements do not fit into the room for 8, so a new block of 10 + 5 is taken.
  EXPECT_EQ(list.getCapacity(), 15);
  EXPECT_EQ(list.get1LocalValue(1), ZptRotation(1, 0, 0, 2)) << "growth keeps the elements";
  for (int i = 3; i < 10; ++i) EXPECT_EQ(list.get1LocalValue(i), ZptRotation(0, 0, 1, 0)) << i;
}

// How often a list grown one element at a time to count elements took a new block of room:
// each time moves every element, so a list read value by value must do it rarely.
template <typename List, typename Append>
int regrowths(List& list, int count, Append append) {
  int changes = 0;
  int capacity = list.getCapacity();
  for (int i = 0; i < count; ++i) {
    append(list, i);
    // Capacity stands in for the move itself: a new block of the same capacity would go uncounted.
    if (list.getCapacity() != capacity) ++changes;
    capacity = list.getCapacity();
  }
  EXPECT_EQ(list.getNum(), count);
  return changes;
}

// Geometric growth takes new room about log(count) times; growing by a fixed step, count / step.
constexpr int kGrown = 100000;
// Doubling reaches 100000 in about 17 steps and growth by half in under 30, while a fixed step of
// 5 would need about 20000.
constexpr int kMostRegrowths = 40;

// A list of plain values read token by token, as the parser reads it, and set element by
// element, as scripts and authoring clients set it.
template <typename List>
void expectRareRegrowth(char const* name) {
  using Element = std::remove_cvref_t<decltype(*List().getLocalValues())>;
  int const components = ZpValueTraits<Element>::components;
  List tokens;
  EXPECT_LE(regrowths(tokens, kGrown,
                      [&](List& list, int i) {
                        // Token positions run through the whole list, not through one element: for
                        // three components, element 2 takes tokens 6, 7 and 8.
                        for (int c = 0; c < components; ++c) list.setLocalValue(VbString("1"), i * components + c);
                      }),
            kMostRegrowths)
      << name << " read";
  List elements;
  EXPECT_LE(regrowths(elements, kGrown, [](List& list, int i) { list.set1LocalValue(i, Element{}); }), kMostRegrowths)
      << name << " set";
}

TEST(MFieldGrowth, EveryListGrownOneElementAtATimeTakesNewRoomRarely) {
  expectRareRegrowth<MFColor>("MFColor");
  expectRareRegrowth<MFFloat>("MFFloat");
  expectRareRegrowth<MFInt32>("MFInt32");
  expectRareRegrowth<MFRotation>("MFRotation");
  expectRareRegrowth<MFTime>("MFTime");
  expectRareRegrowth<MFVec2f>("MFVec2f");
  expectRareRegrowth<MFVec3f>("MFVec3f");
  MFString strings;
  EXPECT_LE(regrowths(strings, kGrown, [](MFString& list, int i) { list.setLocalValue(VbString("s"), i); }),
            kMostRegrowths)
      << "MFString read";
  MFString set;
  EXPECT_LE(regrowths(set, kGrown, [](MFString& list, int i) { list.set1LocalValue(i, VbString("s")); }),
            kMostRegrowths)
      << "MFString set";
  MFNode nodes;
  EXPECT_LE(regrowths(nodes, kGrown, [](MFNode& list, int i) { list.set1LocalValue(i, nullptr, nullptr); }),
            kMostRegrowths)
      << "MFNode set";
  MFNode appended;
  EXPECT_LE(regrowths(appended, kGrown, [](MFNode& list, int i) { list.setLocalValues(i, 1, &nullNode, nullptr); }),
            kMostRegrowths)
      << "MFNode appended";
}

TEST(MFieldGrowth, NegativeCountEmptiesAndZeroFreesTheBuffer) {
  MFFloat list;
  feed(list, {"1", "2"});
  // A count of -4 acts as 0, and unlike a truncation to one element it gives the buffer up.
  list.setLocalNum(-4, nullptr);
  EXPECT_EQ(list.getNum(), 0);
  EXPECT_EQ(list.getCapacity(), 0) << "no buffer is left";
  EXPECT_EQ(list.getLocalValues(), nullptr);
  EXPECT_EQ(valueText(list), "[ ]");
}

TEST(MFieldGrowth, TruncationKeepsTheBufferAndRegrowthGivesDefaults) {
  MFTime list;
  feed(list, {"5", "6", "7"});
  list.setLocalNum(1, nullptr);
  EXPECT_EQ(list.getCapacity(), 6) << "the first token made room for 1 + 5";
  // Three elements fit into the 6 already there, so no new block is taken and the old 6 and 7 must
  // be overwritten with the default.
  list.setLocalNum(3, nullptr);
  EXPECT_EQ(list.get1LocalValue(0), VbTime(5.0));
  EXPECT_EQ(list.get1LocalValue(2), VbTime(0.0)) << "regrown elements are the list default, time 0";
}

TEST(MFieldGrowth, UnreasonablePositionsAreRefusedWithALoggedError) {
  LogCapture log;
  MFInt32 list;
  feed(list, {"1", "2"});
  // Setting this position would need a list of INT_MAX elements.
  list.set1LocalValue(INT_MAX - 1, 9);
  list.set1LocalValue(-1, 9);
  list.setLocalValue(VbString("3"), INT_MAX);
  list.setLocalValue(VbString("3"), -1);
  int32_t const values[] = {4, 5};
  // The start alone is a valid int, but start plus count is 2147483648, one more than an int
  // holds, so the end has to be checked without overflowing.
  list.setLocalValues(INT_MAX - 1, 2, values);
  EXPECT_EQ(list.getNum(), 2);
  EXPECT_EQ(list.get1LocalValue(1), 2);
  MFVec3f vectors;
  // In C++ -2 / 3 is 0, so a check made only after dividing by the component count would take this
  // token for one of element 0.
  vectors.setLocalValue(VbString("1"), -2);
  EXPECT_EQ(vectors.getNum(), 0);
  // Five refused calls on the integer list and one on the vectors, with one line logged for each.
  EXPECT_EQ(log.lines().size(), 6u);
  EXPECT_TRUE(log.contains("MFInt32"));
}

TEST(MFieldGrowth, SetValuesFromItsOwnElementsSurvivesGrowth) {
  MFInt32 list;
  feed(list, {"1", "2", "3"});
  // Growth to 33 moves the buffer the values come from.
  list.setLocalValues(30, 3, list.getLocalValues());
  ASSERT_EQ(list.getNum(), 33);
  EXPECT_EQ(list.get1LocalValue(30), 1);
  EXPECT_EQ(list.get1LocalValue(32), 3);

  MFString strings;
  feed(strings, {"x", "y"});
  // The first token made room for 6 strings and this call needs 5 + 2 = 7, so the strings move
  // while they are also the source.
  strings.setLocalValues(5, 2, strings.getLocalValues());
  ASSERT_EQ(strings.getNum(), 7);
  EXPECT_EQ(strings.get1LocalValue(6), VbString("y"));
  strings.set1LocalValue(9, strings.get1LocalValue(0));
  EXPECT_EQ(strings.get1LocalValue(9), VbString("x"));
}

TEST(MFieldCopy, CopiesAreIndependentAndEqual) {
  MFString source;
  feed(source, {"one", "two", "three"});
  MFString copy;
  copy.copyValue(&source, nullptr);
  EXPECT_TRUE(copy.isEqual(&source));
  // Changing the source after the copy shows that the two lists do not share their elements.
  source.set1LocalValue(0, VbString("changed"));
  EXPECT_EQ(copy.get1LocalValue(0), VbString("one"));
  EXPECT_FALSE(copy.isEqual(&source));

  MFFloat floats;
  feed(floats, {"1.5", "2.5"});
  MFFloat floatCopy;
  floatCopy.genericCopyValue(&floats);
  EXPECT_TRUE(floatCopy.isEqual(&floats));
  // A copy that emptied its target before reading the source would lose the values here.
  floatCopy.copyValue(&floatCopy, nullptr);
  EXPECT_TRUE(floatCopy.isEqual(&floats)) << "copying onto itself changes nothing";
}

TEST(MFieldCopy, ASourceOfAnotherTypeIsRefused) {
  LogCapture log;
  MFFloat floats;
  feed(floats, {"1", "2"});
  MFInt32 ints;
  feed(ints, {"7"});
  // Both ways of copying are tried, since each takes a field whose type is known only at run time
  // and has to check it.
  ints.copyValue(&floats, nullptr);
  ints.genericCopyValue(&floats);
  SField<VbString> text;
  text.copyValue(&floats, nullptr);
  // A list of one element is written without brackets, so this is the old value, unchanged.
  EXPECT_EQ(valueText(ints), "7");
  EXPECT_EQ(valueText(text), "\"\"");
  EXPECT_TRUE(log.contains("MFInt32 value cannot be copied from MFFloat"));
  EXPECT_TRUE(log.contains("SFString value cannot be copied from MFFloat"));
}

TEST(MFieldCopy, DestroyLeavesAnEmptyListThatCanGrowAgain) {
  MFString list;
  feed(list, {"a", "b"});
  // The list object stays in use after destroy, so its count and buffer must be left in a state
  // that the next token can grow from.
  list.destroy(nullptr);
  EXPECT_EQ(list.getNum(), 0);
  feed(list, {"c"});
  EXPECT_EQ(valueText(list), "\"c\"");
}

}  // namespace
