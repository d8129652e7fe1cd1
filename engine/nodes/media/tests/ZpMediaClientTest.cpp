/*
 * Checks what a media client writes to the log and how it derives a file name from a URL. The
 * failure tests set a URL, report error codes and compare the captured log lines, including the
 * cases where a repeated report must stay silent. The support tests put a scripted report or a
 * failing answer into a manager, hand it to a client and read the trace it writes. Clients made
 * without a manager are enough for the failure and file name tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestManager.h"
#include "ZmDiagnostics.h"
#include "ZmManualTimeSource.h"
#include "ZpMediaClient.h"
#include "support/MediaLog.h"

namespace {

using namespace mediatest;

using Lines = std::vector<std::string>;

// One error code and the reason text expected after the URL in the warning.
struct ErrorRow {
  unsigned long code;
  char const* line;
};

class TellCannotPlay : public testing::TestWithParam<ErrorRow> {};

// One warning naming the URL played and why, in words for the world's author.
TEST_P(TellCannotPlay, WarnsOnceWithTheReasonOfTheCode) {
  ZpMediaClient client(nullptr);
  client.setFileNameFromUrl(VbString("file:///w/loop.wav"));
  MediaLog log;
  // The null player stands for the same player in both calls, and the third argument says whether
  // the player has already told of the failure itself.
  client.tellCannotPlay(nullptr, GetParam().code, false);
  // The same player failing again as it ends adds nothing.
  client.tellCannotPlay(nullptr, GetParam().code, false);
  EXPECT_EQ(log.lines(), Lines{std::string("[warning 0x800006a2] Media cannot play 'file:///w/loop.wav': ") +
                               GetParam().line});
}

// Several codes share one reason, such as 678, 1088 and 1090. The last two rows, 9999 and 1, have
// no text of their own and must get the general one.
INSTANTIATE_TEST_SUITE_P(
    Codes, TellCannotPlay,
    testing::Values(ErrorRow{515, "there is not enough memory"}, ErrorRow{516, "the file cannot be opened"},
                    ErrorRow{517, "reading the file failed"}, ErrorRow{676, "it is in no format the player plays"},
                    ErrorRow{678, "the media layer cannot start"}, ErrorRow{1088, "the media layer cannot start"},
                    ErrorRow{681, "the sound output cannot take it"}, ErrorRow{1075, "its contents cannot be read"},
                    ErrorRow{1076, "MIDI cannot be played here"},
                    ErrorRow{1077, "its header cannot be read: it is in no format the player plays, or it is damaged"},
                    ErrorRow{1089, "the player's movie and sound renderers are missing from its installation"},
                    ErrorRow{1090, "the media layer cannot start"}, ErrorRow{1091, "the file cannot be opened"},
                    ErrorRow{9999, "the media layer stopped it"}, ErrorRow{1, "the media layer stopped it"}));

TEST(MediaClient, AFailureThePlayerToldAddsNothingUntilTheNextURL) {
  ZpMediaClient client(nullptr);
  client.setFileNameFromUrl(VbString("a.wav"));
  {
    MediaLog log;
    // The call with true logs nothing and also silences the later call with false for the same
    // URL.
    client.tellCannotPlay(nullptr, 676, true);
    client.tellCannotPlay(nullptr, 676, false);
    EXPECT_EQ(log.lines(), Lines{});
  }
  MediaLog log;
  // Setting a URL ends the silence, so the next failure is logged again, under the new name.
  client.setFileNameFromUrl(VbString("b.wav"));
  client.tellCannotPlay(nullptr, 1077, false);
  EXPECT_EQ(log.lines(),
            Lines{"[warning 0x800006a2] Media cannot play 'b.wav': its header cannot be read: it is in no format the "
                  "player plays, or it is damaged"});
}

TEST(MediaClient, FileNameIsTheLastPartOfTheUrl) {
  ZpMediaClient client(nullptr);
  // Before a URL is set the name is empty.
  EXPECT_EQ(client.getFileName().str(), "");
  struct {
    char const* url;
    char const* name;
  } const rows[] = {
      {"sounds/loop.wav", "loop.wav"},
      {"http://host/a/b/clip.mid", "clip.mid"},
      {"loop.wav", "loop.wav"},
      {"sounds/", ""},
  };
  // One client serves all rows, so the last one also shows that a URL ending in a slash clears the
  // name left by the row before it.
  for (auto const& row : rows) {
    client.setFileNameFromUrl(VbString(row.url));
    EXPECT_EQ(client.getFileName().str(), row.name) << row.url;
  }
}

// A manager whose report the test writes.
class ReportingManager : public TestManager {
public:
  // The source is only passed on, so it must outlive the manager; the fixture below sees to that.
  explicit ReportingManager(ZmTimeSource* source) : TestManager(source) {}
  ZmResult getDiagnostics(ZmDiagnostics& report) override {
    // On a failing answer the caller's report is left untouched, so a client cannot pick up the
    // text in given by mistake.
    if (answer == ZM_OK) report = given;
    return answer;
  }
  ZmDiagnostics given;
  ZmResult answer = ZM_OK;
};

class MediaSupport : public testing::Test {
protected:
  // The destructor body runs before the members are destroyed, so the time source still exists
  // while the manager closes. The manager is ended through closeManager and not deleted here.
  ~MediaSupport() override { manager->closeManager(); }
  ZmManualTimeSource time;
  ReportingManager* manager = new ReportingManager(&time);
};

// A trace for whoever looks into how sound plays, not a block in every run's log.
TEST_F(MediaSupport, ReportsTheSoundCardInATrace) {
  ZmDiagnostics::setText(manager->given.decoderName, "decoder");
  // Versions are expected in hexadecimal without a prefix: 0x600 reads 600 in the trace, not 1536.
  manager->given.decoderVersion = 0x600;
  ZmDiagnostics::setText(manager->given.soundLibraryName, "mixer");
  manager->given.soundLibraryVersion = 0x501;
  ZmDiagnostics::setText(manager->given.cardName, "card");
  ZmDiagnostics::setText(manager->given.cardDescription, "the card");
  // Both values are tried, each with its own client and log, so each pass must produce exactly one
  // line.
  for (uint8_t midi : {1, 0}) {
    manager->given.midiCapable = midi;
    ZpMediaClient client(manager);
    MediaLog log;
    client.logMediaSupport();
    std::string const expected = std::string("[trace] Audio/video Support: Decoder Library: decoder version 600; ") +
                                 "Sound Library: mixer version 501; Sound Card: Name: card; Description: the card; " +
                                 "MIDI capable: " + (midi ? "Yes" : "No");
    EXPECT_EQ(log.linesWithTraces(), Lines{expected});
  }
}

// The report keeps its default contents here. The labels must still appear with nothing after
// them, and the size is asserted first because lines[0] would be invalid on an empty log.
TEST_F(MediaSupport, MissingTextsAreTracedEmpty) {
  ZpMediaClient client(manager);
  MediaLog log;
  client.logMediaSupport();
  Lines const lines = log.linesWithTraces();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Sound Card: Name: ; Description: ;"), std::string::npos) << lines[0];
}

TEST_F(MediaSupport, AManagerWithoutAReportSaysSo) {
  manager->answer = ZM_AUDIO_NOT_INITIALISED;
  // A manager that answers with an error and no manager at all must lead to the same trace. The
  // casts give both list entries one type, which the braced list needs.
  for (ZmManager* media : {static_cast<ZmManager*>(manager), static_cast<ZmManager*>(nullptr)}) {
    ZpMediaClient client(media);
    MediaLog log;
    client.logMediaSupport();
    EXPECT_EQ(log.linesWithTraces(), Lines{"[trace] Failed to get audio/video information"});
  }
}

}  // namespace
