/*
 * Keeps a list of face set and material pairs and owns one reference to each non-null member.
 * addFaceSet takes the references, and reset gives them back and empties the list; the destructor
 * runs reset too, so nothing outlives the background.
 */
#pragma once
// A background that clears nothing; it holds the face sets and materials it is given.
#include <utility>
#include <vector>

#include "KelBackground.h"
#include "KelFaceSet.h"
#include "KelMaterial.h"

class KelNoRenderBackground final : public KelBackground {
public:
    ~KelNoRenderBackground() override { reset(0.0f, 0.0f); }

    void reset(float, float) override {
        for (auto& [faceSet, material] : parts_) {
            if (faceSet) faceSet->release();
            if (material) material->release();
        }
        parts_.clear();
    }
    void setColor(const float*) override {}
    void setMatrix(const float*) override {}
    void setAffineMatrix(const float*) override {}
    void addFaceSet(KelFaceSet* faceSet, KelMaterial* material) override {
        // Either pointer may be null. A pair added twice is stored twice and holds two references,
        // which reset releases one by one.
        if (faceSet) faceSet->addRef();
        if (material) material->addRef();
        parts_.emplace_back(faceSet, material);
    }
    bool unsupportedBackgroundQuery(int, int) override { return false; }
    void render(KelView*) override {}

private:
    std::vector<std::pair<KelFaceSet*, KelMaterial*>> parts_;
};
