// Worlds from a web server of the test's own on 127.0.0.1, through the player command: a
// server that never answers, downloads cut short or too slow, worlds that do without part of
// their content, relative URLs that climb, and the rule that what came from the network
// never reads local files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HalvornRun.h"
#include "PngImage.h"
#include "RunChecks.h"
#include "ZuHttpFixture.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(fs::path const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A red box that fills the middle of the picture, and the same box green and blue.
std::string const kRedBox =
    "Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } } geometry Box { size 2 2 2 } }\n";
std::string const kGreenBox =
    "Shape { appearance Appearance { material Material { diffuseColor 0 1 0 } } geometry Box { size 9 9 0.1 } }\n";
std::string const kHeader = "#VRML V2.0 utf8\n";

class HalvornWebWorldsTest : public testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("halvorn_web_" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(site());
    server_ = std::make_unique<ZuHttpFixture>(ZU_PYTHON, ZU_HTTP_FIXTURE,
                                              std::vector<std::string>{"--root", site().string(), "--log",
                                                                       requests().string()});
    ASSERT_TRUE(server_->running());
  }
  void TearDown() override {
    server_.reset();
    fs::remove_all(folder_);
  }

  fs::path site() const { return folder_ / "site"; }
  fs::path local() const { return folder_ / "local"; }
  fs::path requests() const { return folder_ / "requests.log"; }
  std::string config() const { return "HALVORN_CONFIG=" + (folder_ / "config").string(); }

  // A snapshot of url at 160x120: the run, and the picture when one was written.
  HalvornRun snapshot(std::string const& url, PngImage& picture, std::vector<std::string> environment = {}) {
    std::string const shot = (folder_ / "shot.png").string();
    fs::remove(shot);
    environment.push_back(config());
    HalvornRun const run = runHalvorn({"--size", "160x120", "--snapshot", shot, url}, environment);
    picture = PngImage{};
    std::string error;
    if (fs::exists(shot)) PngImage::read(shot, picture, error);
    return run;
  }

  fs::path folder_;
  std::unique_ptr<ZuHttpFixture> server_;
};

// An Inline whose server never answers: the run waits HALVORN_LOAD_WAIT, goes on without it,
// and ends cleanly with the download still open.
TEST_F(HalvornWebWorldsTest, AServerThatNeverAnswersLetsTheRunEndCleanly) {
  writeFile(site() / "waits.wrl", kHeader + kRedBox + "Inline { url \"/never/answers.wrl\" }\n");
  std::string const url = server_->http("/waits.wrl");
  std::string const waited =
      "warning: Downloads still on their way after 2 s (HALVORN_LOAD_WAIT); the world goes on without '" +
      server_->http("/never/answers.wrl") + "'";

  PngImage picture;
  HalvornRun const shot = snapshot(url, picture, {"HALVORN_LOAD_WAIT=2"});
  EXPECT_EQ(shot.status, 0) << shot.log;
  EXPECT_NE(shot.log.find(waited), std::string::npos) << shot.log;
  ASSERT_EQ(picture.width, 160u) << shot.log;
  EXPECT_TRUE(isRed(colourAt(picture, 80, 60)));

  HalvornRun const console = runHalvorn({"--time", "1", url}, {config(), "HALVORN_LOAD_WAIT=2", "HALVORN_DISPLAY=headless"});
  EXPECT_EQ(console.status, 0) << console.log;
  EXPECT_TRUE(lastLineIs(console.log, "errors: 0, warnings: 1")) << console.log;
}

// A download that ends before its stated length, the server going silent or closing the
// connection, is a failed one: nothing of its half is built or reported as a parse error,
// and the next URL of its list draws. The half holds a whole blue box in front of where the
// next URL's red one stands: read as the file, it would show.
TEST_F(HalvornWebWorldsTest, ADownloadCutShortIsAFailedOneAndTheNextURLDraws) {
  std::string const blueInFront =
      "Transform { translation 0 0 3 children Shape { appearance Appearance { material Material {\n"
      "  diffuseColor 0 0 1 } } geometry Box { size 2 2 0.1 } } }\n";
  writeFile(site() / "blue.wrl", kHeader + blueInFront + "Shape { geometry Sphere { radius " +
                                     std::string(blueInFront.size() + 40, '1') + " } }\n");
  writeFile(site() / "red.wrl", kHeader + kRedBox);
  writeFile(site() / "proto.wrl", kHeader + "PROTO Thing [] { " + blueInFront + " }\n");
  writeFile(site() / "redproto.wrl", kHeader + "PROTO Thing [] { " + kRedBox + " }\n");
  struct Case {
    char const* name;
    std::string world;
  } const cases[] = {
      {"Inline, silent", kHeader + "Inline { url [ \"/half/blue.wrl\" \"red.wrl\" ] }\n"},
      {"Inline, closed", kHeader + "Inline { url [ \"/cut/blue.wrl\" \"red.wrl\" ] }\n"},
      {"EXTERNPROTO, silent",
       kHeader + "EXTERNPROTO Thing [] [ \"/half/proto.wrl#Thing\" \"redproto.wrl#Thing\" ]\nThing {}\n"},
      {"EXTERNPROTO, closed",
       kHeader + "EXTERNPROTO Thing [] [ \"/cut/proto.wrl#Thing\" \"redproto.wrl#Thing\" ]\nThing {}\n"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(site() / "cut.wrl", c.world);
    PngImage picture;
    HalvornRun const run = snapshot(server_->http("/cut.wrl"), picture, {"HALVORN_DOWNLOAD_TIMEOUT=1"});
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(run.log.find("error:"), std::string::npos) << run.log;
    // The failed download is the one line; the next URL is taken without one.
    EXPECT_EQ(countOf(run.log, "warning: Download of "), 1u) << run.log;
    ASSERT_EQ(picture.width, 160u) << run.log;
    EXPECT_TRUE(isRed(colourAt(picture, 80, 60)));
  }
}

// Whatever the first picture waits for keeps to HALVORN_LOAD_WAIT, however long the server
// takes: an EXTERNPROTO file or a script's source that never comes is given up (the next URL
// of the list draws), and a world arriving a byte a second is given up as a whole.
TEST_F(HalvornWebWorldsTest, TheFirstPictureWaitsNoLongerThanTheLoadWait) {
  writeFile(site() / "redproto.wrl", kHeader + "PROTO Thing [] { " + kRedBox + " }\n");
  writeFile(site() / "red.wrl", kHeader + kRedBox);
  struct Case {
    char const* name;
    std::string world;
    // Lines the run logs, once each.
    std::vector<std::string> said;
  } const cases[] = {
      {"EXTERNPROTO",
       kHeader + "EXTERNPROTO Thing [] [ \"/never/proto.wrl#Thing\" \"redproto.wrl#Thing\" ]\nThing {}\n",
       {"warning: Downloads still on their way after 3 s (HALVORN_LOAD_WAIT); the world goes on without '" +
        server_->http("/never/proto.wrl#Thing") + "'"}},
      {"Script", kHeader + kRedBox + "Script { url \"/never/script.js\" }\n",
       {"warning: Downloads still on their way after 3 s (HALVORN_LOAD_WAIT); the world goes on without '" +
        server_->http("/never/script.js") + "'"}},
  };
  using Clock = std::chrono::steady_clock;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(site() / "waits.wrl", c.world);
    PngImage picture;
    Clock::time_point const start = Clock::now();
    HalvornRun const run = snapshot(server_->http("/waits.wrl"), picture, {"HALVORN_LOAD_WAIT=3"});
    // The server would keep it for the download timeout, a minute.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 20.0) << run.log;
    EXPECT_EQ(run.status, 0) << run.log;
    for (std::string const& line : c.said) EXPECT_EQ(countOf(run.log, line), 1u) << line << "\n" << run.log;
    ASSERT_EQ(picture.width, 160u) << run.log;
    EXPECT_TRUE(isRed(colourAt(picture, 80, 60)));
  }
  // A world of 80-odd bytes at a byte a second.
  Clock::time_point const start = Clock::now();
  PngImage picture;
  HalvornRun const slow = snapshot(server_->http("/trickle/red.wrl"), picture, {"HALVORN_LOAD_WAIT=3"});
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 20.0) << slow.log;
  EXPECT_EQ(slow.status, 1) << slow.log;
  EXPECT_EQ(countOf(slow.log, "error: Unable to load the world '" + server_->http("/trickle/red.wrl") +
                                  "': gave up after 3 s (HALVORN_LOAD_WAIT)"),
            1u)
      << slow.log;
  EXPECT_EQ(picture.width, 0u);
}

// A world that does without part of what it names plays from a server as it does from a
// file: a url list's next entry, a missing texture, a Java url before a JavaScript one.
TEST_F(HalvornWebWorldsTest, WorldsThatDoWithoutAPartPlayFromAServerAsFromAFile) {
  struct Case {
    char const* name;
    std::string world;
    // Lines the run logs, once each.
    std::vector<std::string> said;
  } const cases[] = {
      {"fallback", kHeader + "Inline { url [ \"nosuch.wrl\" \"red.wrl\" ] }\n",
       {"/nosuch.wrl' failed: the server answered HTTP status 404 (0x800c0006), in Inline at line 2 of '"}},
      {"texture",
       kHeader + "Shape { appearance Appearance { material Material { diffuseColor 1 0 0 }\n"
                 "  texture ImageTexture { url \"nosuch.png\" } } geometry Box { size 2 2 2 } }\n",
       {"/nosuch.png' failed: the server answered HTTP status 404 (0x800c0006), in ImageTexture at line 3 of '"}},
      // The script brings the box from out of sight into the middle.
      {"java",
       kHeader + "DEF T Transform { translation 20 0 0 children " + kRedBox + "}\n" +
           "DEF S Script { url [ \"Mover.class\" \"javascript: function initialize() { to = new SFVec3f(0, 0, 0); }\" ]"
           " eventOut SFVec3f to }\nROUTE S.to TO T.set_translation\n",
       {"warning: Halvorn Player Java Interface library failed to load."}},
  };
  writeFile(site() / "red.wrl", kHeader + kRedBox);
  writeFile(local() / "red.wrl", kHeader + kRedBox);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const file = std::string(c.name) + ".wrl";
    writeFile(site() / file, c.world);
    writeFile(local() / file, c.world);
    PngImage fromFile, fromServer;
    HalvornRun const local = snapshot((this->local() / file).string(), fromFile);
    HalvornRun const remote = snapshot(server_->http("/" + file), fromServer);
    EXPECT_EQ(local.status, 0) << local.log;
    EXPECT_EQ(remote.status, 0) << remote.log;
    EXPECT_NE(remote.log.find("errors: 0, warnings: "), std::string::npos) << remote.log;
    for (std::string const& line : c.said) EXPECT_EQ(countOf(remote.log, line), 1u) << line << "\n" << remote.log;
    ASSERT_EQ(fromServer.width, 160u) << remote.log;
    EXPECT_TRUE(isRed(colourAt(fromServer, 80, 60)));
    EXPECT_TRUE(fromServer.pixels == fromFile.pixels);
  }
}

// "../" never climbs out of a URL's path into its host and port: the Inline below comes
// from the world's own server, where a path names the other port.
TEST_F(HalvornWebWorldsTest, DotSegmentsStayOnTheWorldsServer) {
  std::string const otherPort = server_->closed("").substr(std::string("http://").size());
  writeFile(site() / "a" / "b.wrl", kHeader + "Inline { url \"../../" + otherPort + "/x.wrl\" }\n");
  writeFile(site() / otherPort / "x.wrl", kHeader + kRedBox);
  PngImage picture;
  HalvornRun const run = snapshot(server_->http("/a/b.wrl"), picture);
  EXPECT_EQ(run.status, 0) << run.log;
  EXPECT_TRUE(lastLineIs(run.log, "errors: 0, warnings: 0")) << run.log;
  ASSERT_EQ(picture.width, 160u) << run.log;
  EXPECT_TRUE(isRed(colourAt(picture, 80, 60)));
  EXPECT_NE(readFile(requests()).find("/" + otherPort + "/x.wrl\n"), std::string::npos) << readFile(requests());
}

// A local world inlines one from the server, which asks for local files every way it can.
// Each is refused with a warning naming it and the world that asked; nothing local shows,
// and no local text reaches the server. The local world itself still reads local files.
TEST_F(HalvornWebWorldsTest, WhatCameFromTheNetworkNeverReadsLocalFiles) {
  std::string const secret = "SECRET-" + std::to_string(getpid());
  std::string const localURL = "file://" + local().string();
  writeFile(local() / "green.wrl", kHeader + kGreenBox);
  writeFile(local() / "secret.wrl", kHeader + "Anchor { description \"" + secret + "\" }\n");
  writeFile(local() / "proto.wrl", kHeader + "PROTO Green [] { " + kGreenBox + " }\n");
  writeFile(local() / "green.js", "function initialize() { print('local script ran'); }\n");
  PngImage const green{1, 1, {0x00ff00u}};
  std::string error;
  ASSERT_TRUE(green.write((local() / "green.png").string(), error)) << error;

  std::string const network = server_->http("/network.wrl");
  std::string const leak = server_->http("/leak?");
  writeFile(site() / "network.wrl",
            kHeader + "EXTERNPROTO Green [] \"" + localURL + "/proto.wrl#Green\"\n" +
                "Inline { url \"" + localURL + "/green.wrl\" }\n" +
                "Shape { appearance Appearance { texture ImageTexture { url \"" + localURL + "/green.png\" } }\n"
                "  geometry Box { size 9 9 0.1 } }\n"
                "Green {}\n"
                "Script { url \"" + localURL + "/green.js\" }\n"
                "DEF Told Group {} DEF Sink Group {}\n"
                "DEF S Script {\n"
                "  field SFNode told USE Told field SFNode sink USE Sink eventIn MFNode heard\n"
                "  url \"javascript:\n"
                "    function initialize() {\n"
                "      Browser.createVrmlFromURL(new MFString('" + localURL + "/secret.wrl'), told, 'addChildren');\n"
                "      Browser.createVrmlFromString('Inline { url \\\"" + localURL + "/green.wrl\\\" }');\n"
                "      Browser.loadURL(new MFString('" + localURL + "/green.wrl'), new MFString());\n"
                "    }\n"
                "    function heard(v) {\n"
                "      if (v.length > 0)\n"
                "        Browser.createVrmlFromURL(new MFString('" + leak + "' + v[0].description), sink, 'addChildren');\n"
                "    }\"\n"
                "}\n"
                "ROUTE Told.children_changed TO S.heard\n");
  writeFile(local() / "top.wrl", kHeader + "Inline { url \"" + network + "\" }\n" + kRedBox);

  PngImage picture;
  HalvornRun const run = snapshot((local() / "top.wrl").string(), picture);
  EXPECT_EQ(run.status, 0) << run.log;
  for (char const* file : {"/proto.wrl#Green", "/green.wrl", "/green.png", "/green.js", "/secret.wrl"}) {
    std::string const refused = "warning: '" + localURL + file + "' is not read: '" + network +
                                "', which asks for it, came from the network";
    EXPECT_GE(countOf(run.log, refused), 1u) << refused << "\n" << run.log;
  }
  // The Inline inside the text the script built and the link ask for green.wrl too.
  EXPECT_EQ(countOf(run.log, "warning: '" + localURL + "/green.wrl' is not read"), 3u) << run.log;
  EXPECT_EQ(run.log.find("local script ran"), std::string::npos) << run.log;
  EXPECT_EQ(readFile(requests()).find(secret), std::string::npos) << readFile(requests());
  // The local world's own box, and nothing green anywhere.
  ASSERT_EQ(picture.width, 160u) << run.log;
  EXPECT_TRUE(isRed(colourAt(picture, 80, 60)));
  for (uint32_t y = 0; y < picture.height; ++y)
    for (uint32_t x = 0; x < picture.width; ++x) ASSERT_FALSE(isGreen(colourAt(picture, x, y))) << x << "," << y;

  // The same local world reads its own local files.
  writeFile(local() / "own.wrl", kHeader + "Inline { url \"green.wrl\" }\n");
  HalvornRun const own = snapshot((local() / "own.wrl").string(), picture);
  EXPECT_EQ(own.status, 0) << own.log;
  ASSERT_EQ(picture.width, 160u) << own.log;
  EXPECT_TRUE(isGreen(colourAt(picture, 80, 60)));
}

}  // namespace
