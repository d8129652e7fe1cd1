// FFmpeg is mapped by the first movie, not by the layer: a player that shows no movie never
// pays for it, and a missing library is a logged refusal.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/TestMovies.h"
#include "ZdsDirectShow.h"
#include "ZdsFfmpeg.h"
#include "ZdsMediaReader.h"
#include "ZsTestSupport.h"

namespace {

// Searches the process's own memory map, where Linux lists mapped files by path. The map is read
// afresh on each call, and a part of the name is enough, so version suffixes can be left out.
bool mapped(const char* library) {
    std::ifstream maps("/proc/self/maps");
    std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find(library) != std::string::npos;
}

TEST(ZdsFfmpeg, TheLibrariesAreMappedByTheFirstMovieOnly) {
    ASSERT_EQ(ZdsFfmpeg::loaded(), nullptr) << "this test runs first in its process";
    CoInitialize(nullptr);
    EXPECT_EQ(ZdsRegisterClasses(), S_OK);
    EXPECT_FALSE(mapped("libavcodec.so")) << "registering the layer's classes mapped FFmpeg";

    ZdsMediaReader::FileInfo info;
    // Nothing was mapped after registration, so the mapping found below comes from this probe.
    ASSERT_TRUE(ZdsMediaReader::probe(TestMovies::pictures(32, 16), &info));
    EXPECT_TRUE(mapped("libavcodec.so"));
    const ZdsFfmpeg* ff = ZdsFfmpeg::loaded();
    ASSERT_NE(ff, nullptr);
    EXPECT_EQ(ZdsFfmpeg::get(), ff) << "loaded once";
    ASSERT_EQ(info.streams.size(), 1u);
    EXPECT_EQ(info.streams[0].width, 32);
    CoUninitialize();
}

TEST(ZdsFfmpeg, AMissingLibraryIsReportedAndNotUsed) {
    // The capture has to exist before load runs, or the message would be missed.
    ZsLogCapture log;
    // Only the second name is wrong, which shows that one missing library is enough to refuse the
    // whole set.
    const char* const files[5] = {"libavutil.so.57", "libhalvorn-no-such-swresample.so.4", "libswscale.so.6",
                                  "libavcodec.so.59", "libavformat.so.59"};
    EXPECT_EQ(ZdsFfmpeg::load(files), nullptr);
    EXPECT_TRUE(log.contains(
        "Movies and compressed sound cannot play: libhalvorn-no-such-swresample.so.4 cannot be loaded"));
}

}  // namespace
