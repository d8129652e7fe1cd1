#pragma once
// Cosine to the power of an exponent by table: 256 samples from the cutoff, below which
// the power is taken as 0, up to 1. Materials use it for highlights, spot lights for their
// fall-off.
#include "KelRounding.h"

class KelSpecularTable {
public:
    static constexpr int kSamples = 256;

    explicit KelSpecularTable(float exponent);
    virtual ~KelSpecularTable() = default;
    KelSpecularTable(const KelSpecularTable&) = delete;
    KelSpecularTable& operator=(const KelSpecularTable&) = delete;

    void addRef() { ++refCount_; }
    void release() {
        if (--refCount_ == 0) delete this;
    }

    float getExponent() const { return exponent_; }
    float getCutoff() const { return cutoff_; }
    float getScale() const { return scale_; }
    float getSample(int k) const { return samples_[k]; }

    // The sample index of cosine x: round(scale (x - cutoff) + 0.5), ties to even; at
    // least kSamples (for 1) when x is far above the table. Only for x >= cutoff.
    int indexOf(float x) const {
        const float position = scale_ * (x - cutoff_) + 0.5f;
        if (!(position < float(kSamples))) return kSamples;
        if (!(position > 0.0f)) return 0;
        return int(KelRounding::nearest(position));
    }
    // The power for cosine x; false (no contribution) below the cutoff or for NaN.
    bool lookup(float x, float& factor) const {
        if (!(x >= cutoff_)) return false;
        const int k = indexOf(x);
        factor = k < kSamples ? samples_[k] : 1.0f;
        return true;
    }

private:
    float exponent_;
    float cutoff_;
    float scale_;
    float samples_[kSamples];
    int refCount_ = 1;
};
