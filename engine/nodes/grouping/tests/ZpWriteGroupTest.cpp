// WriteGroup: the file written for each file name, with the children as they are then,
// and the error for a path that cannot be written, which leaves an earlier file whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "FieldTestSupport.h"
#include "ZpWriteGroup.h"
#include "ZptMatrix.h"
#include "support/BehaviourTestNodes.h"

namespace {

using namespace behaviourtest;
namespace fs = std::filesystem;

// Binary mode keeps line ends as written. A file that cannot be opened gives an empty string, just
// like an empty file.
std::string contents(fs::path const& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class WriteGroup : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder = fs::path(::testing::TempDir()) / ("halvorn_writegroup_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    node = NodeRef(build(proto.get()));
    node.get()->initialize(nullptr);
    // The test's own references keep both children alive whether or not the node holds them.
    first->ref();
    second->ref();
  }
  void TearDown() override {
    // closeFile is static and outlasts the test, so a replacement must be undone here even when an
    // assertion ended the test early.
    ZpWriteGroup::closeFile = [](std::FILE* file) { return std::fclose(file); };
    node.reset();
    first->unref();
    second->unref();
    fs::remove_all(folder);
  }
  // Storing the name writes nothing by itself; the eventInChanged call starts the write, so
  // repeating a path writes the file again.
  void writeTo(fs::path const& path) {
    give(node.get(), "fileName", ("\"" + path.string() + "\"").c_str());
    node.get()->eventInChanged(static_cast<short>(fieldIndex(node.get(), "fileName")));
  }
  size_t filesInFolder() {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }

  fs::path folder;
  ProtoPtr proto = protoOf<ZpWriteGroup>("WriteGroup");
  NodeRef node;
  fieldtest::TestNode* first = new fieldtest::TestNode("First");
  fieldtest::TestNode* second = new fieldtest::TestNode("Second");
};

TEST_F(WriteGroup, WritesTheChildrenAsTheyAreAtEachFileName) {
  fs::path const target = folder / "out.wrl";
  writeTo(target);
  // Two newlines follow the header and two end the file; children come between these pairs, each
  // with its own newline.
  EXPECT_EQ(contents(target), "#VRML V2.0 utf8\n\n\n\n");
  // A null entry writes nothing, not even its newline.
  giveChildren(node.get(), {first, nullptr, second});
  writeTo(target);
  EXPECT_EQ(contents(target), "#VRML V2.0 utf8\n\nFirst { }\nSecond { }\n\n\n");
  EXPECT_EQ(filesInFolder(), 1u) << "no file is left beside the target";
}

TEST_F(WriteGroup, AFailedWriteIsReportedAndKeepsTheEarlierFile) {
  fs::path const target = folder / "out.wrl";
  giveChildren(node.get(), {first});
  writeTo(target);
  std::string const earlier = contents(target);
  struct Case {
    char const* name;
    fs::path path;
    // The replaced closeFile stays in place for later cases, so a case that sets this has to come
    // last.
    bool failClose;
  };
  Case const cases[] = {
      {"a folder that does not exist", folder / "missing" / "out.wrl", false},
      {"a write that fails", target, true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.failClose) {
      ZpWriteGroup::closeFile = [](std::FILE* file) {
        // Really closes the file, so no handle leaks, and then reports failure as a failed final
        // flush would.
        std::fclose(file);
        return EOF;
      };
    }
    fieldtest::LogCapture log;
    writeTo(c.path);
    EXPECT_TRUE(log.contains("WriteGroup:Can't open " + c.path.string() + " for write"));
    EXPECT_EQ(contents(target), earlier);
    // Neither a partial file nor the missing folder may be left behind.
    EXPECT_EQ(filesInFolder(), 1u);
  }
}

}  // namespace
