#pragma once
// Compares a rendered XRGB8888 frame with a PNG kept in the repository. A frame matches when
// each channel is within 2 levels, except at most 0.1% of the pixels. On a mismatch the
// actual frame and a difference image are written to HALVORN_GOLDEN_OUTPUT (default
// "golden-failures" in the working folder). With HALVORN_UPDATE_GOLDEN=1 the PNG is
// rewritten from the frame instead.

#include "PngImage.h"

#include <gtest/gtest.h>

#include <string>

class GoldenFrame {
public:
    static constexpr int kTolerance = 2;

    // goldenFolder holds name + ".png".
    static ::testing::AssertionResult matches(const std::string& goldenFolder, const std::string& name,
                                              const PngImage& frame);
    // Pixels beyond the tolerance, and the largest channel difference.
    static size_t differences(const PngImage& a, const PngImage& b, int& largest, PngImage* diff);
};
