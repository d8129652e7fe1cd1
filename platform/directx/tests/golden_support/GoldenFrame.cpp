#include "GoldenFrame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

std::string outputFolder()
{
    const char* env = std::getenv("HALVORN_GOLDEN_OUTPUT");
    return env && *env ? env : "golden-failures";
}

bool updating()
{
    const char* env = std::getenv("HALVORN_UPDATE_GOLDEN");
    return env && std::strcmp(env, "1") == 0;
}

} // namespace

size_t GoldenFrame::differences(const PngImage& a, const PngImage& b, int& largest, PngImage* diff)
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
            int delta = std::abs(int((a.pixels[i] >> shift) & 0xFF) - int((b.pixels[i] >> shift) & 0xFF));
            worst = std::max(worst, delta);
            // Differences are shown amplified so that small ones are visible.
            d |= uint32_t(std::min(255, delta * 16)) << shift;
        }
        largest = std::max(largest, worst);
        if (worst > kTolerance)
            ++count;
        if (diff)
            diff->pixels[i] = d;
    }
    return count;
}

::testing::AssertionResult GoldenFrame::matches(const std::string& goldenFolder, const std::string& name,
                                                const PngImage& frame)
{
    std::string goldenPath = goldenFolder + "/" + name + ".png";
    std::string error;
    if (updating()) {
        if (!frame.write(goldenPath, error))
            return ::testing::AssertionFailure() << "cannot write " << goldenPath << ": " << error;
        return ::testing::AssertionSuccess() << "rewrote " << goldenPath;
    }
    std::string out = outputFolder();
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
    if (golden.width != frame.width || golden.height != frame.height) {
        frame.write(actualPath, error);
        return ::testing::AssertionFailure() << name << ": frame is " << frame.width << "x" << frame.height
                                             << ", golden " << golden.width << "x" << golden.height;
    }
    int largest = 0;
    PngImage diff;
    size_t count = differences(frame, golden, largest, &diff);
    size_t allowed = frame.pixels.size() / 1000;
    if (count <= allowed)
        return ::testing::AssertionSuccess();
    frame.write(actualPath, error);
    diff.write(out + "/" + name + ".diff.png", error);
    return ::testing::AssertionFailure() << name << ": " << count << " pixels differ by more than " << kTolerance
                                         << " (largest " << largest << ", allowed " << allowed << " pixels); see "
                                         << actualPath;
}
