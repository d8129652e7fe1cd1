#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "ZpBaseURLList.h"
#include "ZpURLText.h"
#include "support/RouteTestSupport.h"

namespace {

struct NormalizeCase {
  char const* in;
  char const* out;
};

class NormalizeURL : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeURL, CleansTheText) {
  NormalizeCase const& c = GetParam();
  VbString url(c.in);
  bool const changed = normalizeURL(url);
  EXPECT_EQ(url.str(), c.out);
  EXPECT_EQ(changed, std::string(c.in) != c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeURL,
    ::testing::Values(
        NormalizeCase{"", ""},
        NormalizeCase{"http://host.example", "http://host.example/"},
        NormalizeCase{"http://host.example/", "http://host.example/"},
        NormalizeCase{"  a/b.wrl \t", "a/b.wrl"},
        NormalizeCase{"a\\b\\c.wrl", "a/b/c.wrl"},
        NormalizeCase{"my world.wrl", "my%20world.wrl"},
        NormalizeCase{"file:/C|/my world.wrl", "file:/C|/my world.wrl"},
        NormalizeCase{"a/b/../c", "a/c"},
        NormalizeCase{"d/e/../../x.wrl", "d/../x.wrl"},  // the second ".." has no directory left
        NormalizeCase{"http://h/a/b/../../c.wrl", "http://h/c.wrl"},
        NormalizeCase{"x/d/e/../../y.wrl", "x/y.wrl"},
        // A ".." that is not a whole segment stops the folding; blanks and '\' still change.
        NormalizeCase{"a..b", "a..b"},
        NormalizeCase{" a\\..b ", "a/..b"},
        NormalizeCase{"../x.wrl", "../x.wrl"},
        NormalizeCase{"a/../x", "a/../x"},
        NormalizeCase{"/../x", "/../x"},
        NormalizeCase{"a/b/..", "a/b/.."},
        // Dots in the host are no path segments: the host alone still gets its '/'.
        NormalizeCase{"http://h..x", "http://h..x/"},
        // A URL with a scheme has its path folded only, and never above its root.
        NormalizeCase{"http://h:81/a/../../../x.wrl", "http://h:81/x.wrl"},
        NormalizeCase{"http://h/a/b/..", "http://h/a/"},
        NormalizeCase{"http://h/a?x/../y", "http://h/a?x/../y"},
        NormalizeCase{"file:///w/../../etc/x.wrl", "file:///etc/x.wrl"},
        NormalizeCase{"data:text/plain, a b", "data:text/plain, a b"},
        NormalizeCase{"javascript: go()", "javascript: go()"},
        NormalizeCase{"vrmlscript: go()", "vrmlscript: go()"}));

struct SchemeCase {
  char const* url;
  bool absolute;
};

class URLScheme : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(URLScheme, AbsoluteOnlyWithALeadingScheme) {
  EXPECT_EQ(hasURLScheme(VbString(GetParam().url)), GetParam().absolute) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(Cases, URLScheme,
                         ::testing::Values(SchemeCase{"http://h/x", true}, SchemeCase{"file:x.wrl", true},
                                           SchemeCase{"urn:web3d:media:x", true}, SchemeCase{"svn+ssh://h/", true},
                                           SchemeCase{"x-my.scheme:y", true}, SchemeCase{"data:,abc", true},
                                           // A ':' later in the text does not make it absolute.
                                           SchemeCase{"dir/a:b.wrl", false}, SchemeCase{"a b:c", false},
                                           SchemeCase{"#vp:1", false}, SchemeCase{"?q=a:b", false},
                                           SchemeCase{":x", false}, SchemeCase{"x.wrl", false},
                                           SchemeCase{"", false}));

struct ExpandCase {
  char const* base;  // null: expand against base entry 0 (the empty URL)
  char const* url;
  char const* outBefore;
  char const* out;
  uint32_t changed;
};

class ExpandURL : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandURL, ResolvesAgainstTheBase) {
  ExpandCase const& c = GetParam();
  ZpBaseURLList bases;
  bases.add(VbString());
  int32_t const index = c.base != nullptr ? bases.add(VbString(c.base)) : 0;
  VbString out(c.outBefore);
  EXPECT_EQ(bases.expand(VbString(c.url), out, index), c.changed);
  EXPECT_EQ(out.str(), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandURL,
    ::testing::Values(
        // base, url, out before, out, changed
        ExpandCase{nullptr, "#vp", "", "#vp", 1},
        ExpandCase{"d/e/w.wrl", "../x.wrl", "", "d/x.wrl", 1},
        ExpandCase{"d/e/w.wrl", "./x.wrl", "", "d/e/x.wrl", 1},
        ExpandCase{"d/e/w.wrl", "tex/a b.png", "", "d/e/tex/a%20b.png", 1},
        ExpandCase{"http://h/d/w.wrl", "/top.wrl", "", "http://h/top.wrl", 1},
        ExpandCase{"file:/C|/d/w.wrl", "/x.wrl", "", "file:/x.wrl", 1},
        ExpandCase{"http://h/d/w.wrl", "#vp", "http://h/d/w.wrl", "http://h/d/w.wrl#vp", 1},
        ExpandCase{"http://h/d/w.wrl", "", "http://h/d/w.wrl", "http://h/d/w.wrl", 1},
        // Absolute URLs stand as they are, unless normalising changes them.
        ExpandCase{"d/w.wrl", "http://o/x.wrl", "old", "http://o/x.wrl", 0},
        ExpandCase{"d/w.wrl", "http://o", "", "http://o/", 1},
        ExpandCase{"d/w.wrl", "urn:web3d:media:textures/a.png", "", "urn:web3d:media:textures/a.png", 0},
        // A ':' inside a relative path no longer makes it absolute.
        ExpandCase{"d/w.wrl", "sub/a:b.wrl", "", "d/sub/a:b.wrl", 1},
        // A base without '/' has no directory: relative URLs stay as given.
        ExpandCase{"world.wrl", "x.wrl", "", "x.wrl", 1},
        ExpandCase{"http://h/d/w.wrl?p=a/b", "x.wrl", "", "http://h/d/x.wrl", 1}));

// RFC 3986's own examples (section 5.4) against its base, and the rule they follow: a
// relative reference keeps the base's scheme, host and port however many ".." it holds.
struct ResolveCase {
  char const* url;
  char const* out;
};

class ResolveAsRFC3986 : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveAsRFC3986, AgainstTheSectionsBase) {
  ZpBaseURLList bases;
  bases.add(VbString());
  int32_t const index = bases.add(VbString("http://a/b/c/d;p?q"));
  VbString out;
  bases.expand(VbString(GetParam().url), out, index);
  EXPECT_EQ(out.str(), GetParam().out) << "'" << GetParam().url << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ResolveAsRFC3986,
    ::testing::Values(
        // 5.4.1, normal examples.
        ResolveCase{"g:h", "g:h"}, ResolveCase{"g", "http://a/b/c/g"}, ResolveCase{"./g", "http://a/b/c/g"},
        ResolveCase{"g/", "http://a/b/c/g/"}, ResolveCase{"/g", "http://a/g"}, ResolveCase{"//g", "http://g/"},
        ResolveCase{"?y", "http://a/b/c/d;p?y"}, ResolveCase{"g?y", "http://a/b/c/g?y"},
        ResolveCase{"#s", "http://a/b/c/d;p?q#s"}, ResolveCase{"g#s", "http://a/b/c/g#s"},
        ResolveCase{"g?y#s", "http://a/b/c/g?y#s"}, ResolveCase{";x", "http://a/b/c/;x"},
        ResolveCase{"g;x", "http://a/b/c/g;x"}, ResolveCase{"g;x?y#s", "http://a/b/c/g;x?y#s"},
        ResolveCase{"", "http://a/b/c/d;p?q"}, ResolveCase{".", "http://a/b/c/"}, ResolveCase{"./", "http://a/b/c/"},
        ResolveCase{"..", "http://a/b/"}, ResolveCase{"../", "http://a/b/"}, ResolveCase{"../g", "http://a/b/g"},
        ResolveCase{"../..", "http://a/"}, ResolveCase{"../../", "http://a/"}, ResolveCase{"../../g", "http://a/g"},
        // 5.4.2, abnormal examples.
        ResolveCase{"../../../g", "http://a/g"}, ResolveCase{"../../../../g", "http://a/g"},
        ResolveCase{"/./g", "http://a/g"}, ResolveCase{"/../g", "http://a/g"}, ResolveCase{"g.", "http://a/b/c/g."},
        ResolveCase{".g", "http://a/b/c/.g"}, ResolveCase{"g..", "http://a/b/c/g.."},
        ResolveCase{"..g", "http://a/b/c/..g"}, ResolveCase{"./../g", "http://a/b/g"},
        ResolveCase{"./g/.", "http://a/b/c/g/"}, ResolveCase{"g/./h", "http://a/b/c/g/h"},
        ResolveCase{"g/../h", "http://a/b/c/h"}, ResolveCase{"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        ResolveCase{"g;x=1/../y", "http://a/b/c/y"}, ResolveCase{"g?y/./x", "http://a/b/c/g?y/./x"},
        ResolveCase{"g?y/../x", "http://a/b/c/g?y/../x"}, ResolveCase{"g#s/./x", "http://a/b/c/g#s/./x"},
        ResolveCase{"g#s/../x", "http://a/b/c/g#s/../x"}, ResolveCase{"http:g", "http:g"},
        // A host and port written as path segments stay path segments.
        ResolveCase{"../../b:81/x.wrl", "http://a/b:81/x.wrl"},
        ResolveCase{"../../../../127.0.0.1:81/x.wrl", "http://a/127.0.0.1:81/x.wrl"}));

TEST(BaseURLs, DotSegmentsNeverLeaveTheBasesServerOrRoot) {
  ZpBaseURLList bases;
  bases.add(VbString());
  struct Case {
    char const* base;
    char const* url;
    char const* out;
  } const cases[] = {
      {"http://127.0.0.1:8001/a/b.wrl", "../../127.0.0.1:8002/x.wrl", "http://127.0.0.1:8001/127.0.0.1:8002/x.wrl"},
      {"https://h:444/w.wrl", "../../../x.wrl", "https://h:444/x.wrl"},
      {"file:///srv/w/a.wrl", "../../../../etc/x.wrl", "file:///etc/x.wrl"},
      {"/srv/w/a.wrl", "../../../x.wrl", "/x.wrl"},
  };
  for (Case const& c : cases) {
    VbString out;
    bases.expand(VbString(c.url), out, bases.add(VbString(c.base)));
    EXPECT_EQ(out.str(), c.out) << c.base << " + " << c.url;
  }
}

TEST(BaseURLs, WhatNetworkContentAsksForComesFromTheNetworkToo) {
  ZpBaseURLList bases;
  bases.add(VbString());
  int32_t const local = bases.add(VbString("file:///w/top.wrl"));
  int32_t const remote = bases.add(VbString("https://h/net.wrl"), local);
  int32_t const inlined = bases.add(VbString("data:model/vrml,#VRML V2.0 utf8"), remote);
  int32_t const ownFile = bases.add(VbString("file:///w/other.wrl"), local);
  EXPECT_FALSE(bases.isFromNetwork(local));
  EXPECT_TRUE(bases.isFromNetwork(remote));
  EXPECT_TRUE(bases.isFromNetwork(inlined));
  EXPECT_FALSE(bases.isFromNetwork(ownFile));
  // Asked for again by network content, a file once read locally is network content too.
  EXPECT_EQ(bases.add(VbString("file:///w/other.wrl"), inlined), ownFile);
  EXPECT_TRUE(bases.isFromNetwork(ownFile));
  EXPECT_FALSE(bases.isFromNetwork(7));
}

// A thread's own current entry (a script building nodes) stands whatever another thread
// makes current meanwhile, and what it makes current is its own.
TEST(BaseURLs, AThreadsOwnCurrentEntryIsItsAlone) {
  ZpBaseURLList bases;
  bases.add(VbString());
  int32_t const script = bases.add(VbString("http://h/s.wrl"));
  int32_t const other = bases.add(VbString("file:///w/o.wrl"));
  {
    ZpBaseURLList::ThreadCurrent const own(bases, script);
    std::thread([&] { EXPECT_EQ(bases.add(VbString("file:///w/p.wrl")), 3); }).join();
    EXPECT_EQ(bases.getCurrent(), script);
    VbString out;
    bases.expand(VbString("x.wrl"), out, -1);
    EXPECT_EQ(out.str(), "http://h/x.wrl");
    bases.setCurrent(other);
    EXPECT_EQ(bases.getCurrent(), other);
    std::thread([&] { EXPECT_EQ(bases.getCurrent(), 3); }).join();
  }
  EXPECT_EQ(bases.getCurrent(), 3);
}

TEST(BaseURLs, AddingKnownURLMakesItCurrentAgain) {
  ZpBaseURLList bases;
  EXPECT_EQ(bases.add(VbString()), 0);
  EXPECT_EQ(bases.add(VbString("a/w.wrl")), 1);
  EXPECT_EQ(bases.add(VbString("b/w.wrl")), 2);
  // Compared after normalisation.
  EXPECT_EQ(bases.add(VbString(" a\\w.wrl ")), 1);
  EXPECT_EQ(bases.getCurrent(), 1);
  EXPECT_EQ(bases.getCount(), 3);
  EXPECT_EQ(bases.getWorldURL().str(), "a/w.wrl");
  bases.keepFirst();
  EXPECT_EQ(bases.getCount(), 1);
  EXPECT_EQ(bases.getWorldURL().str(), "");
}

TEST(BaseURLs, InvalidIndexWarnsAndLeavesNoBase) {
  ZpBaseURLList bases;
  bases.add(VbString());
  bases.add(VbString("d/w.wrl"));
  EXPECT_EQ(bases.setCurrent(-5), 1u);
  EXPECT_EQ(bases.getCurrent(), -1);
  EXPECT_EQ(bases.setCurrent(0), 1u);
  {
    routetest::CodeLog log;
    EXPECT_EQ(bases.setCurrent(2), 0u);
    EXPECT_TRUE(log.has(0x800005dbu, "ZpSceneManager::setBaseURLIndex: invalid index (2), valid range is [0,1]"));
  }
  EXPECT_EQ(bases.getCurrent(), -1);
  // No current base: relative URLs are not expanded and out is left alone.
  VbString out("untouched");
  EXPECT_EQ(bases.expand(VbString("x.wrl"), out, -1), 0u);
  EXPECT_EQ(out.str(), "untouched");
  // An index beyond the list (kept from before a reset) is refused the same way.
  EXPECT_EQ(bases.expand(VbString("x.wrl"), out, 7), 0u);
  EXPECT_EQ(out.str(), "untouched");
  EXPECT_EQ(bases.expand(VbString("x.wrl"), out, 1), 1u);
  EXPECT_EQ(out.str(), "d/x.wrl");
}

}  // namespace
