/*
 * Drives a TestTexture node in a GeometryScene and compares the change values a ChangeLog collects
 * from it. One test unbalances its activateTraverse calls, the other follows a texture object from
 * being given to being destroyed.
 */
#include <gtest/gtest.h>

#include "support/GeometryScene.h"

namespace {

using namespace geometrytest;

using TextureNode = GeometryScene;

TEST_F(TextureNode, LeavingMoreOftenThanEnteringTellsOnce) {
  ZpNode* node = world("TestTexture { }")[0];
  auto* texture = as<TestTexture>(node);
  onWorker([&] {
    ChangeLog holder(texture);
    // Four calls with 0 stand against two with 1, so a plain sum would end at -2; the count must
    // stop at 0 and the whole sequence may report just one change.
    texture->activateTraverse(0);
    texture->activateTraverse(1);
    texture->activateTraverse(1);
    texture->activateTraverse(0);
    texture->activateTraverse(0);
    texture->activateTraverse(0);
    EXPECT_EQ(texture->getActiveParentCount(), 0);
    EXPECT_EQ(holder.changes, std::vector<uint32_t>{2048});
  });
}

TEST_F(TextureNode, TheBaseKeepsItsChangedFlagAndItsRepeatFields) {
  ZpNode* node = world("TestTexture { repeatS FALSE }")[0];
  auto* texture = as<TestTexture>(node);
  onWorker([&] {
    EXPECT_EQ(texture->getKelTexture(), nullptr);
    EXPECT_EQ(texture->getComponents(), 0);
    EXPECT_EQ(texture->takeTextureChanged(), 0);
    EXPECT_FALSE(texture->getRepeatS());
    EXPECT_TRUE(texture->getRepeatT());
    ChangeLog holder(texture);
    KelTexture* object = texture->giveTexture(renderer, 4);
    EXPECT_EQ(holder.changes, std::vector<uint32_t>{2});
    EXPECT_EQ(texture->getKelTexture(), object);
    EXPECT_EQ(texture->getComponents(), 4);
    EXPECT_EQ(texture->takeTextureChanged(), 1);
    // Taking the flag does not clear it: a second take still gives 1.
    EXPECT_EQ(texture->takeTextureChanged(), 1);
    EXPECT_EQ(texture->isTextureChanged(), 1);
    texture->destroyKelCaches();
    EXPECT_EQ(holder.changes, (std::vector<uint32_t>{2, 2}));
    EXPECT_EQ(texture->getKelTexture(), nullptr);
  });
}

}  // namespace
