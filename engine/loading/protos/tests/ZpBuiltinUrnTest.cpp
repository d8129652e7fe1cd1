/*
 * Checks how a built-in URN is split into library and entry name, how one is put together again,
 * and which library names count as plain. These are string tests that need no running application;
 * the split cases form a table that one parameterized test walks through.
 */
#include <gtest/gtest.h>

#include <string>

#include "BuiltinUrn.h"
#include "ZpBuiltinUrn.h"

namespace {

using Form = ZpBuiltinUrn::Form;

std::string const prefix = kBuiltinUrnPrefix;

// library, name and hasName are compared only when form is Valid; the other rows leave them empty.
struct SplitCase {
  std::string url;
  Form form;
  std::string library;
  std::string name;
  bool hasName;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, SplitsIntoLibraryAndName) {
  SplitCase const& c = GetParam();
  ZpBuiltinUrn const urn = ZpBuiltinUrn::split(c.url);
  EXPECT_EQ(urn.form, c.form);
  // For a refused URN only the form is promised, so the parts are not looked at.
  if (c.form != Form::Valid) return;
  EXPECT_EQ(urn.library, c.library);
  EXPECT_EQ(urn.name, c.name);
  EXPECT_EQ(urn.hasName, c.hasName);
}

// What follows the prefix decides: nothing, "#" or "/" goes on, while "x" or ":" is Malformed. A
// library part with a path separator, or an empty one, is BadLibrary. Without "#" the URN is Valid
// but hasName is false, which leaves the choice of name to the caller.
INSTANTIATE_TEST_SUITE_P(
    Urns, SplitTest,
    ::testing::Values(
        SplitCase{prefix + "#ZpBox", Form::Valid, "__default__", "ZpBox", true},
        SplitCase{prefix + "/mylib#Foo", Form::Valid, "mylib", "Foo", true},
        SplitCase{prefix + "/mylib", Form::Valid, "mylib", "", false},
        SplitCase{prefix, Form::Valid, "__default__", "", false},
        SplitCase{prefix + "/__default__#ZpBox", Form::Valid, "__default__", "ZpBox", true},
        // Only the first "#" splits; the rest belongs to the name.
        SplitCase{prefix + "/mylib#Foo#Bar", Form::Valid, "mylib", "Foo#Bar", true},
        SplitCase{prefix + "x/mylib#Foo", Form::Malformed, "", "", false},
        SplitCase{prefix + ":mylib#Foo", Form::Malformed, "", "", false},
        SplitCase{prefix + "/../mylib#Foo", Form::BadLibrary, "", "", false},
        SplitCase{prefix + "/sub/mylib#Foo", Form::BadLibrary, "", "", false},
        SplitCase{prefix + "//usr/lib/mylib#Foo", Form::BadLibrary, "", "", false},
        SplitCase{prefix + "/a\\b#Foo", Form::BadLibrary, "", "", false},
        SplitCase{prefix + "/#Foo", Form::BadLibrary, "", "", false},
        SplitCase{"urn:vrml:other.org:tessaline#ZpBox", Form::NotBuiltin, "", "", false},
        // The prefix is compared exactly, over its whole length.
        SplitCase{"URN:VRML:halvorn.org:tessaline#ZpBox", Form::NotBuiltin, "", "", false},
        SplitCase{prefix.substr(0, prefix.size() - 1), Form::NotBuiltin, "", "", false},
        SplitCase{"", Form::NotBuiltin, "", "", false},
        SplitCase{"http://example.com/protos.wrl#Foo", Form::NotBuiltin, "", "", false}));

TEST(BuiltinUrn, MakeFormsTheUrnsThatSplitBack) {
  // An empty library and "__default__" both leave the library part out, so the two forms give the
  // same kind of URN.
  EXPECT_EQ(ZpBuiltinUrn::make("", "ZpProtoNode"), prefix + "#ZpProtoNode");
  EXPECT_EQ(ZpBuiltinUrn::make("__default__", "ZpBox"), prefix + "#ZpBox");
  EXPECT_EQ(ZpBuiltinUrn::make("hv10_javascript", "Javascript"), prefix + "/hv10_javascript#Javascript");
  ZpBuiltinUrn const urn = ZpBuiltinUrn::split(ZpBuiltinUrn::make("hv10_javascript", "Javascript"));
  EXPECT_EQ(urn.library, "hv10_javascript");
  EXPECT_EQ(ZpBuiltinUrn::entryName(urn.name), "createJavascript");
}

// One dot is allowed, as in a file suffix, but two in a row are refused even inside a name, as
// "a..b" shows.
TEST(BuiltinUrn, PlainLibraryNames) {
  EXPECT_TRUE(ZpBuiltinUrn::isPlainLibraryName("mylib"));
  EXPECT_TRUE(ZpBuiltinUrn::isPlainLibraryName("hv10_javascript.dll"));
  for (char const* name : {"", "a/b", "/abs", "a\\b", "..", "a..b", "../x"})
    EXPECT_FALSE(ZpBuiltinUrn::isPlainLibraryName(name)) << name;
}

}  // namespace
