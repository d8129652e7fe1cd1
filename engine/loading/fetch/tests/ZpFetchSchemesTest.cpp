/*
 * Checks the URLs that the fetch list settles without an ordinary download, and the parsers behind
 * them. MIME types, data: URLs and urn: names are first tested as plain functions over tables of
 * cases. The fixtures then send such URLs through the list with a recording requester and a fake
 * host that should mostly stay idle. Because these requests end inside the call to fetch, a test
 * can look at the requester's events straight away, with no host to play. The urn tests add
 * registered folders, which outlive a single list and have to be unregistered again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinUrn.h"
#include "ZpDataURL.h"
#include "ZpFetchList.h"
#include "ZpMimeTypes.h"
#include "ZpResource.h"
#include "ZpURN.h"
#include "support/FetchTestSupport.h"

using namespace fetchtest;
using namespace std::string_literals;

namespace {

using Events = std::vector<std::string>;

// An encoder written out here gives the decoder something independent to be tested against. Three
// bytes become four characters, and a rest of one or two bytes is padded with "=": "hello" gives
// "aGVs" for "hel" and "bG8=" for "lo". Empty input gives an empty string.
std::string base64(std::string_view bytes) {
  static char const* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Each byte passes through uint8_t first, because char may be signed: a byte of 0x80 or more
    // would otherwise widen to a negative number and spoil its neighbours' bits.
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
  }
  if (i < bytes.size()) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    // With two bytes left the third character carries the last four bits of the second byte; with
    // one byte left there is nothing for it to carry and it becomes padding too.
    out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A trailing .gz is looked through, so "x.WAV.gz" is judged by ".WAV", and case does not matter.
// Names with no extension or an unlisted one such as .txt fall back to model/vrml.
TEST(FetchMimeTypesTest, GuessFromTheExtension) {
  struct Case {
    char const* url;
    char const* type;
  } const cases[] = {
      {"x.WAV.gz", "audio/wav"},      {"http://a/b/w.wrl.gz", "model/vrml"}, {"notes.txt", "model/vrml"},
      {"t.PNG", "image/png"},         {"song.mid", "music/midi"},            {"s.js", "application/x-javascript"},
      {"noextension", "model/vrml"},  {"only.gz", "model/vrml"},             {"clip.Mov", "video/quicktime"},
      {"dir.d/file", "model/vrml"},
  };
  for (Case const& c : cases) EXPECT_EQ(ZpMimeTypes::guessFromURL(VbString(c.url)).str(), c.type) << c.url;
}

// The type that was sent wins over the extension: text/plain for "s.js" becomes model/vrml, not
// the script type. The URL decides when nothing was sent. Parameters after ";" are dropped, and an
// unlisted type passes through unchanged but is logged.
TEST(FetchMimeTypesTest, CanonicalTypeOfWhatTheServerSent) {
  LogCapture log;
  struct Case {
    char const* sent;
    char const* url;
    char const* type;
  } const cases[] = {
      {"audio/x-wav", "a.wav", "audio/wav"},
      {"x-world/x-vrml", "w.wrl", "model/vrml"},
      {"text/html", "w.wrl", "model/vrml"},
      {"text/plain", "s.js", "model/vrml"},
      {"", "x.WAV.gz", "audio/wav"},
      {"image/png; charset=binary", "t.png", "image/png"},
      {"audio/midi", "m.mid", "music/midi"},
      {"application/octet-stream", "f.bin", "application/octet-stream"},
  };
  for (Case const& c : cases)
    EXPECT_EQ(ZpMimeTypes::canonical(VbString(c.sent), VbString(c.url)).str(), c.type) << c.sent;
  EXPECT_TRUE(log.contains("unknown mimetype application/octet-stream"));
}

// After the type, ";" must be followed directly by "," or by the base64 marker. So
// "data:image/png;,xyz" parses, while "data:text/plain;charset=x,abc" counts as missing its comma
// although it has one further on. With neither separator, everything after "data:" is payload.
TEST(FetchDataURLTest, ParsesTypeAndPayload) {
  struct Case {
    char const* url;
    ZpDataURL::Result result;
    char const* type;
    char const* payload;
  } const cases[] = {
      {"data:model/vrml,#VRML V2.0 utf8", ZpDataURL::Result::kOk, "model/vrml", "#VRML V2.0 utf8"},
      // Written as a URL: its escapes are decoded; "%" without two hexadecimal digits stays.
      {"data:,a%20b", ZpDataURL::Result::kOk, "", "a b"},
      {"data:model/vrml,%23VRML%20V2.0%20utf8%0aBox%7B%7D", ZpDataURL::Result::kOk, "model/vrml",
       "#VRML V2.0 utf8\nBox{}"},
      {"data:,100%25%2%zz%", ZpDataURL::Result::kOk, "", "100%%2%zz%"},
      {"data:;,%41", ZpDataURL::Result::kOk, "", "A"},
      // Written raw (a blank, a line break): taken as it stands.
      {"data:,a b%20c", ZpDataURL::Result::kOk, "", "a b%20c"},
      {"data:,a\n%41", ZpDataURL::Result::kOk, "", "a\n%41"},
      {"data:image/png;,xyz", ZpDataURL::Result::kOk, "image/png", "xyz"},
      {"data:no separator", ZpDataURL::Result::kOk, "", "no separator"},
      {"data:;base64,aGVsbG8=", ZpDataURL::Result::kOk, "", "hello"},
      {"data:text/plain;charset=x,abc", ZpDataURL::Result::kMissingComma, "text/plain", ""},
      {"data:text/plain;", ZpDataURL::Result::kMissingComma, "text/plain", ""},
  };
  for (Case const& c : cases) {
    std::string type, payload;
    EXPECT_EQ(ZpDataURL::parse(c.url, type, payload), c.result) << c.url;
    EXPECT_EQ(type, c.type) << c.url;
    // The type is checked even for malformed URLs, since the parser has read it by then, but the
    // payload has an agreed value only on success.
    if (c.result == ZpDataURL::Result::kOk) {
      EXPECT_EQ(payload, c.payload) << c.url;
    }
  }
}

TEST(FetchDataURLTest, Base64SkipsEverythingOutsideTheAlphabet) {
  EXPECT_EQ(ZpDataURL::decodeBase64("aGVs\nbG8g d29y bGQ="), "hello world");
  // Padding does not end the input: "=" is skipped like any other character outside the alphabet,
  // wherever it stands.
  EXPECT_EQ(ZpDataURL::decodeBase64("=a=G=V=s=b=G=8="), "hello");
  EXPECT_EQ(ZpDataURL::decodeBase64(""), "");
  EXPECT_EQ(ZpDataURL::decodeBase64("Q"), "");  // six bits make no byte
  // All 256 byte values make 85 full groups and one byte over, so the round trip covers the whole
  // alphabet as well as the double padding.
  std::string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  EXPECT_EQ(ZpDataURL::decodeBase64(base64(all)), all);
}

class FetchSchemesTest : public testing::Test {
protected:
  LogCapture log;
  FakeHost host;
  ZpFetchList list;
  RecordingStream stream;

  // A null container here means the fixture's own host. A test that needs no host at all must call
  // the list directly with nullptr.
  void fetch(std::string const& url, ZpHeadContainer* to = nullptr) {
    list.fetch(VbString(url), VbString(""), to ? to : &host, &stream);
  }
};

// A payload that looks like an error page is refused after the begin, just as a download would be.
// A URL that cannot be parsed fails earlier: the requester gets no begin, and so its recorded type
// stays empty.
TEST_F(FetchSchemesTest, DataURLsAreServedAtOnce) {
  std::string const text = world("Group { children [ Shape {} ] }\n");
  struct Case {
    std::string url;
    Events events;
    std::string data;
    std::string type;
  } const cases[] = {
      {"data:model/vrml," + text, {"begin", "update", "complete:0"}, text, "model/vrml"},
      {"data:;base64," + base64(text), {"begin", "update", "complete:0"}, text, ""},
      {"data:,tiny", {"begin", "update", "complete:0"}, "tiny", ""},
      {"data:model/vrml,<html>Not Found</html> and more than thirty-two bytes", {"begin", "complete:1"}, "", "model/vrml"},
      {"data:text/plain;charset=x,abc", {"complete:1"}, "", ""},
  };
  for (Case const& c : cases) {
    RecordingStream requester;
    list.fetch(VbString(c.url), VbString(""), &host, &requester);
    EXPECT_EQ(requester.events(), c.events) << c.url;
    EXPECT_EQ(requester.data(), c.data) << c.url;
    EXPECT_EQ(requester.mimeTypeAtBegin(), c.type) << c.url;
  }
  // The host was passed in for all the cases, yet none of them reached it.
  EXPECT_EQ(host.fetchCount(), 0u);
  EXPECT_TRUE(log.contains(ZpLevel::Warning, "malformed 'data:' protocol. Missing comma"));
  EXPECT_TRUE(log.contains(ZpLevel::Warning, "Assuming URL is not found 'data:model/vrml,<html>"));
}

TEST_F(FetchSchemesTest, DataURLNeedsNoHost) {
  list.fetch(VbString("data:,abc"), VbString(""), nullptr, &stream);
  EXPECT_EQ(stream.events(), (Events{"begin", "update", "complete:0"}));
}

TEST_F(FetchSchemesTest, EmptyURLFailsTheRequest) {
  fetch("");
  EXPECT_EQ(stream.events(), Events{"complete:1"});
  EXPECT_TRUE(log.contains(ZpLevel::Warning, "Unable to fetch an empty URL."));
  EXPECT_EQ(host.fetchCount(), 0u);
}

// What reads a URL as a C string would take it for the text before the NUL: it is
// refused whole, on one line that shows where the NUL was; a data: URL is read whole here
// and keeps it.
TEST_F(FetchSchemesTest, AURLHoldingANulByteFailsBeforeTheHostSeesIt) {
  struct Case {
    std::string url;
    char const* logged;
  } const cases[] = {
      {"zz:lamp\0.wrl"s, "Unable to fetch 'zz:lamp%00.wrl': a URL cannot hold a NUL byte"},
      {"http://example.test/w.wrl\0\0x"s, "Unable to fetch 'http://example.test/w.wrl%00%00x': a URL cannot hold"},
      {"urn:vrml:lib:textures/wood.png\0"s, "Unable to fetch 'urn:vrml:lib:textures/wood.png%00'"},
      {"mailto:a@example.test\0"s, "Unable to fetch 'mailto:a@example.test%00'"},
      {"zz:\n  run(\1\0)"s, "Unable to fetch 'zz:%0A  run(%01%00)': a URL cannot hold a NUL byte"},
  };
  for (Case const& c : cases) {
    RecordingStream requester;
    list.fetch(VbString(c.url), VbString(""), &host, &requester);
    EXPECT_EQ(requester.events(), Events{"complete:1"}) << c.logged;
    EXPECT_TRUE(log.contains(ZpLevel::Warning, c.logged)) << c.logged;
  }
  // The mailto: case would normally be handed to the host, so a count of 0 shows that the NUL
  // check comes before the scheme is looked at.
  EXPECT_EQ(host.fetchCount(), 0u);
  EXPECT_EQ(list.getRequestCount(), 0);
  RecordingStream data;
  list.fetch(VbString("data:,a\0b"s), VbString(""), &host, &data);
  EXPECT_EQ(data.data(), "a\0b"s);
}

// An ordinary URL needs a host to download it. Without one the requester is told of the failure
// during the call, so it is not left waiting.
TEST_F(FetchSchemesTest, NoHostFailsTheRequest) {
  list.fetch(VbString("http://example.test/w.wrl"), VbString(""), nullptr, &stream);
  EXPECT_EQ(stream.events(), Events{"complete:1"});
  EXPECT_TRUE(log.contains("no host to download it"));
}

// The host turns the fetch down as it is handed over. The list then has to end and release the
// request itself, as no download will follow to do so.
TEST_F(FetchSchemesTest, RefusedHandOffFailsTheRequest) {
  host.refuse = true;
  fetch("http://example.test/w.wrl");
  EXPECT_EQ(stream.events(), Events{"complete:1"});
  EXPECT_TRUE(log.contains("The host refused to fetch 'http://example.test/w.wrl'."));
  // The failed request left nothing behind.
  EXPECT_EQ(list.getRequestCount(), 0);
}

TEST_F(FetchSchemesTest, MailtoGoesToTheHostWithoutARequestAndFails) {
  fetch("mailto:someone@example.test");
  ASSERT_EQ(host.fetchCount(), 1u);
  EXPECT_EQ(host.fetches()[0].url, "mailto:someone@example.test");
  // The null request tells the hand-off apart from a download: there is nothing for the host to
  // fill or finish.
  EXPECT_EQ(host.fetches()[0].request, nullptr);
  // Nothing comes back for mail, so the requester hears the failure at once.
  EXPECT_EQ(stream.events(), Events{"complete:1"});
  EXPECT_EQ(list.getRequestCount(), 0);

  RecordingStream hostless;
  list.fetch(VbString("mailto:someone@example.test"), VbString(""), nullptr, &hostless);
  EXPECT_EQ(hostless.events(), Events{"complete:1"});
}

// Without a requester nobody could receive the data, so the list returns before it bothers the
// host.
TEST_F(FetchSchemesTest, NullRequesterDoesNothing) {
  list.fetch(VbString("http://example.test/w.wrl"), VbString(""), &host, nullptr);
  EXPECT_EQ(host.fetchCount(), 0u);
}

// A urn that lacks its path part altogether, "urn:vrml:lib", is malformed, whereas one with an
// empty path, "urn:vrml:lib:", is refused as unsafe. Both kinds of slash are treated as
// separators, and a drive letter or a leading slash makes a path absolute.
TEST(FetchURNFormTest, PathMustStayInsideItsFolder) {
  std::string authority, path;
  EXPECT_EQ(ZpURN::parse("urn:vrml:lib:textures/wood.png", authority, path), ZpURN::Form::kOk);
  EXPECT_EQ(authority, "lib");
  EXPECT_EQ(path, "textures/wood.png");
  struct Case {
    char const* urn;
    ZpURN::Form form;
  } const cases[] = {
      {"urn:vrml:lib", ZpURN::Form::kMalformed},
      {"urn:vrml", ZpURN::Form::kMalformed},
      {"urn:vrml::x", ZpURN::Form::kMalformed},
      {"urn:web:lib:x", ZpURN::Form::kUnknownNamespace},
      {"urn:vrml:lib:../secret", ZpURN::Form::kUnsafePath},
      {"urn:vrml:lib:a/../../b", ZpURN::Form::kUnsafePath},
      {"urn:vrml:lib:a\\..\\b", ZpURN::Form::kUnsafePath},
      {"urn:vrml:lib:/etc/passwd", ZpURN::Form::kUnsafePath},
      {"urn:vrml:lib:\\share\\x", ZpURN::Form::kUnsafePath},
      {"urn:vrml:lib:C:/x", ZpURN::Form::kUnsafePath},
      {"urn:vrml:lib:", ZpURN::Form::kUnsafePath},
  };
  for (Case const& c : cases) EXPECT_EQ(ZpURN::parse(c.urn, authority, path), c.form) << c.urn;
}

// Registers two folders for one authority so that the order of the search can be seen: one file
// exists in the second folder alone, the other in both with different text.
class FetchURNTest : public FetchSchemesTest {
protected:
  TempDir first;
  TempDir second;

  void SetUp() override {
    // The folders are joined with ";", and the order in this string is the order in which they are
    // searched.
    std::string folders = first.path() + ";" + second.path();
    ZpResource::registerResource(ZpResource::kUrnFolders, "test.authority", folders.data(), folders.size());
    second.write("tree.wrl", world("Transform {}\n"));
    first.write("both.txt", "first");
    second.write("both.txt", "second");
  }
  // The registration is made through static calls and is not tied to the fixture's list, so it
  // would otherwise stay in place for later tests, pointing to folders that are gone.
  void TearDown() override { ZpResource::unregisterResource(ZpResource::kUrnFolders, "test.authority"); }
};

// A miss in the first folder moves the search on to the second, while a hit in the first ends it.
// The files are read without the host, whose fetch count stays at 0.
TEST_F(FetchURNTest, ServedFromTheFirstFolderThatHasTheFile) {
  fetch("urn:vrml:test.authority:tree.wrl");
  EXPECT_EQ(stream.events(), (Events{"begin", "update", "complete:0"}));
  EXPECT_EQ(stream.data(), world("Transform {}\n"));

  RecordingStream both;
  list.fetch(VbString("urn:vrml:test.authority:both.txt"), VbString(""), &host, &both);
  EXPECT_EQ(both.data(), "first");
  EXPECT_EQ(host.fetchCount(), 0u);
}

// Unlike a malformed data: URL, a refused urn gives the requester a begin before the failure. Even
// a malformed urn takes this path, so the events are the same in all cases and the log message
// tells them apart.
TEST_F(FetchURNTest, RefusedAndFailingURNs) {
  std::string const builtin = std::string(kBuiltinUrnPrefix) + "#Box";
  struct Case {
    std::string urn;
    char const* message;
  } const cases[] = {
      {"urn:vrml:test.authority:../escape.wrl", "the urn path must stay inside its folder"},
      {"urn:vrml:test.authority:" + first.path() + "/both.txt", "the urn path must stay inside its folder"},
      {"urn:vrml:unknown.authority:tree.wrl", "no folder serves urn authority 'unknown.authority'"},
      {"urn:vrml:test.authority:missing.wrl", "no urn folder holds the file"},
      {"urn:vrml:test.authority", "malformed urn"},
      {"urn:isbn:test.authority:x", "unrecognized urn namespace"},
      {builtin, "is not fetched"},
  };
  for (Case const& c : cases) {
    RecordingStream requester;
    list.fetch(VbString(c.urn), VbString(""), &host, &requester);
    EXPECT_EQ(requester.events(), (Events{"begin", "complete:1"})) << c.urn;
    EXPECT_TRUE(log.contains(c.message)) << c.urn;
  }
}

}  // namespace
