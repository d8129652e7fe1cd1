#pragma once
// Compares a rendered XRGB8888 frame with a PNG kept in the repository. A frame matches when
// each channel is within kTolerance levels, except at a few pixels: at most one in a
// thousand of the golden's drawn pixels (those not of its background, its most common
// colour), and none of them beyond kOutlierBound levels, so that a missing point or edge
// shows. matchesExactly asks for every pixel to be equal (the rasterizer is deterministic).
// On a mismatch the actual frame and a difference image are written to
// HALVORN_GOLDEN_OUTPUT (default "golden-failures" in the working folder). With
// HALVORN_UPDATE_GOLDEN=1 the PNG is rewritten from the frame instead.

#include "PngImage.h"

#include <gtest/gtest.h>

#include <string>

class GoldenFrame {
public:
    static constexpr int kTolerance = 2;
    static constexpr int kOutlierBound = 16;

    // goldenFolder holds name + ".png".
    static ::testing::AssertionResult matches(const std::string& goldenFolder, const std::string& name,
                                              const PngImage& frame);
    static ::testing::AssertionResult matchesExactly(const std::string& goldenFolder, const std::string& name,
                                                     const PngImage& frame);
    // The same comparison of two pictures in memory, without files.
    static ::testing::AssertionResult alike(const PngImage& golden, const PngImage& frame);
    // Pixels beyond the tolerance, and the largest channel difference.
    static size_t differences(const PngImage& a, const PngImage& b, int& largest, PngImage* diff,
                              int tolerance = kTolerance);
    // Pixels of the picture that are not of its most common colour.
    static size_t drawnPixels(const PngImage& image);
    // How many pixels may differ by more than kTolerance from the golden.
    static size_t allowance(const PngImage& golden) { return drawnPixels(golden) / 1000; }

private:
    struct Bounds {
        int tolerance;
        bool outliers;
    };
    static ::testing::AssertionResult compare(const std::string& goldenFolder, const std::string& name,
                                              const PngImage& frame, Bounds bounds);
    static ::testing::AssertionResult within(const PngImage& golden, const PngImage& frame, Bounds bounds,
                                             PngImage* diff);
};
