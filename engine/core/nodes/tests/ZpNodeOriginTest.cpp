/*
 * Tests how a node remembers the place in the text it was read from, and how that place gets into
 * warnings. The fixture gives a placeholder a file index, a line and a DEF name, builds it, and
 * the tests read them back from the real node through ZpNodeOrigin::describe. ZpNodeAtWork marks a
 * node as the one at work for the length of a scope, and captured log lines show which messages
 * then name it.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/FieldTestSupport.h"
#include "support/NodeTestSupport.h"
#include "VbString.h"
#include "ZpLog.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeOrigin.h"
#include "ZpVProto.h"

using namespace nodetest;

namespace {

class Box : public ZpNodeClass<Box, ZpNode> {
public:
  static constexpr ZptGUID typeGUID{0x7e570003, 0x0001, 0x0002, 1, 2, 3, 4, 5, 6, 7, 1};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"size", ZpField::SFVec3f, ZpField::Field, "2 2 2"},
  };
  using ZpNodeClass::ZpNodeClass;
};

struct ProtoRelease {
  void operator()(ZpVProto* proto) const { proto->unref(); }
};
using ProtoPtr = std::unique_ptr<ZpVProto, ProtoRelease>;

class NodeOrigin : public ::testing::Test {
protected:
  // A node built from a placeholder that stood at line of file, with DEF name def.
  ZpNode* make(char const* file, uint32_t line, char const* def) {
    // Origin and name are set on the placeholder before the build, so a test sees them on the real
    // node only if the build carries them over.
    ZpNode* const parsed = placeholder(box.get());
    parsed->ref();
    parsed->setOrigin(ZpNodeOrigin::fileIndex(VbString(file)), line);
    if (*def != 0) parsed->setDefName(VbString(def));
    ZpNode* const node = parsed->buildTraverse(nullptr, nullptr);
    // Taken before the placeholder is released; the caller owns this reference and must drop it.
    node->ref();
    parsed->unref();
    return node;
  }

  // Declared first so that the type manager outlives the prototype below.
  TypeManagerScope types;
  ProtoPtr box{makeProto("Box", {{"size", ZpField::SFVec3f, ZpField::Field}}, &Box::create)};
};

TEST_F(NodeOrigin, BuiltNodesSayWhereTheirTextStood) {
  struct Row {
    char const* file;
    uint32_t line;
    char const* def;
    char const* described;
  } const rows[] = {
      {"file:///worlds/w.wrl", 7, "Flat", "Box 'Flat' at line 7 of 'file:///worlds/w.wrl'"},
      {"file:///worlds/w.wrl", 9, "", "Box at line 9 of 'file:///worlds/w.wrl'"},
      {"", 3, "Made", "Box 'Made' at line 3"},  // text without a file (createVrmlFromString)
      {"", 0, "", "Box"},                       // made by the player, not read
  };
  for (Row const& row : rows) {
    ZpNode* const node = make(row.file, row.line, row.def);
    EXPECT_EQ(ZpNodeOrigin::describe(node), row.described);
    node->unref();
  }
  // The same file keeps its index; a name goes with its node.
  EXPECT_EQ(ZpNodeOrigin::fileIndex(VbString("file:///worlds/w.wrl")),
            ZpNodeOrigin::fileIndex(VbString("file:///worlds/w.wrl")));
  // Index 0 stands for no file, which is why its name is empty.
  EXPECT_EQ(ZpNodeOrigin::fileIndex(VbString("")), 0);
  EXPECT_EQ(ZpNodeOrigin::fileName(0), "");
}

TEST_F(NodeOrigin, WarningsPostedInANodesCodeNameIt) {
  ZpNode* const outer = make("file:///worlds/w.wrl", 4, "Outer");
  ZpNode* const inner = make("file:///worlds/w.wrl", 5, "");
  ZpNode* const made = make("", 0, "");
  // Starts after the nodes are built, so the captured lines are those the test posts itself.
  fieldtest::LogCapture log;
  ZpLog::postWarn(0x80000001u, "before");
  {
    ZpNodeAtWork const atWork(outer);
    ZpLog::postWarn(0x80000001u, "outer");
    {
      // The inner scope takes over from the outer one, and its end brings the outer node back, as
      // the next warning shows. Errors and information go out without a node's name.
      ZpNodeAtWork const nested(inner);
      ZpLog::postWarn(0x80000001u, "inner");
    }
    ZpLog::postWarn(0x80000001u, "outer again");
    ZpLog::postError(0xc0000001u, "an error");
    ZpLog::postLog(0x40000001u, "information");
    // This node has neither file, line nor name, so its warning gets no addition. It must not fall
    // back to outer either, whose scope is still open.
    ZpNodeAtWork const player(made);
    ZpLog::postWarn(0x80000001u, "a node of the player's");
  }
  ZpLog::postWarn(0x80000001u, "after");
  std::vector<std::string> const expected = {"before",
                                             "outer, in Box 'Outer' at line 4 of 'file:///worlds/w.wrl'",
                                             "inner, in Box at line 5 of 'file:///worlds/w.wrl'",
                                             "outer again, in Box 'Outer' at line 4 of 'file:///worlds/w.wrl'",
                                             "an error",
                                             "information",
                                             "a node of the player's",
                                             "after"};
  EXPECT_EQ(log.lines(), expected);
  for (ZpNode* node : {outer, inner, made}) node->unref();
}

// A data: URL is kept as it is shown; past 255 files a node keeps its line alone.
TEST_F(NodeOrigin, LongAndManyFilesStayBounded) {
  // The URL has 1016 characters; the description shows the first 200 and three dots.
  std::string const data = "data:model/vrml," + std::string(1000, 'x');
  ZpNode* const inline_ = make(data.c_str(), 2, "");
  EXPECT_EQ(ZpNodeOrigin::describe(inline_), "Box at line 2 of '" + data.substr(0, 200) + "...'");
  inline_->unref();
  uint8_t last = 1;
  for (int i = 0; i < 300; ++i) {
    uint8_t const index = ZpNodeOrigin::fileIndex(VbString(("file:///many/" + std::to_string(i) + ".wrl").c_str()));
    // An index fits in eight bits and 0 means no file, which leaves 1 to 255. Files already known
    // take some of these, so the test checks the last index given and not how many of the 300
    // names fitted.
    if (index == 0) break;
    last = index;
  }
  EXPECT_EQ(last, 255);
  // No index is left for this file, so the description keeps the name and the line but not the
  // file.
  ZpNode* const late = make("file:///many/late.wrl", 6, "Late");
  EXPECT_EQ(ZpNodeOrigin::describe(late), "Box 'Late' at line 6");
  late->unref();
}

}  // namespace
