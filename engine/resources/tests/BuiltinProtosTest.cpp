/*
 * Checks the built-in prototype text as the engine serves it, through the resource table. The
 * helpers fetch the registered text and parse it into declarations, which the tests compare with
 * the type table and the URN prefix. One test removes the shared resource and registers it again,
 * and the tests after it in the same run depend on that second step.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "BuiltinUrn.h"
#include "ZpBuiltinProtos.h"
#include "ZpResource.h"
#include "support/BuiltinTypeTable.h"
#include "support/VrmlScan.h"

using resourcestest::BuiltinType;
using resourcestest::ExternProto;
using resourcestest::InterfaceItem;
using resourcestest::builtinTypes;
using resourcestest::interfaceOf;

namespace {

// Copies the resource into a string and releases the buffer that findResource handed out. A
// missing resource gives an empty string, so callers fail on their comparison instead of reading
// through null.
std::string registeredText()
{
  size_t size = 0;
  char* data = ZpResource::findResource(ZpResource::kText, "PROTOS_FILE", &size);
  if (!data) return {};
  std::string text(data, size);
  ZpResource::freeString(data);
  return text;
}

std::vector<ExternProto> registeredDeclarations()
{
  std::string error;
  auto protos = resourcestest::readExternProtos(resourcestest::tokenize(registeredText()), error);
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
  // returns void. After a parse error the caller still gets whatever was read.
  EXPECT_EQ(error, "");
  return protos;
}

TEST(BuiltinProtos, TextIsRegisteredWhenTheEngineLoads) {
  size_t size = 0;
  char* data = ZpResource::findResource(ZpResource::kText, "PROTOS_FILE", &size);
  ASSERT_NE(data, nullptr);
  // The size is passed to the string constructor so that the whole text is compared and not just
  // the part before a first zero byte.
  EXPECT_EQ(std::string(data, size), ZpBuiltinProtos::text());
  ZpResource::freeString(data);
}

TEST(BuiltinProtos, RegisteringAgainRestoresARemovedResource) {
  ZpResource::unregisterResource(ZpResource::kText, ZpBuiltinProtos::kResourceName);
  EXPECT_EQ(ZpResource::findResource(ZpResource::kText, "PROTOS_FILE"), nullptr);
  ZpBuiltinProtos::registerResource();
  EXPECT_EQ(registeredText(), ZpBuiltinProtos::text());
}

TEST(BuiltinProtos, StartsWithTheHeaderLine) {
  std::string text = registeredText();
  // 16 is the 15 characters of the header plus its line feed, so a carriage return before the line
  // feed would fail too.
  EXPECT_EQ(text.substr(0, 16), "#VRML V2.0 utf8\n");
}

TEST(BuiltinProtos, HoldsOnlyEXTERNPROTODeclarationsOneForEachType) {
  std::string text = registeredText();
  size_t keywords = 0;
  // Counts the raw keyword, apart from the parser. Both counts must be 76, so a declaration that
  // the parser skipped would show up as a difference.
  for (size_t at = text.find("EXTERNPROTO"); at != std::string::npos; at = text.find("EXTERNPROTO", at + 1))
    ++keywords;
  EXPECT_EQ(keywords, 76u);

  auto protos = registeredDeclarations();
  ASSERT_EQ(protos.size(), 76u);
  std::set<std::string> names;
  for (auto const& proto : protos) EXPECT_TRUE(names.insert(proto.name).second) << proto.name << " twice";
}

TEST(BuiltinProtos, EachTypeHasExactlyItsDocumentedInterfaceAndFactoryUrn) {
  std::map<std::string, ExternProto> declared;
  // Keyed by name, so the order of declarations does not matter. A repeated name would overwrite
  // the earlier entry, which is why duplicates have a test of their own.
  for (auto& proto : registeredDeclarations()) declared[proto.name] = proto;

  for (BuiltinType const& type : builtinTypes()) {
    SCOPED_TRACE(type.name);
    auto found = declared.find(type.name);
    ASSERT_NE(found, declared.end()) << "not declared";
    ExternProto const& proto = found->second;

    std::vector<InterfaceItem> expected = interfaceOf(type);
    // Fatal, because the loop below indexes both lists by the same i. Items are compared by
    // position, so the same items in another order fail.
    ASSERT_EQ(proto.items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(proto.items[i].fieldClass, expected[i].fieldClass) << "item " << i;
      EXPECT_EQ(proto.items[i].fieldType, expected[i].fieldType) << "item " << i;
      EXPECT_EQ(proto.items[i].name, expected[i].name) << "item " << i;
    }
    // One url: the prefix with no library part, then the fragment.
    std::vector<std::string> urls{std::string(kBuiltinUrnPrefix) + "#" + type.fragment};
    EXPECT_EQ(proto.urls, urls);
  }
}

TEST(BuiltinProtos, InterfaceItemsStandOneALineWithoutValues) {
  for (auto const& proto : registeredDeclarations()) {
    SCOPED_TRACE(proto.name);
    for (size_t i = 0; i < proto.items.size(); ++i) {
      InterfaceItem const& item = proto.items[i];
      EXPECT_EQ(item.firstLine, item.lastLine) << item.name << " spans lines";
      if (i > 0) {
        EXPECT_GT(item.firstLine, proto.items[i - 1].lastLine) << item.name << " shares a line";
      }
    }
  }
}

TEST(BuiltinProtos, InputSensorFactoriesSpellTwoDAndSixDAsDigits) {
  std::map<std::string, std::string> urls;
  for (auto const& proto : registeredDeclarations())
    if (!proto.urls.empty()) urls[proto.name] = proto.urls.front();
  std::string prefix = kBuiltinUrnPrefix;
  // Indexing the map with an undeclared type yields an empty string, so a missing declaration
  // fails the comparison.
  EXPECT_EQ(urls["TwoDInputSensor"], prefix + "#Zp2DInputSensor");
  EXPECT_EQ(urls["SixDInputSensor"], prefix + "#Zp6DInputSensor");
  EXPECT_EQ(urls["Script"], prefix + "#ZpScript");
}

// The static_assert in the header only makes the two constants agree with each other. This test
// pins their values, so changing both together fails here.
TEST(BuiltinUrn, PrefixSpellsOutTheDomain) {
  EXPECT_STREQ(kBuiltinUrnDomain, "halvorn.org");
  EXPECT_STREQ(kBuiltinUrnPrefix, "urn:vrml:halvorn.org:tessaline");
}

}  // namespace
