#include "KelFaceSetBase.h"

#include <cmath>

#include "KelColors.h"
#include "KelCoordinates.h"
#include "KelDrawFlag.h"
#include "KelFaceSetBuilder.h"
#include "KelIndexList.h"
#include "KelNormals.h"
#include "KelTexCoords.h"
#include "KelUnitBoxCollider.h"
#include "KelView.h"

namespace {

KelFaceSetBuilder::Array arrayOf(const KelArray* array) {
    if (!array) return {};
    return {array->getData(), array->getCount()};
}

}  // namespace

KelFaceSetBase::~KelFaceSetBase() {
    kelHold(coordinates_, static_cast<KelArray*>(nullptr));
    kelHold(normals_, static_cast<KelArray*>(nullptr));
    kelHold(colors_, static_cast<KelArray*>(nullptr));
    kelHold(texCoords_, static_cast<KelArray*>(nullptr));
}

// Every setter marks the face set changed, even with what it holds already: the engine
// hands the same array again after refilling it. Clearing what is already clear is no
// change: a geometry without normals, colours or texture coordinates clears them at every
// build, and a large mesh must not be split into triangles again for it.
void KelFaceSetBase::holdArray(KelArray*& slot, KelArray* array) {
    if (!array && !slot) return;
    kelHold(slot, array);
    dirty_ = true;
}

void KelFaceSetBase::copyIndex(KelIndexList& target, const int* list, int length) {
    if ((!list || length < 1) && target.holdsNothing()) return;
    target.copy(list, length, "Face set");
    dirty_ = true;
}

void KelFaceSetBase::setCoordinates(KelCoordinates* coordinates) { holdArray(coordinates_, coordinates); }

void KelFaceSetBase::setCoordIndex(const int* list, int length) { copyIndex(coordIndex_, list, length); }

void KelFaceSetBase::setTexCoords(KelTexCoords* texCoords) { holdArray(texCoords_, texCoords); }

void KelFaceSetBase::setTexCoordIndex(const int* list, int length) { copyIndex(texCoordIndex_, list, length); }

void KelFaceSetBase::setNormals(KelNormals* normals) { holdArray(normals_, normals); }

void KelFaceSetBase::setNormalIndex(const int* list, int length) { copyIndex(normalIndex_, list, length); }

void KelFaceSetBase::setColors(KelColors* colors) { holdArray(colors_, colors); }

void KelFaceSetBase::setColorIndex(const int* list, int length) { copyIndex(colorIndex_, list, length); }

void KelFaceSetBase::shareIndex(int kind, std::shared_ptr<const KelIndexLoan> loan) {
    KelIndexList* list = kind == kCoordIndex      ? &coordIndex_
                         : kind == kNormalIndex   ? &normalIndex_
                         : kind == kColorIndex    ? &colorIndex_
                         : kind == kTexCoordIndex ? &texCoordIndex_
                                                  : nullptr;
    if (!list || (!loan && list->holdsNothing())) return;
    list->share(std::move(loan));
    dirty_ = true;
}

void KelFaceSetBase::setFlags(int value, int mask) {
    flags_ = (flags_ & ~mask) | (value & mask);
    dirty_ = true;
}

void KelFaceSetBase::setCreaseAngle(float radians) {
    if (radians == creaseAngle_ || (std::isnan(radians) && std::isnan(creaseAngle_))) return;
    creaseAngle_ = radians;
    dirty_ = true;
}

void KelFaceSetBase::rebuild(uint32_t mask) {
    uint32_t parts = mask & KelDrawFlag::parts;
    if (!dirty_) parts |= builtMask_;
    KelFaceSetBuilder::Input input;
    input.coordinates = arrayOf(coordinates_);
    input.normals = arrayOf(normals_);
    input.colors = arrayOf(colors_);
    input.texCoords = arrayOf(texCoords_);
    input.coordIndex = coordIndex_.values();
    input.normalIndex = normalIndex_.values();
    input.colorIndex = colorIndex_.values();
    input.texCoordIndex = texCoordIndex_.values();
    input.flags = flags_;
    input.creaseAngle = creaseAngle_;
    // The old triangles go first: a rebuild for one more part must not hold two meshes at
    // once. A failed build leaves an empty mesh that stays until the face set changes.
    mesh_.clear();
    KelFaceSetBuilder::build(input, parts, mesh_);
    mesh_.input = &coordIndex_;
    mesh_.inputAtBuild = coordIndex_.values();
    builtMask_ = parts;
    dirty_ = false;
}

void KelFaceSetBase::update(uint32_t mask) {
    uint32_t parts = mask & KelDrawFlag::parts;
    if (dirty_ || (parts & ~builtMask_) || coordinatesMoved() || inputMoved()) rebuild(parts);
}

// The mesh reads the coordinate array in place; an array refilled since (by another holder
// of the same node) may have moved its values, and the mesh must not read where they were.
bool KelFaceSetBase::coordinatesMoved() const {
    std::span<const float> shared = mesh_.sharedCoordinates;
    if (!shared.data()) return false;
    return !coordinates_ || coordinates_->getData() != shared.data() ||
           size_t(coordinates_->getCount()) * 3 != shared.size();
}

// The mesh reads the coordinate index list in place; a loan revoked since leaves it empty.
bool KelFaceSetBase::inputMoved() const {
    if (mesh_.fromInput == 0) return false;
    std::span<const int> now = coordIndex_.values();
    return now.data() != mesh_.inputAtBuild.data() || now.size() != mesh_.inputAtBuild.size();
}

uint32_t KelFaceSetBase::getDrawWord() const {
    uint32_t word = KelDrawFlag::texCoords | KelDrawFlag::normals;
    if (colors_ && colors_->getCount() > 0) {
        word |= KelDrawFlag::colors;
        if (flags_ & kColorPerVertex) word |= KelDrawFlag::colorsPerCorner;
    }
    if (flags_ & kNormalPerVertex) word |= KelDrawFlag::normalsPerCorner;
    if (flags_ & kSolid) word |= KelDrawFlag::solid;
    if (flags_ & kCounterClockwise) word |= KelDrawFlag::counterClockwise;
    return word;
}

bool KelFaceSetBase::collide(KelView* view, int mode, float* distance, float* value, float* normal) {
    if (!view || !distance || !value || (mode == 0 && !normal)) return false;
    const float* model = view->getModelMatrix();
    if (!model) return false;
    update(0);
    return KelUnitBoxCollider::collide(mesh_, model, mode, *distance, *value, normal);
}
