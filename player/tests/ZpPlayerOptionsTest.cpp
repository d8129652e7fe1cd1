/*
 * Feeds command lines to the option parser and checks the outcome, the values and, for refusals,
 * the error text. Parsing returns one object in every case: the outcome says whether to run, show
 * help or the version, or report a usage error, so callers look at it before the values. The log
 * test writes through a memory stream and compares the whole text, closing summary included.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ZpPlayerLog.h"
#include "ZpPlayerOptions.h"

namespace {

ZpPlayerOptions parse(std::vector<char const*> args) {
  // The parser takes main's argument list, whose first entry is the program's name; without it the
  // first real argument would be taken for that name.
  args.insert(args.begin(), "halvorn");
  return ZpPlayerOptions::parse(static_cast<int>(args.size()), args.data());
}

TEST(PlayerOptionsTest, AcceptedCommandLines) {
  auto options = parse({"world.wrl"});
  EXPECT_EQ(options.getOutcome(), ZpPlayerOptions::Outcome::Run);
  EXPECT_EQ(options.getWorld(), "world.wrl");
  EXPECT_EQ(options.getTime(), 0.0);
  EXPECT_FALSE(options.hasVisibleUI());
  EXPECT_FALSE(options.hasBackgroundColor());

  options = parse({"--time", "2.5", "--param", "VisibleUI=FALSE", "--param=vrml-background-color=#ff0000",
                   "--time=0.25", "http://host/w.wrl#vp"});
  EXPECT_EQ(options.getOutcome(), ZpPlayerOptions::Outcome::Run);
  // The later of two --time options wins, 0.25 over 2.5, and the "=" form counts the same as the
  // separate one.
  EXPECT_EQ(options.getTime(), 0.25);
  // Whether the parameter was given and what it says are separate questions: here it was given,
  // and is false.
  EXPECT_TRUE(options.hasVisibleUI());
  EXPECT_FALSE(options.getVisibleUI());
  EXPECT_EQ(options.getBackgroundColor(), 0xff0000);
  EXPECT_EQ(options.getWorld(), "http://host/w.wrl#vp");
  ASSERT_EQ(options.getParams().size(), 2u);
  EXPECT_EQ(options.getParams()[0].first, "VisibleUI");

  // A later alias overrides an earlier one, as the control applies its parameters.
  options = parse({"--param", "VisibleUI=false", "--param", "VRML-DASHBOARD=True", "w.wrl"});
  EXPECT_TRUE(options.getVisibleUI());

  // "--" lets a world name begin with a dash.
  options = parse({"--", "-odd.wrl"});
  EXPECT_EQ(options.getOutcome(), ZpPlayerOptions::Outcome::Run);
  EXPECT_EQ(options.getWorld(), "-odd.wrl");

  // Help needs no world, although an empty command line is a usage error.
  EXPECT_EQ(parse({"--help"}).getOutcome(), ZpPlayerOptions::Outcome::Help);
  EXPECT_EQ(parse({"w.wrl", "--version"}).getOutcome(), ZpPlayerOptions::Outcome::Version);
  // A snapshot's name ends in .png, in either case.
  EXPECT_EQ(parse({"--snapshot", "out/W.PNG", "w.wrl"}).getOutcome(), ZpPlayerOptions::Outcome::Run);
}

TEST(PlayerOptionsTest, UsageErrors) {
  // An option that needs a value takes the next argument whatever it looks like, so in "--param
  // w.wrl" the world becomes the value and fails for want of a "=". 1e99 is a valid number but
  // beyond the accepted range, and colors need the "#" and no more digits than the parser allows:
  // eight are refused.
  std::vector<std::vector<char const*>> const cases = {
      {},
      {"a.wrl", "b.wrl"},
      {""},
      {"--time"},
      {"--time", "abc", "w.wrl"},
      {"--time", "-1", "w.wrl"},
      {"--time", "1e99", "w.wrl"},
      {"--time", "nan", "w.wrl"},
      {"--time", "1,5", "w.wrl"},
      {"--param", "w.wrl"},
      {"--param", "=x", "w.wrl"},
      {"--param", "Unknown=1", "w.wrl"},
      {"--param", "SRC=other.wrl", "w.wrl"},
      {"--param", "VisibleUI=yes", "w.wrl"},
      {"--param", "vrml-background-color=ff0000", "w.wrl"},
      {"--param", "vrml-background-color=#12345678", "w.wrl"},
      {"--param", "vrml-background-color=#", "w.wrl"},
      {"--param", "vrml-background-color=#-1", "w.wrl"},
      {"--frames", "3", "w.wrl"},
  };
  for (auto const& args : cases) {
    auto const options = parse(args);
    std::string shown;
    // The quotes keep an empty argument visible in the failure message.
    for (char const* arg : args) shown += std::string(" '") + arg + "'";
    EXPECT_EQ(options.getOutcome(), ZpPlayerOptions::Outcome::UsageError) << shown;
    EXPECT_FALSE(options.getError().empty()) << shown;
  }
}

TEST(PlayerOptionsTest, SizeAndSnapshot) {
  auto options = parse({"w.wrl"});
  EXPECT_EQ(options.getWidth(), 640);
  EXPECT_EQ(options.getHeight(), 480);
  EXPECT_TRUE(options.getSnapshot().empty());
  EXPECT_FALSE(options.hasTime());

  options = parse({"--size", "320x240", "--snapshot", "out/w.png", "--time", "0", "w.wrl"});
  ASSERT_EQ(options.getOutcome(), ZpPlayerOptions::Outcome::Run) << options.getError();
  EXPECT_EQ(options.getWidth(), 320);
  EXPECT_EQ(options.getHeight(), 240);
  EXPECT_EQ(options.getSnapshot(), "out/w.png");
  // getTime() is 0 with or without the option; only hasTime() tells an explicit 0 from none.
  EXPECT_TRUE(options.hasTime());
  // Both ends of the accepted range: 1 and 4096 pass, while 0 and 5000 are refused below.
  options = parse({"--size=1x4096", "w.wrl"});
  EXPECT_EQ(options.getWidth(), 1);
  EXPECT_EQ(options.getHeight(), 4096);

  // Each refusal names what was wrong.
  struct Case {
    std::vector<char const*> args;
    // A piece the error text must contain, not the whole message.
    char const* named;
  };
  // The whole value has to fit WIDTHxHEIGHT, so a sign or a third part is refused. In "--size
  // w.wrl" the world is used up as the size, and the error names it instead of reporting a missing
  // world.
  std::vector<Case> const cases = {
      {{"--size", "640", "w.wrl"}, "'640'"},
      {{"--size", "0x10", "w.wrl"}, "'0x10'"},
      {{"--size", "10x-1", "w.wrl"}, "'10x-1'"},
      {{"--size", "5000x10", "w.wrl"}, "'5000x10'"},
      {{"--size", "axb", "w.wrl"}, "'axb'"},
      {{"--size", "+5x5", "w.wrl"}, "'+5x5'"},
      {{"--size", "5x5x5", "w.wrl"}, "'5x5x5'"},
      {{"--size", "w.wrl"}, "'w.wrl'"},
      {{"w.wrl", "--size"}, "--size needs a value"},
      {{"w.wrl", "--snapshot"}, "--snapshot needs a FILE.png"},
      {{"--snapshot=", "w.wrl"}, "--snapshot needs a FILE.png"},
      {{"--snapshot", "w.wrl"}, "'w.wrl' was taken as the snapshot"},
      {{"--snapshot", "a.png", "a.wrl", "b.wrl"}, "only one WORLD"},
      {{"--snapshot", "out.jpg", "w.wrl"}, "'out.jpg' does not end in .png"},
      {{"--snapshot", "png", "w.wrl"}, "'png' does not end in .png"},
      {{"--snapshot", "dir.png/", "w.wrl"}, "'dir.png/' does not end in .png"},
  };
  for (Case const& c : cases) {
    options = parse(c.args);
    std::string shown;
    for (char const* arg : c.args) shown += std::string(" '") + arg + "'";
    EXPECT_EQ(options.getOutcome(), ZpPlayerOptions::Outcome::UsageError) << shown;
    EXPECT_NE(options.getError().find(c.named), std::string::npos) << shown << ": " << options.getError();
  }
}

TEST(PlayerLogTest, CountsErrorsAndWarningsAndEndsWithTheSummary) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  ASSERT_NE(out, nullptr);
  {
    // The inner scope ends the log before its stream is closed.
    ZpPlayerLog log(out);
    log.add(ZpLevel::Log, "loaded\n");
    log.add(ZpLevel::Warning, "odd");
    log.add(ZpLevel::Error, "bad");
    log.add(ZpLevel::Fatal, "worse");
    log.add(ZpLevel::Trace, "hidden");
    // Error and Fatal both count as errors, which makes 2; the Trace line is neither counted nor
    // written.
    EXPECT_EQ(log.getErrorCount(), 2);
    EXPECT_EQ(log.getWarningCount(), 1);
    log.finish();
  }
  std::fclose(out);
  // Read only after fclose, which brings buffer and size up to date; the buffer then belongs to
  // the caller, who frees it.
  std::string const text(buffer, size);
  std::free(buffer);
  EXPECT_EQ(text, "loaded\nwarning: odd\nerror: bad\nfatal: worse\nerrors: 2, warnings: 1\n");
}

}  // namespace
