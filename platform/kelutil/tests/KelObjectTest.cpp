/*
 * Checks creation of utility objects by type id, the copying done by arrays, and the reference
 * counts behind shared ownership. A new object starts with one reference that belongs to its
 * creator; kelHold and the face set's setters add their own and give it back when the slot is
 * replaced or cleared.
 */
#include <gtest/gtest.h>

#include "KelDrawFlag.h"
#include "KelTestObjects.h"
#include "KelUtilityObjects.h"

using namespace keltest;

namespace {

TEST(KelObject, UtilityObjectsByTypeId) {
    // The range runs past both ends of the known ids, so the gaps and the values outside must give
    // null.
    for (int id = -1; id <= 20; ++id) {
        SCOPED_TRACE(id);
        KelObject* object = kelCreateUtilityObject(id);
        bool expected = id == 5 || id == 6 || id == 12 || id == 16 || id == 18;
        ASSERT_EQ(object != nullptr, expected);
        if (!object) continue;
        EXPECT_EQ(object->getTypeId(), id);
        EXPECT_EQ(object->getRefCount(), 1);
        object->release();
    }
}

TEST(KelObject, ArraysCopyWhatTheyAreGiven) {
    Ref<KelArray> texCoords(static_cast<KelArray*>(kelCreateUtilityObject(int(KelObjectType::TexCoords))));
    std::vector<float> values = {1, 2, 3, 4, 5, 6};
    // The count is in elements, not floats: 3 elements of width 2 take all six values.
    texCoords->setData(values.data(), 3);
    values[0] = 9;
    EXPECT_EQ(texCoords->getCount(), 3);
    EXPECT_EQ(texCoords->getWidth(), 2);
    EXPECT_EQ(texCoords->getData()[0], 1.0f);
    EXPECT_EQ(texCoords->getData()[5], 6.0f);
    // A null pointer empties the array whatever count comes with it, and so does a negative count.
    texCoords->setData(nullptr, 4);
    EXPECT_EQ(texCoords->getCount(), 0);
    EXPECT_EQ(texCoords->getData(), nullptr);
    texCoords->setData(values.data(), -2);
    EXPECT_EQ(texCoords->getCount(), 0);
}

TEST(KelObject, HolderTakesOneReferencePerObject) {
    KelCoordinateArray* a = new KelCoordinateArray();
    KelCoordinateArray* b = new KelCoordinateArray();
    KelCoordinates* slot = nullptr;
    kelHold<KelCoordinates>(slot, a);
    EXPECT_EQ(a->getRefCount(), 2);
    // Holding the same object again must leave the count at 2, or one reference would never be
    // given back.
    kelHold<KelCoordinates>(slot, a);
    EXPECT_EQ(a->getRefCount(), 2);
    kelHold<KelCoordinates>(slot, b);
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(b->getRefCount(), 2);
    kelHold<KelCoordinates>(slot, nullptr);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(b->getRefCount(), 1);
    a->release();
    b->release();
}

TEST(KelObject, FaceSetKeepsItsArraysAlive) {
    auto faceSet = makeFaceSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, KelFaceSet::kConvex);
    KelColorArray* colours = new KelColorArray();
    faceSet->setColors(colours);
    // Setting the same array twice must not count twice: one reference is the test's, one the face
    // set's.
    faceSet->setColors(colours);
    EXPECT_EQ(colours->getRefCount(), 2);
    // From here the face set's reference alone keeps the array alive, and the raw pointer stays
    // usable only until setColors(nullptr).
    colours->release();
    // Set after it was handed over: the face set reads what the array holds at rebuild.
    const float red[] = {1, 0, 0};
    colours->setData(red, 1);
    faceSet->setColors(colours);
    faceSet->rebuild(KelDrawFlag::colors);
    EXPECT_EQ(faceSet->getMesh().colors, std::vector<float>({1, 0, 0}));
    faceSet->setColors(nullptr);
    faceSet->rebuild(KelDrawFlag::colors);
    // Asking for colours is not enough; without an array the mesh must not claim to have them.
    EXPECT_EQ(faceSet->getDrawFlags() & KelDrawFlag::colors, 0u);
}

}  // namespace
