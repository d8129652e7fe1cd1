/*
 * Judges a rendered frame against a stored PNG and explains any mismatch. matches and
 * matchesExactly go through compare, which handles the files, while alike goes straight to within,
 * which applies the limits to two pictures in memory. The numbers come from differences, and the
 * number of permitted outliers from the golden alone, never from the frame. No state is kept
 * between calls; two environment variables are read on each compare and decide whether it rewrites
 * the golden and where failures go.
 */
#include "GoldenFrame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_map>

namespace {

// A variable that is set but empty counts as unset, so the path never starts at the root by
// accident.
std::string outputFolder()
{
    const char* env = std::getenv("HALVORN_GOLDEN_OUTPUT");
    return env && *env ? env : "golden-failures";
}

// Only the exact text "1" turns rewriting on; "true" or "yes" leaves the goldens alone.
bool updating()
{
    const char* env = std::getenv("HALVORN_UPDATE_GOLDEN");
    return env && std::strcmp(env, "1") == 0;
}

} // namespace

// A pixel counts once, by its worst channel, however many channels are off. The top byte is not
// compared. When sizes differ the loop stops at the shorter picture, so callers check dimensions
// first.
size_t GoldenFrame::differences(const PngImage& a, const PngImage& b, int& largest, PngImage* diff, int tolerance)
{
    largest = 0;
    size_t count = 0;
    if (diff) {
        diff->width = a.width;
        diff->height = a.height;
        diff->pixels.assign(a.pixels.size(), 0);
    }
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
        int worst = 0;
        uint32_t d = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            // The channels are widened to int before subtracting, since an unsigned difference
            // would wrap. A delta of 3 shows as 48 in the difference image, and from 16 up it
            // saturates at 255.
            int delta = std::abs(int((a.pixels[i] >> shift) & 0xFF) - int((b.pixels[i] >> shift) & 0xFF));
            worst = std::max(worst, delta);
            // Differences are shown amplified so that small ones are visible.
            d |= uint32_t(std::min(255, delta * 16)) << shift;
        }
        largest = std::max(largest, worst);
        if (worst > tolerance)
            ++count;
        if (diff)
            diff->pixels[i] = d;
    }
    return count;
}

// The most common colour is found in one pass by keeping the highest running count. With 10 pixels
// of which 7 share a colour the result is 3; an empty picture gives 0.
size_t GoldenFrame::drawnPixels(const PngImage& image)
{
    std::unordered_map<uint32_t, size_t> counts;
    size_t most = 0;
    for (uint32_t pixel : image.pixels)
        most = std::max(most, ++counts[pixel & 0xFFFFFFu]);
    return image.pixels.size() - most;
}

::testing::AssertionResult GoldenFrame::within(const PngImage& golden, const PngImage& frame, Bounds bounds,
                                               PngImage* diff)
{
    // Returns before diff is touched, so an empty diff tells compare that there is no difference
    // image to write.
    if (golden.width != frame.width || golden.height != frame.height)
        return ::testing::AssertionFailure() << "frame is " << frame.width << "x" << frame.height << ", golden "
                                             << golden.width << "x" << golden.height;
    int largest = 0;
    size_t count = differences(frame, golden, largest, diff, bounds.tolerance);
    // The allowance rounds down: 12500 drawn pixels permit 12 outliers, and fewer than 1000 permit
    // none.
    size_t allowed = bounds.outliers ? allowance(golden) : 0;
    // Both limits must hold: few enough outliers, and no channel in the whole picture beyond
    // kOutlierBound. One pixel off by 17 fails even when twelve are allowed.
    if (count <= allowed && (count == 0 || largest <= kOutlierBound))
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << count << " pixels differ by more than " << bounds.tolerance << " (largest " << largest;
    if (allowed > 0)
        failure << "; allowed " << allowed << " pixels within " << kOutlierBound;
    return failure << ")";
}

::testing::AssertionResult GoldenFrame::alike(const PngImage& golden, const PngImage& frame)
{
    return within(golden, frame, Bounds{kTolerance, true}, nullptr);
}

::testing::AssertionResult GoldenFrame::matches(const std::string& goldenFolder, const std::string& name,
                                                const PngImage& frame)
{
    return compare(goldenFolder, name, frame, Bounds{kTolerance, true});
}

::testing::AssertionResult GoldenFrame::matchesExactly(const std::string& goldenFolder, const std::string& name,
                                                       const PngImage& frame)
{
    return compare(goldenFolder, name, frame, Bounds{0, false});
}

::testing::AssertionResult GoldenFrame::compare(const std::string& goldenFolder, const std::string& name,
                                                const PngImage& frame, Bounds bounds)
{
    std::string goldenPath = goldenFolder + "/" + name + ".png";
    std::string error;
    // Comes before the golden is read, so a golden that does not exist yet can be created this
    // way. Exact and tolerant comparisons both rewrite.
    if (updating()) {
        if (!frame.write(goldenPath, error))
            return ::testing::AssertionFailure() << "cannot write " << goldenPath << ": " << error;
        return ::testing::AssertionSuccess() << "rewrote " << goldenPath;
    }
    std::string out = outputFolder();
    // The error code overload keeps a folder problem from throwing out of the test.
    std::error_code ignored;
    std::filesystem::create_directories(out, ignored);
    std::string actualPath = out + "/" + name + ".actual.png";
    PngImage golden;
    if (!PngImage::read(goldenPath, golden, error)) {
        frame.write(actualPath, error);
        return ::testing::AssertionFailure() << "no golden frame " << goldenPath << " (" << error
                                             << "); the frame is in " << actualPath
                                             << "; HALVORN_UPDATE_GOLDEN=1 stores it";
    }
    PngImage diff;
    ::testing::AssertionResult result = within(golden, frame, bounds, &diff);
    if (result)
        return result;
    frame.write(actualPath, error);
    if (!diff.pixels.empty())
        diff.write(out + "/" + name + ".diff.png", error);
    return ::testing::AssertionFailure() << name << ": " << result.message() << "; see " << actualPath;
}
