// The fuzz targets' files read through the player's path: the seeds
// (fuzz/imageformats/seeds/<format>/, valid images of every variant the decoders
// read) as images, and kept crashers (fuzz/imageformats/regressions/<format>/)
// with any result but a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/ImageFormatsTest.h"

namespace {

namespace fs = std::filesystem;

class FuzzCorpusTest : public ImageFormatsTest {
 protected:
  // Copied under the folder's format as suffix, so that the plug-in is found even
  // when damage hides the header. Returns the number of files read.
  template <class Check>
  int readAll(const fs::path& root, Check check) {
    int files = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      SCOPED_TRACE(e.path().string());
      const std::string suffix = "." + e.path().parent_path().filename().string();
      clearLog();
      check(read(write("input" + suffix, readFile(e.path().string()))));
      ++files;
    }
    return files;
  }
};

TEST_F(FuzzCorpusTest, SeedsReadAsImages) {
  const fs::path root = fs::path(HVPL_FUZZ_DIR) / "seeds";
  const int files = readAll(root, [&](const ReadResult& r) {
    EXPECT_EQ(r.result, 1) << log();
    EXPECT_GT(r.width * r.height * r.components, 0);
  });
  EXPECT_GT(files, 20);
}

TEST_F(FuzzCorpusTest, KeptCrashersReadWithoutCrashing) {
  const fs::path root = fs::path(HVPL_FUZZ_DIR) / "regressions";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no crashers kept";
  readAll(root, [](const ReadResult& r) {
    EXPECT_TRUE(r.result == 1 || r.result == -5 || r.result == -6 || r.result == -8) << r.result;
  });
}

}  // namespace
