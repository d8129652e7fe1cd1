#include "ZpMediaClient.h"

#include "ZmDiagnostics.h"
#include "ZmManager.h"
#include "ZpLog.h"

namespace {

struct ErrorText {
  unsigned long code;
  uint32_t logCode;
  char const* text;
};

constexpr ErrorText kErrorTexts[] = {
    {515, 0x40000620u, "  Out of memory."},
    {516, 0x40000623u, "  Failed to open file.  Probable cause is file not found."},
    {517, 0x40000625u, "  An error occured while reading the file"},
    {676, 0x4000061fu, "  Failed to render media.  Probable cause is unsupported format."},
    {678, 0x4000061bu, "  Failed to initialize COM"},
    {1088, 0x4000061bu, "  Failed to initialize COM"},
    {681, 0x40000672u, "  Failed to open PCM audio device.  Sound card not installed or is in use."},
    {1075, 0x40000621u, "  Failed to initialize parser."},
    {1076, 0x40000622u, "  Failed to open MIDI device."},
    {1077, 0x40000624u, "  Failed to read the header.  Probable cause is unsupported format or corrupted file."},
    {1089, 0x40000673u,
     "  Failed to create instance of DirectShow renderers.  Please try reinstalling Halvorn Player."},
    {1090, 0x4000061cu, "  Failed to initialize DirectShow.  Please check DirectShow and sound card installation."},
    {1091, 0x4000061du, "  Failed to create DirectShow source.  Probable cause is file not found."},
};

std::mutex makerLock;
ZpMediaClient::PlayerMaker& playerMaker() {
  static ZpMediaClient::PlayerMaker maker;
  return maker;
}

// The report's texts may be missing; the log never gets a null for "%s".
char const* shown(char const* text) { return text != nullptr ? text : ""; }

}  // namespace

ZpMediaClient::ZpMediaClient(ZmManager* mediaManager) : mediaManager_(mediaManager), fileName_("<no fileName>") {}

ZpMediaClient::~ZpMediaClient() = default;

void ZpMediaClient::reportMediaError(unsigned long code) {
  for (ErrorText const& entry : kErrorTexts) {
    if (entry.code == code) {
      ZpLog::postLog(entry.logCode, "%s", entry.text);
      return;
    }
  }
  ZpLog::postLog(0x40000626u, "  Unknown error.");
}

void ZpMediaClient::setPlayerMaker(PlayerMaker maker) {
  std::lock_guard<std::mutex> lock(makerLock);
  playerMaker() = std::move(maker);
}

long ZpMediaClient::createPlayer(ZmDataSource* source, ZmPlayer** player) {
  *player = nullptr;
  PlayerMaker maker;
  {
    std::lock_guard<std::mutex> lock(makerLock);
    maker = playerMaker();
  }
  if (maker) return maker(mediaManager_, source, player);
  if (mediaManager_ == nullptr) return ZM_FAIL;
  return mediaManager_->createPlayer(source, player);
}

void ZpMediaClient::setFileNameFromUrl(VbString const& url) {
  int32_t const slash = url.rfind('/');
  VbString const name = slash < 0 ? url : url.getSubString(slash + 1);
  std::lock_guard<std::mutex> lock(fileNameLock_);
  fileName_ = name;
}

VbString ZpMediaClient::getFileName() const {
  std::lock_guard<std::mutex> lock(fileNameLock_);
  return fileName_;
}

void ZpMediaClient::logMediaSupport() {
  // The record owns its texts and frees them when it goes.
  ZmDiagnostics report;
  if (mediaManager_ == nullptr || mediaManager_->getDiagnostics(report) != ZM_OK) {
    ZpLog::postTrace("Failed to get audio/video information\n");
    return;
  }
  // For whoever looks into how sound plays here: a trace, not part of every run's log.
  ZpLog::postTrace("Audio/video Support: Decoder Library: %s version %x; Sound Library: %s version %x; Sound Card: "
                   "Name: %s; Description: %s; MIDI capable: %s\n",
                   shown(report.decoderName), static_cast<unsigned>(report.decoderVersion),
                   shown(report.soundLibraryName), static_cast<unsigned>(report.soundLibraryVersion),
                   shown(report.cardName), shown(report.cardDescription), report.midiCapable ? "Yes" : "No");
}
