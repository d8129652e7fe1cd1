#include <gtest/gtest.h>

#include <string>

#include "AuditedMFNode.h"
#include "ZpApp.h"
#include "ZpHeadApp.h"
#include "ZpVrmlError.h"
#include "ZpVrmlParser.h"

// A parser made with only a scene manager borrows the running application's
// dictionaries. (Its own program: ending the application clears interned names.)
namespace {

int32_t parseAll(ZpVrmlParser& parser, std::string const& text) {
  int32_t result = parser.parse(text.data(), static_cast<long>(text.size()), 0);
  if (result == ZpVrmlNeedMore) result = parser.parse(nullptr, -1, 0);
  if (result != ZpVrmlAccepted) parser.reportError(result);
  return result;
}

TEST(VrmlParserApp, UsesTheApplicationsDictionaries) {
  std::string const world = "#VRML V2.0 utf8\nGroup { children [ Box { } Script { field SFInt32 n 1 } ] }\n";
  {
    // Without an application no word is a keyword and no type is known.
    ZpVrmlParser parser(nullptr);
    EXPECT_EQ(parseAll(parser, world), ZpVrmlNodeNotFound);
  }
  ZpHeadApp* app = ZpHeadApp::startApplication(nullptr);
  ASSERT_NE(app, nullptr);
  {
    ZpVrmlParser parser(nullptr);
    EXPECT_EQ(parseAll(parser, world), ZpVrmlAccepted);
    EXPECT_EQ(parser.getTopLevelNodes().getNum(), 1);
  }
  app->terminateApplication();
}

}  // namespace
