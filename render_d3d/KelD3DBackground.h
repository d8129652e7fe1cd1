#pragma once
// The bound background: a clear colour and sky and ground face sets, drawn by the view at
// the start of each frame under the background's own rotation and depth range.
#include <vector>

#include "KelBackground.h"
#include "KelBackgroundData.h"

class KelD3DBackground : public KelBackground, public KelBackgroundData {
public:
    KelD3DBackground();
    ~KelD3DBackground() override;

    // A range with near not below far keeps the old one; the entries go either way.
    void reset(float nearDistance, float farDistance) override;
    void setColor(const float* rgb) override;
    // Sixteen floats row by row.
    void setMatrix(const float* matrix) override;
    // The 3x3 part row by row first, the translation last.
    void setAffineMatrix(const float* matrix) override;
    // The entry holds a reference to both; a null material draws with the view's default.
    void addFaceSet(KelFaceSet* faceSet, KelMaterial* material) override;
    bool unsupportedBackgroundQuery(int, int) override { return false; }
    // Another back-end's view gets nothing.
    void render(KelView* view) override;

    const float* getBackgroundMatrix() const override { return matrix_; }

    double getNear() const { return near_; }
    double getFar() const { return far_; }
    int getEntryCount() const { return int(entries_.size()); }
    bool hasColor() const { return flags_ & kColorSet; }
    bool hasTexturedEntry() const { return flags_ & kTextured; }
    const float* getColor() const { return color_; }

private:
    static constexpr unsigned kColorSet = 0x1;
    static constexpr unsigned kTextured = 0x2;

    struct Entry {
        KelFaceSet* faceSet;
        KelMaterial* material;
    };

    unsigned flags_ = 0;
    double near_ = 0.5;
    double far_ = 2.0;
    double inverseDepth_ = 1.0 / 1.5;
    float color_[3] = {0.0f, 0.0f, 0.0f};
    float matrix_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<Entry> entries_;
};
