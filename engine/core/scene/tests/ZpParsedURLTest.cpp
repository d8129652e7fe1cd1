#include <gtest/gtest.h>

#include <string>

#include "ZpParsedURL.h"

namespace {

struct SplitCase {
  char const* url;
  char const* directory;
  char const* hostPart;
  char const* fileName;
  char const* fragment;
  char const* query;
};

class ParsedURLSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ParsedURLSplit, SplitsIntoItsParts) {
  SplitCase const& c = GetParam();
  auto* parsed = new ZpParsedURL(VbString(c.url));
  parsed->ref();
  EXPECT_EQ(parsed->getURL().str(), c.url);
  EXPECT_EQ(parsed->getDirectory().str(), c.directory);
  EXPECT_EQ(parsed->getHostPart().str(), c.hostPart);
  EXPECT_EQ(parsed->getFileName().str(), c.fileName);
  EXPECT_EQ(parsed->getFragment().str(), c.fragment);
  EXPECT_EQ(parsed->getQuery().str(), c.query);
  parsed->unref();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParsedURLSplit,
    ::testing::Values(
        // url, directory, host part, file name, fragment, query
        SplitCase{"http://www.example.com/worlds/a.wrl", "http://www.example.com/worlds/", "http://www.example.com",
                  "a.wrl", "", ""},
        // Host alone: the normaliser adds the '/' before such a URL becomes a base.
        SplitCase{"http://host.example", "http://", "http://host.example", "host.example", "", ""},
        SplitCase{"a/b.wrl#view", "a/", "", "b.wrl#view", "view", ""},
        SplitCase{"d/w.wrl?x=1#vp", "d/", "", "w.wrl?x=1#vp", "vp", "x=1"},
        SplitCase{"d/w.wrl#vp?x=1", "d/", "", "w.wrl#vp?x=1", "vp", "x=1"},
        // A query may hold '/': the path ends where the query starts.
        SplitCase{"d/w.wrl?p=a/b", "d/", "", "w.wrl?p=a/b", "", "p=a/b"},
        SplitCase{"file:/C|/worlds/w.wrl", "file:/C|/worlds/", "file:", "w.wrl", "", ""},
        SplitCase{"file:///home/w.wrl", "file:///home/", "file:", "w.wrl", "", ""},
        SplitCase{"  http://h/x.wrl", "  http://h/", "http://h", "x.wrl", "", ""},
        SplitCase{"HTTP://h/x.wrl", "HTTP://h/", "", "x.wrl", "", ""},
        SplitCase{"ftp://h/x.wrl", "ftp://h/", "", "x.wrl", "", ""},
        SplitCase{"/abs/x.wrl", "/abs/", "", "x.wrl", "", ""},
        SplitCase{"dir/", "dir/", "", "", "", ""},
        // Without any '/', the URL and its file name are kept (nothing else to split).
        SplitCase{"world.wrl", "", "", "world.wrl", "", ""},
        SplitCase{"w.wrl#f?q", "", "", "w.wrl#f?q", "f", "q"},
        SplitCase{"?q/r", "", "", "?q/r", "", "q/r"},
        SplitCase{"", "", "", "", "", ""}));

}  // namespace
