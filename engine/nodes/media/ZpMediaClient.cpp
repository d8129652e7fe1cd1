#include "ZpMediaClient.h"

#include "ZmDiagnostics.h"
#include "ZmManager.h"
#include "ZpLog.h"
#include "ZpLogWithoutContext.h"
#include "ZpNode.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeOrigin.h"
#include "ZpVProto.h"

namespace {

struct ErrorText {
  unsigned long code;
  char const* text;
};

// Why a player could not play, in the words of someone who only has the world and the file.
constexpr ErrorText kErrorTexts[] = {
    {226, "it holds no sound"},
    {515, "there is not enough memory"},
    {516, "the file cannot be opened"},
    {517, "reading the file failed"},
    {676, "it is in no format the player plays"},
    {678, "the media layer cannot start"},
    {1088, "the media layer cannot start"},
    {681, "the sound output cannot take it"},
    {1075, "its contents cannot be read"},
    {1076, "MIDI cannot be played here"},
    {1077, "its header cannot be read: it is in no format the player plays, or it is damaged"},
    {1089, "the player's movie and sound renderers are missing from its installation"},
    {1090, "the media layer cannot start"},
    {1091, "the file cannot be opened"},
};

constexpr uint32_t kCannotPlayWarning = 0x800006a2u;

std::mutex makerLock;
ZpMediaClient::PlayerMaker& playerMaker() {
  static ZpMediaClient::PlayerMaker maker;
  return maker;
}

// The report's texts may be missing; the log never gets a null for "%s".
char const* shown(char const* text) { return text != nullptr ? text : ""; }

}  // namespace

ZpMediaClient::ZpMediaClient(ZmManager* mediaManager) : mediaManager_(mediaManager) {}

ZpMediaClient::~ZpMediaClient() = default;

char const* ZpMediaClient::reasonOf(unsigned long code) {
  for (ErrorText const& entry : kErrorTexts)
    if (entry.code == code) return entry.text;
  return "the media layer stopped it";
}

void ZpMediaClient::tellCannotPlay(ZpNode const* node, unsigned long code, bool told) {
  // What the player's own thread said is the one line; a later failure of the same
  // player adds nothing.
  bool const already = failureTold_.exchange(true);
  if (told || already) {
    ZpLog::postTrace("%s stopped playing '%s' (media result %lu)\n", typeName(node), getURL().getString(), code);
    return;
  }
  ZpNodeAtWork const atWork(node);
  ZpLog::postWarn(kCannotPlayWarning, "%s cannot play '%s': %s", typeName(node), getURL().getString(),
                  reasonOf(code));
}

void ZpMediaClient::tellNoSound(unsigned long code) {
  // The same for every media node of every world: said once.
  static std::atomic<bool> told{false};
  if (told.exchange(true)) return;
  ZpLogWithoutContext const plain;
  ZpLog::postWarn(0x80000671u, "Sound and movies cannot play: %s", reasonOf(code));
}

char const* ZpMediaClient::typeName(ZpNode const* node) {
  ZpVProto const* const proto = node != nullptr ? node->getProto() : nullptr;
  return proto != nullptr ? proto->getName().getString() : "Media";
}

std::string ZpMediaClient::ownerOf(ZpNode const* node) { return ZpNodeOrigin::ownerText(node); }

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
  url_ = url;
  failureTold_.store(false);
}

VbString ZpMediaClient::getURL() const {
  std::lock_guard<std::mutex> lock(fileNameLock_);
  return url_;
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
