#pragma once
// The 65 screen-door patterns of levels 0 (opaque) to 64 (nothing drawn): 32 rows of four
// equal bytes each, an 8x8 ordered-dither cell repeated.
#include <cstdint>

class KelStipplePatterns {
public:
    static constexpr int kLevels = 65;
    static constexpr int kPatternBytes = 128;
    // The 8x8 ordered-dither thresholds.
    static const uint8_t kDither[8][8];

    void build();
    bool isBuilt() const { return built_; }
    const uint8_t* getPattern(int level) const { return patterns_[level]; }

private:
    bool built_ = false;
    uint8_t patterns_[kLevels][kPatternBytes] = {};
};
