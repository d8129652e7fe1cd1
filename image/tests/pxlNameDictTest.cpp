/*
 * Checks the name hash and the open-addressed dictionary built on it. A key's home slot is its
 * hash modulo the table size, and a taken slot sends the search on by a fixed step. The dictionary
 * hands back the very pointers it was given, so each test keeps its keys in a vector that is
 * declared before the dictionary and outlives it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pxlNameDict.h"
#include "pxlNameKey.h"

namespace {

using Keys = std::vector<std::unique_ptr<pxlNameKey>>;

// The vector owns the key and the caller gets a plain pointer. Because each key is allocated on
// its own, that pointer stays valid when the vector grows.
pxlNameKey* add(Keys& keys, const std::string& name) {
  keys.push_back(std::make_unique<pxlNameKey>(name.c_str()));
  return keys.back().get();
}

int slotOf(const pxlNameDict& d, const pxlNameKey* k) {
  for (int i = 0; i < d.getSlotCount(); ++i)
    if (d.getSlot(i) == k) return i;
  return -1;
}

TEST(pxlNameKey, HashStepsTheShiftBy17Modulo24AndFoldsCase) {
  EXPECT_EQ(pxlNameKey::hash(""), 0u);
  EXPECT_EQ(pxlNameKey::hash("a"), uint32_t('a'));
  // Shifts 0, 17, 10, 3, ...
  EXPECT_EQ(pxlNameKey::hash("abcd"),
            uint32_t('a') ^ (uint32_t('b') << 17) ^ (uint32_t('c') << 10) ^ (uint32_t('d') << 3));
  EXPECT_EQ(pxlNameKey::hash("GIF"), pxlNameKey::hash("gif"));
  // A byte above 127 is a negative signed char, sign-extended before the shift.
  EXPECT_EQ(pxlNameKey::hash("\xE9"), 0xFFFFFFE9u);
  // Twenty-five characters, one more than the 24 different shifts that steps of 17 modulo 24
  // produce, so the last one uses shift 0 again.
  std::string long24(25, 'x');
  uint32_t expected = 0;
  int shift = 0;
  for (char c : long24) {
    expected ^= uint32_t(c) << shift;
    shift = (shift + 17) % 24;
  }
  EXPECT_EQ(pxlNameKey::hash(long24.c_str()), expected);
}

TEST(pxlNameDict, FindsWithoutRegardToCaseUnlessCaseSensitive) {
  Keys keys;
  // The hash folds case, so "GIF" and "Gif" share a home slot in both tables; only the name
  // comparison tells them apart in the strict one.
  pxlNameDict loose(0), strict(1);
  pxlNameKey* k = add(keys, "Gif");
  ASSERT_EQ(loose.insert(k), 1);
  ASSERT_EQ(strict.insert(k), 1);
  EXPECT_EQ(loose.find("GIF"), k);
  EXPECT_EQ(loose.find("gif"), k);
  EXPECT_EQ(strict.find("GIF"), nullptr);
  EXPECT_EQ(strict.find("Gif"), k);
  EXPECT_EQ(loose.find("png"), nullptr);
  EXPECT_EQ(loose.find(nullptr), nullptr);
}

TEST(pxlNameDict, HomeSlotIsTheHashModuloTheSizeAndCollisionsStep127) {
  Keys keys;
  pxlNameDict d(0);
  ASSERT_EQ(d.getSlotCount(), 131);
  // "a" and a name with the same hash modulo 131 collide: the second lands 127 on.
  pxlNameKey* a = add(keys, "a");
  // The hash of "a" is 97, which is below 131 and so its own home slot; the colliding key lands at
  // (97 + 127) % 131 = 93.
  const uint32_t home = pxlNameKey::hash("a") % 131;
  std::string other;
  for (int i = 0; other.empty(); ++i) {
    std::string candidate = "k" + std::to_string(i);
    if (pxlNameKey::hash(candidate.c_str()) % 131 == home) other = candidate;
  }
  pxlNameKey* b = add(keys, other);
  d.insert(a);
  d.insert(b);
  EXPECT_EQ(slotOf(d, a), int(home));
  EXPECT_EQ(slotOf(d, b), int((home + 127) % 131));
  EXPECT_EQ(d.find(other.c_str()), b);

  // Removing the first closes the gap: the second moves back to its home slot.
  EXPECT_EQ(d.remove(a), 1);
  EXPECT_EQ(slotOf(d, b), int(home));
  EXPECT_EQ(d.find(other.c_str()), b);
  EXPECT_EQ(d.remove(a), 0);
  EXPECT_EQ(d.getCount(), 1);
}

TEST(pxlNameDict, The67thKeyGrowsTheTableTo521) {
  Keys keys;
  pxlNameDict d(0);
  for (int i = 0; i < 66; ++i) ASSERT_EQ(d.insert(add(keys, "name" + std::to_string(i))), 1);
  EXPECT_EQ(d.getSlotCount(), 131);
  ASSERT_EQ(d.insert(add(keys, "name66")), 1);
  EXPECT_EQ(d.getSlotCount(), 521);
  EXPECT_EQ(d.getCount(), 67);
  // Growing changes the modulus and with it the home slots, so each key must be placed anew.
  // Looking up all 67 in capitals shows that none was lost.
  for (int i = 0; i < 67; ++i) {
    const std::string n = "NAME" + std::to_string(i);
    ASSERT_NE(d.find(n.c_str()), nullptr) << n;
  }
}

TEST(pxlNameDict, InsertingTheSameKeyTwiceChangesNothing) {
  Keys keys;
  pxlNameDict d(0);
  pxlNameKey* k = add(keys, "jpeg");
  EXPECT_EQ(d.insert(k), 1);
  EXPECT_EQ(d.insert(k), 1);
  EXPECT_EQ(d.getCount(), 1);
  // Another key of the same name is a second key; lookups find the first.
  pxlNameKey* twin = add(keys, "JPEG");
  EXPECT_EQ(d.insert(twin), 1);
  EXPECT_EQ(d.getCount(), 2);
  EXPECT_EQ(d.find("jpeg"), k);
}

// Removing a key can break the chain of steps that leads to another one. Sixty keys stay below the
// growth point, and dropping every third removes 20 and leaves 40.
TEST(pxlNameDict, RemovalsKeepEveryRemainingKeyReachable) {
  Keys keys;
  pxlNameDict d(0);
  std::vector<pxlNameKey*> in;
  for (int i = 0; i < 60; ++i) in.push_back(add(keys, "f" + std::to_string(i * 131)));
  for (pxlNameKey* k : in) d.insert(k);
  for (size_t i = 0; i < in.size(); i += 3) ASSERT_EQ(d.remove(in[i]), 1);
  for (size_t i = 0; i < in.size(); ++i) {
    pxlNameKey* found = d.find(in[i]->getName());
    if (i % 3 == 0)
      EXPECT_EQ(found, nullptr) << in[i]->getName();
    else
      EXPECT_EQ(found, in[i]) << in[i]->getName();
  }
  EXPECT_EQ(d.getCount(), 40);
}

}  // namespace
