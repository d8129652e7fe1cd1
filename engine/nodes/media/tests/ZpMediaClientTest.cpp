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

struct ErrorRow {
  unsigned long code;
  char const* line;
};

class ReportMediaError : public testing::TestWithParam<ErrorRow> {};

TEST_P(ReportMediaError, LogsTheTextOfTheCode) {
  ZpMediaClient client(nullptr);
  MediaLog log;
  client.reportMediaError(GetParam().code);
  EXPECT_EQ(log.lines(), Lines{GetParam().line});
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ReportMediaError,
    testing::Values(
        ErrorRow{515, "[log 0x40000620]   Out of memory."},
        ErrorRow{516, "[log 0x40000623]   Failed to open file.  Probable cause is file not found."},
        ErrorRow{517, "[log 0x40000625]   An error occured while reading the file"},
        ErrorRow{676, "[log 0x4000061f]   Failed to render media.  Probable cause is unsupported format."},
        ErrorRow{678, "[log 0x4000061b]   Failed to initialize COM"},
        ErrorRow{1088, "[log 0x4000061b]   Failed to initialize COM"},
        ErrorRow{681, "[log 0x40000672]   Failed to open PCM audio device.  Sound card not installed or is in use."},
        ErrorRow{1075, "[log 0x40000621]   Failed to initialize parser."},
        ErrorRow{1076, "[log 0x40000622]   Failed to open MIDI device."},
        ErrorRow{1077,
                 "[log 0x40000624]   Failed to read the header.  Probable cause is unsupported format or corrupted "
                 "file."},
        ErrorRow{1089,
                 "[log 0x40000673]   Failed to create instance of DirectShow renderers.  Please try reinstalling "
                 "Halvorn Player."},
        ErrorRow{1090,
                 "[log 0x4000061c]   Failed to initialize DirectShow.  Please check DirectShow and sound card "
                 "installation."},
        ErrorRow{1091, "[log 0x4000061d]   Failed to create DirectShow source.  Probable cause is file not found."},
        ErrorRow{9999, "[log 0x40000626]   Unknown error."}, ErrorRow{1, "[log 0x40000626]   Unknown error."}));

TEST(MediaClient, FileNameIsTheLastPartOfTheUrl) {
  ZpMediaClient client(nullptr);
  EXPECT_EQ(client.getFileName().str(), "<no fileName>");
  struct {
    char const* url;
    char const* name;
  } const rows[] = {
      {"sounds/loop.wav", "loop.wav"},
      {"http://host/a/b/clip.mid", "clip.mid"},
      {"loop.wav", "loop.wav"},
      {"sounds/", ""},
  };
  for (auto const& row : rows) {
    client.setFileNameFromUrl(VbString(row.url));
    EXPECT_EQ(client.getFileName().str(), row.name) << row.url;
  }
}

// A manager whose report the test writes.
class ReportingManager : public TestManager {
public:
  explicit ReportingManager(ZmTimeSource* source) : TestManager(source) {}
  ZmResult getDiagnostics(ZmDiagnostics& report) override {
    if (answer == ZM_OK) report = given;
    return answer;
  }
  ZmDiagnostics given;
  ZmResult answer = ZM_OK;
};

class MediaSupport : public testing::Test {
protected:
  ~MediaSupport() override { manager->closeManager(); }
  ZmManualTimeSource time;
  ReportingManager* manager = new ReportingManager(&time);
};

// A trace for whoever looks into how sound plays, not a block in every run's log.
TEST_F(MediaSupport, ReportsTheSoundCardInATrace) {
  ZmDiagnostics::setText(manager->given.decoderName, "decoder");
  manager->given.decoderVersion = 0x600;
  ZmDiagnostics::setText(manager->given.soundLibraryName, "mixer");
  manager->given.soundLibraryVersion = 0x501;
  ZmDiagnostics::setText(manager->given.cardName, "card");
  ZmDiagnostics::setText(manager->given.cardDescription, "the card");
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
  for (ZmManager* media : {static_cast<ZmManager*>(manager), static_cast<ZmManager*>(nullptr)}) {
    ZpMediaClient client(media);
    MediaLog log;
    client.logMediaSupport();
    EXPECT_EQ(log.linesWithTraces(), Lines{"[trace] Failed to get audio/video information"});
  }
}

}  // namespace
