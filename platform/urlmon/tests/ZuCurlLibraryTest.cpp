/*
 * Checks the run-time loading of libcurl: the shared instance hands out working entries, and a
 * library name that cannot be loaded gives null and a logged reason.
 */
#include <gtest/gtest.h>

#include "ZsTestSupport.h"
#include "ZuCurlLibrary.h"

namespace {

TEST(ZuCurlLibrary, TheInstalledLibraryAnswersThroughEveryEntry) {
    const ZuCurlLibrary* curl = ZuCurlLibrary::get();
    ASSERT_NE(curl, nullptr);
    EXPECT_EQ(ZuCurlLibrary::get(), curl) << "loaded once";
    const curl_version_info_data* info = curl->versionInfo(CURLVERSION_NOW);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->features & CURL_VERSION_SSL) << "https needs a TLS library";
    CURL* easy = curl->easyInit();
    ASSERT_NE(easy, nullptr);
    // Only sets the option; no transfer is performed, so nothing has to listen at that address.
    EXPECT_EQ(curl->easySetopt(easy, CURLOPT_URL, "http://127.0.0.1/"), CURLE_OK);
    curl->easyCleanup(easy);
}

TEST(ZuCurlLibrary, AMissingLibraryIsReportedAndNotUsed) {
    ZsLogCapture log;
    EXPECT_EQ(ZuCurlLibrary::load("libhalvorn-no-such-curl.so.4"), nullptr);
    EXPECT_TRUE(log.contains("Downloads over http are not possible: libhalvorn-no-such-curl.so.4 cannot be loaded"));
}

}  // namespace
