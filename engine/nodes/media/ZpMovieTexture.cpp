/*
 * Plays the content of a url field as a texture, along one of two paths chosen by MIME type in
 * fetchBegin. A GIF is unpacked into one texture per picture and timed by clock_; anything else
 * goes to a media player whose video renderer pushes pictures in. The download callbacks wait for
 * the player's verdict, then pass a Message to the transaction thread, where run(void*) makes the
 * textures. Each draw asks takeTextureChanged which picture is due and getKelTexture for its
 * texture. Field events gather in changes_ until run(unsigned char) applies them. mutex_ guards
 * player and timing, frameLock_ the lent frames; outcomeLock_ is taken inside mutex_, not around
 * it.
 */
#include "ZpMovieTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "KelFactory.h"
#include "KelObject.h"
#include "KelTexture.h"
#include "SField.h"
#include "ZmCatastrophicErrorEvent.h"
#include "ZmDurationChangedEvent.h"
#include "ZmInitializedEvent.h"
#include "ZmInputConnectable.h"
#include "ZmManager.h"
#include "ZmOutputConnectable.h"
#include "ZmPlayer.h"
#include "ZmTimeBase.h"
#include "ZmVrmlSupport.h"
#include "ZpFetchDataSource.h"
#include "ZpFetchRequest.h"
#include "ZpGifCanvas.h"
#include "ZpImage.h"
#include "ZpLog.h"
#include "ZpNodeAtWork.h"
#include "ZpMovieFrameAllocator.h"
#include "ZpMovieVideoFrame.h"
#include "ZpMovieVideoRenderer.h"
#include "ZpNodeFactoryRegistration.h"
#include "ZpRenderer.h"
#include "ZpSceneManager.h"
#include "ZpSceneRedraw.h"
#include "ZpTimeManager.h"
#include "ZpTransactionManager.h"

namespace {

ZpNodeFactoryRegistration const registration{"createZpMovieTexture", &createZpMovieTexture};

constexpr uint32_t kStatusOk = 0x20000000u;
// The wait in fetchComplete also ends on conditions that signal nothing, such as a failed request
// or a player that no longer verifies, so it wakes this often to look at them again.
constexpr auto kOutcomePoll = std::chrono::milliseconds(250);
// How long the first picture of a movie may take before play starts without it.
constexpr auto kPrefetchWait = std::chrono::milliseconds(3000);

// A free function because the constructor needs the manager for its ZpMediaClient base, before the
// node's own members exist. Null when a link of the chain is absent; initialize,
// connectVideoRenderer and fetchComplete test for that.
ZmManager* mediaManagerOf(ZpSceneManager* sceneManager) {
  ZpTimeManager* const time = sceneManager != nullptr ? sceneManager->getTimeManager() : nullptr;
  return time != nullptr ? time->getMediaManager() : nullptr;
}

// Every MovieTexture, for the snapshot's wait for due pictures.
std::mutex registryLock;
// The list is built on first use, so it does not depend on the order of static initialization.
// Hold registryLock for as long as the returned reference is used.
std::vector<ZpMovieTexture*>& registry() {
  static std::vector<ZpMovieTexture*> movies;
  return movies;
}

}  // namespace

// What the download and event threads hand to the transaction thread. Status deliveries
// carry none.
struct ZpMovieTexture::Message {
  // The message sits on the scheduling thread's stack, and for a Gif its answer is read as soon as
  // schedule returns. Schedules with a last argument of 1 therefore count on run(void*) being
  // finished by then.
  enum Kind { Gif, FirstFrame } kind;
  std::string file;
  bool answer = false;
};

ZpNode* createZpMovieTexture(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpMovieTexture::create(data, proto, sceneManager);
}

ZpMovieTexture::ZpMovieTexture(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager,
                               unsigned long doReorder)
    : ZpNodeClass(data, proto, sceneManager, doReorder),
      ZpMediaClient(mediaManagerOf(sceneManager)),
      sceneManager_(sceneManager),
      support_(new ZmVrmlSupport(getMediaManager())),
      baseURLIndex_(sceneManager != nullptr ? sceneManager->getBaseURLIndex() : 0) {
  // From here on a snapshot's wait can reach the node through the registry, so this comes after
  // the members are initialized.
  std::lock_guard<std::mutex> guard(registryLock);
  registry().push_back(this);
}

ZpMovieTexture::~ZpMovieTexture() {
  {
    // Leaving the registry comes first: waitForDueFrames holds the same lock while it looks at a
    // movie, so once this block ends no snapshot is using the node and the rest can be torn down.
    std::lock_guard<std::mutex> guard(registryLock);
    auto& movies = registry();
    movies.erase(std::remove(movies.begin(), movies.end(), this), movies.end());
  }
  // This needs renderer_, which forgetPlayer clears, to have the renderer release the textures of
  // its own frames.
  dropFrameTextures();
  // The player reads the source: it goes first.
  forgetPlayer();
  releaseSource();
  // Deleted only after forgetPlayer, which uses it to destroy the player.
  delete support_;
  support_ = nullptr;
  abortAll();
}

// The time at which run(unsigned char) judges changed fields. Drawing and snapshots go by
// updateTime instead. Both give a default VbTime when there is no scene or time manager.
VbTime ZpMovieTexture::eventTime() {
  ZpTimeManager* const time = sceneManager_ != nullptr ? sceneManager_->getTimeManager() : nullptr;
  return time != nullptr ? time->readEventTime() : VbTime();
}

VbTime ZpMovieTexture::updateTime() {
  ZpTimeManager* const time = sceneManager_ != nullptr ? sceneManager_->getTimeManager() : nullptr;
  return time != nullptr ? time->readUpdateTime() : VbTime();
}

bool ZpMovieTexture::isActive() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return active_;
}

void ZpMovieTexture::initialize(ZpSceneManager* sceneManager) {
  ZpTextureNode::initialize(sceneManager);
  if (sceneManager != nullptr) sceneManager_ = sceneManager;
  ZpNodeData* const data = getNodeData();
  // The times, speed and loop are copied before startFetch because the download callbacks pass
  // these copies to the player, not the fields.
  times_.initialize(timeFields());
  speed_ = get<"speed">().getValue(data, static_cast<short>(getID<"speed">()));
  loop_ = get<"loop">().getValue(data, static_cast<short>(getID<"loop">()));
  ZmManager* const media = getMediaManager();
  ZmResult const answer = media != nullptr ? media->initSubSystem(ZmManager::kAudio | ZmManager::kVideo) : ZM_FAIL;
  if (answer != ZM_OK) {
    // A missing media system is reported but does not stop the download: a GIF is timed by the
    // node itself and needs no player.
    tellNoSound(answer);
  } else {
    ZpTimeManager* const time = sceneManager_ != nullptr ? sceneManager_->getTimeManager() : nullptr;
    if (time != nullptr && time->claimMediaReport()) logMediaSupport();
  }
  startFetch();
}

// Overwrites source_, so a source from an earlier url has to go through releaseSource first. An
// empty url list still gets a source, which is simply not started.
void ZpMovieTexture::startFetch() {
  int32_t count = 0;
  VbString const* urls = get<"url">().getValues(getNodeData(), static_cast<short>(getID<"url">()), 0, &count);
  if (sceneManager_ == nullptr) return;
  source_ = new ZpFetchDataSource(urls, static_cast<unsigned long>(count), sceneManager_, this, baseURLIndex_);
  source_->setOwner(ownerOf(this));
  if (count > 0) source_->startFetch();
}

void ZpMovieTexture::releaseSource() {
  delete source_;
  source_ = nullptr;
}

// May be called when there is no player: each pointer is tested before use. The pointer is taken
// out under mutex_ so that other threads see null from then on, and mutex_ is let go before
// frameLock_ is taken, so the two are not nested here.
void ZpMovieTexture::forgetPlayer() {
  ZmPlayer* player = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    player = player_;
    player_ = nullptr;
  }
  {
    // The renderer goes with the player; the frames it lent come back first.
    std::lock_guard<std::mutex> frames(frameLock_);
    if (renderer_ != nullptr) {
      if (current_ != nullptr) renderer_->releaseFrame(current_);
      if (pending_ != nullptr) renderer_->releaseFrame(pending_);
    }
    current_ = nullptr;
    pending_ = nullptr;
    renderer_ = nullptr;
    allocator_ = nullptr;
  }
  // The listener is removed before destroyPlayer, so the player's ending is not reported to this
  // node as an event of its content.
  if (player != nullptr) player->removeEventListener(this);
  if (support_ != nullptr) support_->destroyPlayer();
}

// ---- downloads ----

uint32_t ZpMovieTexture::fetchBegin(ZpFetchRequest* request) {
  if (request != nullptr) setFileNameFromUrl(request->getURL());
  if (request != nullptr && request->getMimeType() == "image/gif") {
    // A GIF gets no player. The format check starts over for each file, because the MIME type
    // alone does not prove what the data is.
    gif_ = true;
    gifFormatKnown_ = false;
    return 1;
  }
  gif_ = false;
  // An earlier file of the url list may have left a player behind; it goes before this file gets
  // its own.
  forgetPlayer();
  ZmPlayer* player = nullptr;
  long const answer = createPlayer(source_, &player);
  {
    // The outcome is reset before setEventListener below: an initialized event arriving right
    // after the listener is set would otherwise be wiped, and fetchComplete would wait for a word
    // that had already come.
    std::lock_guard<std::mutex> outcome(outcomeLock_);
    outcomeReceived_ = false;
    audioFailed_ = videoFailed_ = false;
  }
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (answer != ZM_OK || player == nullptr) {
    // With valid_ false, fetchComplete returns 0 at once and eventInChanged ignores events for
    // fields other than url.
    valid_ = false;
    return 0;
  }
  valid_ = true;
  player_ = player;
  support_->setPlayer(player);
  player->setEventListener(this);
  return 1;
}

uint32_t ZpMovieTexture::fetchUpdate(void const* data, long length, ZpFetchRequest*) {
  if (gif_) {
    // Once a piece of the file has been recognized, the later pieces pass without another look.
    if (gifFormatKnown_) return 1;
    if (data != nullptr && length >= 12 && ZpImage::knownFormat(const_cast<void*>(data), length) != nullptr) {
      gifFormatKnown_ = true;
      return 1;
    }
    ZpNodeAtWork const atWork(this);
    ZpLog::postWarn(0x800006b0u, "MovieTexture cannot play '%s': it is in no movie format the player reads",
                    getURL().getString());
    return 0;
  }
  // A movie's download is given up only when both sound and picture have failed; with one of them
  // left it goes on.
  std::lock_guard<std::mutex> outcome(outcomeLock_);
  return audioFailed_ && videoFailed_ ? 0 : 1;
}

// Returns false when the player has no output named "Video" or when any step of the connection
// fails. fetchComplete then treats the movie as sound only, so false is not the end of the file.
bool ZpMovieTexture::connectVideoRenderer(ZmPlayer* player) {
  ZmManager* const media = getMediaManager();
  if (media == nullptr || media->verifyPlayer(player) != ZM_OK) return false;
  char** names = nullptr;
  short count = 0;
  player->listOutputs(names, &count);
  for (short i = 0; names != nullptr && i < count; ++i) {
    if (names[i] == nullptr || std::strcmp(names[i], "Video") != 0) continue;
    ZmOutputConnectable* output = nullptr;
    if (player->getOutputConnectable("Video", &output) != ZM_OK || output == nullptr) return false;
    auto* const renderer = new ZpMovieVideoRenderer(media, this);
    auto* const allocator = new ZpMovieFrameAllocator(renderer);
    // Frames carry textures, made on the transaction thread only: the decoder gets none
    // before the first frame is set up there.
    allocator->hold(true);
    renderer->setFrameAllocator(allocator);
    ZmInputConnectable* input = nullptr;
    if (renderer->getInputConnectable("Video", &input) != ZM_OK || input == nullptr) {
      delete renderer;
      return false;
    }
    if (media->connect(output, input) != ZM_OK) {
      delete renderer;
      return false;
    }
    // The members are set only once the connection stands. On the failing paths above they stay
    // null, as fetchBegin's forgetPlayer left them, and setUpFirstFrame reads a null renderer_ as
    // sound only.
    std::lock_guard<std::mutex> frames(frameLock_);
    renderer_ = renderer;
    allocator_ = allocator;
    return true;
  }
  return false;
}

uint32_t ZpMovieTexture::fetchComplete(uint32_t failed, ZpFetchRequest* request) {
  {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!valid_) return 0;
  }
  if (failed != 0) {
    std::lock_guard<std::mutex> outcome(outcomeLock_);
    audioFailed_ = videoFailed_ = false;
    return 0;
  }
  setDataFetched();
  ZpTransactionManager* const transactions = sceneManager_ != nullptr ? sceneManager_->getTransactionManager() : nullptr;
  if (gif_) {
    // The transaction thread reads the pictures from the downloaded file by name, since textures
    // are made there. The result is 1 only if the delivery did not fail, as told by the status's
    // top bit, and run(void*) set the answer.
    Message message{Message::Gif, request != nullptr ? request->getTempFileName().str() : std::string()};
    uint32_t const status = ZpTransactionClient::schedule(transactions, &message, 1);
    return (status & 0x80000000u) == 0 && message.answer ? 1 : 0;
  }
  ZmPlayer* const player = [this] {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return player_;
  }();
  ZmManager* const media = getMediaManager();
  bool audioFailed;
  bool videoFailed;
  {
    std::unique_lock<std::mutex> outcome(outcomeLock_);
    // The wait ends when the request failed, the player is gone, both streams failed, an outcome
    // came or valid_ was cleared. wait_for lets go of outcomeLock_ while it sleeps, which is what
    // allows handleEvent to store the outcome.
    while (request == nullptr || request->getState() != ZpFetchRequest::kFailed) {
      if (player == nullptr || media == nullptr || media->verifyPlayer(player) != ZM_OK) break;
      // The flag alone, not the node mutex: the transaction thread takes this lock under it.
      if ((audioFailed_ && videoFailed_) || outcomeReceived_ || !valid_.load()) break;
      outcomeArrived_.wait_for(outcome, kOutcomePoll);
    }
    // Leaving the loop without an initialized event counts as failure of both streams, whatever
    // the flags said before. After ZM_BUILT_AUDIO, for example, outcomeReceived_ is set,
    // audioFailed stays false and videoFailed true, and the movie goes on with its sound.
    if (!outcomeReceived_) audioFailed_ = videoFailed_ = true;
    audioFailed = audioFailed_;
    videoFailed = videoFailed_;
  }
  if (audioFailed && videoFailed) {
    // Told by whatever found why (the player's failure, or this node's).
    ZpLog::postTrace("MovieTexture: '%s' has no sound or picture that plays\n", getURL().getString());
    forgetPlayer();
    std::lock_guard<std::mutex> outcome(outcomeLock_);
    audioFailed_ = videoFailed_ = false;
    return 0;
  }
  // A picture that was built but cannot be connected is downgraded to sound only. The shared flag
  // is set too, because setUpFirstFrame reads it later on the transaction thread.
  if (!videoFailed && !connectVideoRenderer(player)) {
    std::lock_guard<std::mutex> outcome(outcomeLock_);
    videoFailed = videoFailed_ = true;
  }
  support_->finishInitializingPlayer();
  ZmTimeBase* const base = media->getMasterTimeBase();
  // The settings reach the player as one group, closed by doneChangingFields. Without a master
  // time base the group is stamped with a default ZmTime.
  support_->beginChangingFields(base != nullptr ? base->getRefTime() : ZmTime());
  {
    // Field events may have changed these values while the file was downloading, so the current
    // ones are read under the lock that run(unsigned char) holds when it writes them.
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    support_->setStartTime(ZpTimeManager::toMediaTime(times_.getStart()));
    support_->setStopTime(ZpTimeManager::toMediaTime(times_.getStop()));
    support_->setRate(speed_);
    support_->setLoop(loop_ ? 1 : 0);
  }
  support_->doneChangingFields();
  if (videoFailed) {
    ZpNodeAtWork const atWork(this);
    ZpLog::postWarn(0x800006b2u, "MovieTexture '%s' has no picture that can be shown; only its sound plays",
                    getURL().getString());
  }
  // Scheduled last, once the player has its times, rate and loop: setUpFirstFrame prefetches the
  // movie and waits for its first picture.
  Message message{Message::FirstFrame, std::string()};
  uint32_t const status = ZpTransactionClient::schedule(transactions, &message, 1);
  return (status & 0x80000000u) == 0 ? 1 : 0;
}

uint32_t ZpMovieTexture::fetchMultiFailed() {
  // Each file of the list that could not be fetched or played was told about with its URL.
  ZpLog::postTrace("MovieTexture: none of the files of its url field plays\n");
  return 1;
}

// ---- pictures ----

bool ZpMovieTexture::chooseTextureSize(uint32_t width, uint32_t height, uint32_t& textureWidth,
                                       uint32_t& textureHeight) {
  ZpRenderer* const renderer = sceneManager_ != nullptr ? sceneManager_->getRenderer() : nullptr;
  if (renderer == nullptr || renderer->getFactory() == nullptr) return false;
  renderer->chooseTextureSize(width, height, textureWidth, textureHeight);
  return true;
}

KelTexture* ZpMovieTexture::makeTexture() {
  ZpRenderer* const renderer = sceneManager_ != nullptr ? sceneManager_->getRenderer() : nullptr;
  KelFactory* const factory = renderer != nullptr ? renderer->getFactory() : nullptr;
  if (factory == nullptr) return nullptr;
  return static_cast<KelTexture*>(factory->create(static_cast<int>(KelObjectType::Texture)));
}

// The flag goes up before the holders are told, so that a holder asking for the texture in answer
// finds the change marked.
void ZpMovieTexture::showChange() {
  textureChanged_ = true;
  ZpNode::nodeChanged(kTextureChanged, this);
  zpRequestRedraw(this);
}

void ZpMovieTexture::dropFrameTextures() {
  {
    std::lock_guard<std::mutex> frames(frameLock_);
    // While frames are pushed the slots are theirs.
    if (!push_)
      for (KelTexture* texture : textures_)
        if (texture != nullptr) texture->release();
    textures_.clear();
    if (renderer_ != nullptr) renderer_->releaseTextures();
  }
  // Once frames have been set up, losing the table means getKelTexture must rebuild it on the next
  // draw. Callers that build a new table themselves clear the mark again straight after this call.
  tableDropped_ = framesReady_;
  setKelTexture(nullptr);
}

void ZpMovieTexture::destroyKelCaches() {
  dropFrameTextures();
  ZpTextureNode::destroyKelCaches();
}

// Turns the file into one texture per picture, all or nothing: the new textures are gathered in
// made and reach textures_ only when every picture has succeeded. After a failure the table is
// empty and getKelTexture gives null. Called for a finished download and again by getKelTexture
// after the table was dropped, which is why the file name is kept.
void ZpMovieTexture::buildGifFrames(std::string const& file) {
  framesReady_ = true;
  gifFile_ = file;
  dropFrameTextures();
  tableDropped_ = false;
  ZpRenderer* const renderer = sceneManager_ != nullptr ? sceneManager_->getRenderer() : nullptr;
  if (renderer == nullptr || renderer->getFactory() == nullptr) {
    // No back-end yet: the first draw builds the frames.
    tableDropped_ = true;
    return;
  }
  ZpImage image(ZpImage::kBottomUp);
  char const* name = file.c_str();
  if (image.readImage(name) != 1) {
    ZpNodeAtWork const atWork(this);
    ZpLog::postWarn(0x80000537u, "MovieTexture cannot play '%s': its pictures cannot be read", getURL().getString());
    return;
  }
  int32_t const count = image.getProperty(ZpImage::kImageCount);
  // Each frame's pixels are the caller's once taken.
  unsigned char* pixels = image.getData();
  if (count <= 0 || pixels == nullptr) {
    ZpImage::freeData(pixels);
    ZpNodeAtWork const atWork(this);
    ZpLog::postWarn(0x800006b3u, "MovieTexture cannot play '%s': its pictures cannot be read", getURL().getString());
    return;
  }
  // The canvas starts out as the file's first picture, so only the later ones are placed on it.
  // Its size and components hold for every frame, since a later image may cover just part of the
  // picture.
  ZpGifCanvas canvas(pixels, image.getWidth(), image.getHeight(), image.getComponents());
  std::vector<int32_t> delays;
  std::vector<KelTexture*> made;
  // Each way out of the loop below goes through this, as neither the pixels nor the textures made
  // so far have another owner yet.
  auto fail = [&] {
    ZpImage::freeData(pixels);
    for (KelTexture* texture : made)
      if (texture != nullptr) texture->release();
  };
  for (int32_t n = 0; n < count; ++n) {
    if (n > 0) {
      ZpImage::freeData(pixels);
      // Cleared because fail also frees pixels: if the next image cannot be read, the old block
      // would otherwise be freed twice.
      pixels = nullptr;
      // Frame n is the file's image n counted from 0; the first is read with the file.
      if (image.readImage(n) != 1 || (pixels = image.getData()) == nullptr) {
        ZpNodeAtWork const atWork(this);
        ZpLog::postWarn(0x800006b3u, "MovieTexture cannot play '%s': picture %d cannot be read", getURL().getString(),
                        static_cast<int>(n));
        return fail();
      }
    }
    delays.push_back(image.getProperty(ZpImage::kFrameDuration));
    if (n > 0 && !canvas.place(pixels, image.getWidth(), image.getHeight(), image.getComponents(),
                               image.getProperty(ZpImage::kXPosition), image.getProperty(ZpImage::kYPosition))) {
      ZpNodeAtWork const atWork(this);
      ZpLog::postWarn(0x800006b4u, "MovieTexture cannot play '%s': picture %d lies outside the first", getURL().getString(),
                      static_cast<int>(n));
      return fail();
    }
    // The texture is made from the whole canvas, not from the image just read, so each frame can
    // be shown by itself, in any order, as looping and backward play need. The cast only fits the
    // constructor's parameter type.
    ZpImage picture(ZpImage::kBottomUp, const_cast<unsigned char*>(canvas.pixels()), canvas.width(), canvas.height(),
                    static_cast<ZpImage::ZpColorFormat>(canvas.components()), 1);
    bool noRoom = false;
    KelTexture* texture = nullptr;
    {
      // What refuses the picture names this node.
      ZpNodeAtWork const atWork(this);
      texture = renderer->createTexture(&picture, &noRoom);
    }
    if (texture == nullptr) {
      // No room in the world's textures is told for the world, on its own line.
      ZpNodeAtWork const atWork(this);
      if (!noRoom)
        ZpLog::postWarn(0x800006afu, "MovieTexture cannot play '%s': picture %d cannot be made a texture",
                        getURL().getString(), static_cast<int>(n));
      return fail();
    }
    made.push_back(texture);
  }
  ZpImage::freeData(pixels);
  ZpMovieFrameClock::Timing timing = ZpMovieFrameClock::fromDelays(delays);
  duration_ = timing.duration;
  count_ = timing.count;
  // Duration and count are copied out above because the timing is moved away here. The clock picks
  // the starting frame from the sign of speed_, and index_ takes it over below.
  clock_.reset(std::move(timing), speed_);
  clockStepped_ = false;
  {
    std::lock_guard<std::mutex> frames(frameLock_);
    textures_ = std::move(made);
  }
  videoFrames_ = false;
  index_ = clock_.getIndex();
  setComponents(canvas.components());
  showChange();
  get<"duration_changed">().setValue(getNodeData(), static_cast<short>(getID<"duration_changed">()),
                                     VbTime(duration_));
}

bool ZpMovieTexture::setUpFirstFrame() {
  framesReady_ = true;
  // This comes before push_ is set: after a GIF the slots still hold references of the node's own,
  // which are released only while push_ is false.
  dropFrameTextures();
  tableDropped_ = false;
  bool videoFailed;
  bool audioFailed;
  {
    std::lock_guard<std::mutex> outcome(outcomeLock_);
    videoFailed = videoFailed_;
    audioFailed = audioFailed_;
  }
  ZpMovieVideoRenderer* renderer;
  {
    std::lock_guard<std::mutex> frames(frameLock_);
    renderer = renderer_;
  }
  if (renderer == nullptr || videoFailed) {
    // Sound only: the node shows nothing and plays for its Sound nodes.
    videoFrames_ = false;
    count_ = 1;
    // One empty slot and an index of -1 make getKelTexture return null, while the player is still
    // given back its control below, so the sound runs.
    textures_.assign(1, nullptr);
    index_ = -1;
    support_->setPlayerControl(1);
    return !audioFailed;
  }
  videoFrames_ = true;
  push_ = true;
  // The frames and their textures are made here, on the transaction thread, and handed to the
  // renderer as free ones. A frame that cannot be made ends the loop, and the movie runs with
  // those it has.
  for (long i = 0; i < ZpMovieFrameAllocator::kMaxFrames && allocator_ != nullptr; ++i) {
    ZmFrame* frame = nullptr;
    if (allocator_->makeFrame(&frame) != ZM_OK || frame == nullptr) break;
    renderer->releaseFrame(frame);
  }
  // The hold set in connectVideoRenderer ends only now that frames with textures exist for the
  // decoder to take.
  if (allocator_ != nullptr) allocator_->hold(false);
  ZmPlayer* const player = [this] {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // An active player is left alone: setting its media time to zero and prefetching would throw a
    // running movie back to its beginning.
    return active_ ? nullptr : player_;
  }();
  if (player != nullptr) {
    {
      // Cleared before prefetch is called, so that a picture arriving at once is not missed by the
      // wait below.
      std::lock_guard<std::mutex> prefetch(prefetchLock_);
      prefetchDone_ = false;
    }
    player->setMediaTime(ZmTime());
    player->prefetch();
    // The renderer hands pictures straight over instead of holding one for the prefetch:
    // the first picture arriving is what the wait is for.
    std::unique_lock<std::mutex> prefetch(prefetchLock_);
    // Either framePushed or the prefetch-complete event sets the flag. The predicate covers a word
    // that came before the wait began; after three seconds the set-up goes on without a picture.
    prefetched_.wait_for(prefetch, kPrefetchWait, [this] { return prefetchDone_; });
  }
  count_ = 2;
  {
    std::lock_guard<std::mutex> frames(frameLock_);
    textures_.assign(2, nullptr);
  }
  // This is -1 when no picture has come yet. framePushed then schedules a delivery for the first
  // one, and run(void*) puts it in place.
  index_ = takePushedFrame();
  setComponents(3);
  showChange();
  // Gives back the control that handleEvent took away on the initialized event, now that the
  // frames and the table are in place.
  support_->setPlayerControl(1);
  return true;
}

void ZpMovieTexture::framePushed(ZpMovieVideoFrame* frame) {
  bool first = false;
  {
    std::lock_guard<std::mutex> frames(frameLock_);
    if (frame != nullptr && frame->getRenderer() != renderer_) {
      // A picture still on its way from a renderer let go (its player is going): it goes
      // back to that renderer, which deletes its frames as it goes.
      if (frame->getRenderer() != nullptr) frame->getRenderer()->putEmptyFrame(frame);
      return;
    }
  }
  if (videoFrames_) {
    std::lock_guard<std::mutex> frames(frameLock_);
    // Only the newest picture waits. If two arrive between draws, the first goes back to the
    // renderer undrawn and the second becomes pending_, so a slow scene skips pictures and does
    // not hold up the decoder.
    if (pending_ != nullptr && renderer_ != nullptr) renderer_->putEmptyFrame(pending_);
    pending_ = frame;
    // Worked out under the lock: a frame is the first when none has been taken for showing so far.
    first = frame != nullptr && current_ == nullptr;
  }
  textureChanged_ = true;
  if (frame == nullptr) return;
  // waitForDueFrames reads this count as its sign that the decoder is still getting somewhere.
  ++framesPushed_;
  {
    std::lock_guard<std::mutex> prefetch(prefetchLock_);
    prefetchDone_ = true;
    prefetched_.notify_all();
  }
  // A movie whose first picture came after its set-up shows no texture yet, so nothing asks
  // it for pictures: the transaction thread puts the first one in place and tells the holders.
  if (first && !firstPictureDue_.exchange(true) && sceneManager_ != nullptr)
    ZpTransactionClient::schedule(sceneManager_->getTransactionManager(), nullptr, 0);
  zpRequestRedraw(this);
}

// Used when the player stops: the picture waiting to be shown is given up, while current_ stays on
// display.
void ZpMovieTexture::returnPendingFrame() {
  if (!videoFrames_) return;
  std::lock_guard<std::mutex> frames(frameLock_);
  if (pending_ != nullptr && renderer_ != nullptr) renderer_->putEmptyFrame(pending_);
  pending_ = nullptr;
}

// Makes the waiting picture the shown one and returns its slot, or -1 when there has been none.
// The old picture is given back only as the new one replaces it, because slot 0 points at the
// shown frame's texture. With nothing pending, the picture on display stays.
int32_t ZpMovieTexture::takePushedFrame() {
  std::lock_guard<std::mutex> frames(frameLock_);
  if (renderer_ == nullptr) return 0;
  if (pending_ != nullptr) {
    if (current_ != nullptr) renderer_->releaseFrame(current_);
    current_ = pending_;
    pending_ = nullptr;
  }
  if (current_ == nullptr) return -1;
  if (textures_.empty()) textures_.assign(2, nullptr);
  textures_[0] = current_->getTexture();
  return 0;
}

// Returns 1 when the holders should fetch the texture again. Sound-only movies and nodes whose
// frames are not set up give 0.
int32_t ZpMovieTexture::takeTextureChanged() {
  if (!framesReady_) return 0;
  VbTime const now = updateTime();
  if (gif_ || !videoFrames_) {
    if (!gif_) return 0;
    ZpMovieFrameClock::Fields fields;
    fields.start = times_.getStart();
    fields.stop = times_.getStop();
    fields.loop = loop_;
    fields.speed = speed_;
    ZpMovieFrameClock::Step const step = clock_.step(now, fields);
    if (step.redraw) {
      zpRequestRedraw(this);
      return 0;
    }
    // A GIF has no player to send events, so its isActive changes come from the clock and take the
    // same path through reportActive.
    if (step.activeChanged >= 0) {
      std::lock_guard<std::recursive_mutex> guard(mutex_);
      reportActive(step.activeChanged == 1);
    }
    if (!step.changed) return 0;
    // The scene keeps drawing while the animation runs.
    zpRequestRedraw(this);
    int32_t const index = clock_.getIndex();
    if (index != index_) {
      index_ = index;
      textureChanged_ = true;
    }
    return 1;
  }
  bool pushed;
  {
    std::lock_guard<std::mutex> frames(frameLock_);
    pushed = pending_ != nullptr;
  }
  // A picture pushed since the last one taken is taken even at the same clock time: the
  // decoder's threads may bring the one due now after a frame of that time was drawn with
  // the one before (a snapshot waits for it, then draws).
  if (!pushed && clockStepped_ && now.getValue() - lastClock_.getValue() < ZpMovieFrameClock::kMinStep) {
    zpRequestRedraw(this);
    return 0;
  }
  clockStepped_ = true;
  lastClock_ = now;
  // A stopTime counts only when it is later than startTime. Once it has passed, a picture still
  // pending is not taken and the one on display stays.
  if (times_.getStart() < times_.getStop() && now > times_.getStop()) return 0;
  if (!pushed) return 0;
  index_ = takePushedFrame();
  textureChanged_ = true;
  return 1;
}

KelTexture* ZpMovieTexture::getKelTexture() {
  if (framesReady_ && tableDropped_) {
    // Cleared before the rebuild: a GIF that cannot be read is then not tried again on each draw,
    // while buildGifFrames sets the mark anew if there is still no back-end.
    tableDropped_ = false;
    if (gif_) {
      if (!gifFile_.empty()) buildGifFrames(gifFile_);
    } else if (videoFrames_) {
      ZpMovieVideoRenderer* renderer;
      {
        std::lock_guard<std::mutex> frames(frameLock_);
        renderer = renderer_;
      }
      if (renderer != nullptr) renderer->ensureTextures();
      std::lock_guard<std::mutex> frames(frameLock_);
      textures_.assign(2, nullptr);
      if (current_ != nullptr) textures_[0] = current_->getTexture();
    }
  }
  KelTexture* texture = nullptr;
  {
    std::lock_guard<std::mutex> frames(frameLock_);
    // The index may be -1, or may point past a table that was dropped or not rebuilt; both give a
    // null texture.
    if (index_ >= 0 && size_t(index_) < textures_.size()) texture = textures_[size_t(index_)];
  }
  setKelTexture(texture);
  if (textureChanged_.exchange(false) && texture != nullptr) {
    // The holders put the new picture in place, and the scene keeps drawing while it moves.
    ZpNode::nodeChanged(kTextureChanged, this);
    zpRequestRedraw(this);
  }
  return texture;
}

// ---- player events ----

void ZpMovieTexture::reportActive(bool active) {
  active_ = active;
  status_.reportActive(active, [this] {
    if (sceneManager_ != nullptr) ZpTransactionClient::schedule(sceneManager_->getTransactionManager(), nullptr, 0);
  });
}

void ZpMovieTexture::handleEvent(ZmEvent* event) {
  if (event == nullptr) return;
  switch (event->getEventType()) {
    case ZM_END_OF_MEDIA_EVENT: {
      std::lock_guard<std::recursive_mutex> guard(mutex_);
      // The end of the media does not end a looping movie; isActive stays true while the player
      // has loop set.
      if (active_ && (player_ == nullptr || player_->getLoop() == 0)) reportActive(false);
      break;
    }
    case ZM_DURATION_CHANGED_EVENT: {
      auto* const changed = static_cast<ZmDurationChangedEvent*>(event);
      // Seconds and microseconds are joined into one number: 2 s and 500000 us give 2.5.
      double const seconds = double(changed->newDuration.sec()) + double(changed->newDuration.usec()) * 1e-6;
      duration_ = seconds;
      status_.reportDuration(VbTime(seconds), [this] {
        if (sceneManager_ != nullptr)
          ZpTransactionClient::schedule(sceneManager_->getTransactionManager(), nullptr, 0);
      });
      break;
    }
    case ZM_PREFETCH_COMPLETE_EVENT: {
      std::lock_guard<std::mutex> prefetch(prefetchLock_);
      prefetchDone_ = true;
      prefetched_.notify_all();
      break;
    }
    case ZM_ACTIVE_EVENT: {
      std::lock_guard<std::recursive_mutex> guard(mutex_);
      if (!active_) {
        // A picture that came before this word did is kept: the player says it started only
        // after running its graph, whose pictures may be in by then (the one due now, on a
        // busy machine). Pictures carry their times; the one shown is chosen by them.
        reportActive(true);
        textureChanged_ = true;
      }
      break;
    }
    case ZM_STOP_AT_TIME_EVENT: {
      std::lock_guard<std::recursive_mutex> guard(mutex_);
      if (active_) {
        reportActive(false);
        returnPendingFrame();
      }
      break;
    }
    case ZM_INITIALIZED_EVENT: {
      support_->setPlayerControl(0);
      ZmResult const result = static_cast<ZmInitializedEvent*>(event)->result;
      // The result is turned into two flags: BUILT_BOTH clears both, BUILT_VIDEO marks the sound
      // as failed, BUILT_AUDIO the picture, and any other result marks both and is reported.
      if (result != ZM_BUILT_AUDIO && result != ZM_BUILT_VIDEO && result != ZM_BUILT_BOTH)
        tellCannotPlay(this, static_cast<unsigned long>(result), false);
      std::lock_guard<std::mutex> outcome(outcomeLock_);
      audioFailed_ = result == ZM_BUILT_VIDEO || (result != ZM_BUILT_AUDIO && result != ZM_BUILT_BOTH);
      videoFailed_ = result == ZM_BUILT_AUDIO || (result != ZM_BUILT_VIDEO && result != ZM_BUILT_BOTH);
      outcomeReceived_ = true;
      outcomeArrived_.notify_all();
      break;
    }
    case ZM_CATASTROPHIC_ERROR_EVENT: {
      bool first;
      {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        // exchange gives the earlier value, so only the first of several failures finds true and
        // is told. The same flag ends the wait in fetchComplete.
        first = valid_.exchange(false);
      }
      // A player that failed reports again as it ends: once is enough.
      auto const* const failure = static_cast<ZmCatastrophicErrorEvent*>(event);
      tellCannotPlay(this, static_cast<unsigned long>(failure->result), failure->told || !first);
      std::lock_guard<std::mutex> outcome(outcomeLock_);
      audioFailed_ = videoFailed_ = true;
      outcomeArrived_.notify_all();
      break;
    }
    default:
      break;
  }
}

// Runs on the transaction thread for both kinds of delivery: with a Message it builds frames for
// the download thread, with null it sends the status changes gathered since the last delivery.
uint32_t ZpMovieTexture::run(void* arg) {
  if (arg != nullptr) {
    auto* const message = static_cast<Message*>(arg);
    if (message->kind == Message::Gif) {
      buildGifFrames(message->file);
      message->answer = true;
    } else {
      message->answer = setUpFirstFrame();
    }
    return 1;
  }
  // Only a movie still without a picture takes one here. If the set-up already took the first, the
  // pending one is left for takeTextureChanged to pick by the clock.
  if (firstPictureDue_.exchange(false) && videoFrames_ && index_ < 0) index_ = takePushedFrame();
  ZpMediaStatus::Changes const changes = status_.take();
  ZpNodeData* const data = getNodeData();
  if (changes.changed & ZpMediaStatus::kActiveChanged)
    get<"isActive">().setValue(data, static_cast<short>(getID<"isActive">()), changes.active);
  if (changes.changed & ZpMediaStatus::kDurationChanged)
    get<"duration_changed">().setValue(data, static_cast<short>(getID<"duration_changed">()), changes.duration);
  showChange();
  return 1;
}

// ---- fields ----

ZpMediaTimeFields::Fields ZpMovieTexture::timeFields() {
  return {getNodeData(), get<"startTime">(), static_cast<short>(getID<"startTime">()), get<"stopTime">(),
          static_cast<short>(getID<"stopTime">())};
}

void ZpMovieTexture::eventInAboutToChange(short index) {
  // The old value is kept before the event overwrites it, so that eventInChanged can put it back
  // when the movie is playing.
  if (index == getID<"speed">()) speedInEffect_ = get<"speed">().getValue(getNodeData(), index);
  times_.aboutToChange(timeFields(), index);
}

// Only notes what changed; the work is done by run(unsigned char) after the cascade, so several
// events in one cascade are applied together. The answer is 0 for a time field taken over by
// times_ and for a speed that is refused, otherwise 1.
uint32_t ZpMovieTexture::eventInChanged(short index) {
  uint32_t answer = 1;
  {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // After a failure only a new url can bring the node back, so other events pass without effect.
    if (!valid_ && index != getID<"url">()) return 1;
    if (times_.changed(timeFields(), index)) {
      answer = 0;
    } else if (index == getID<"loop">()) {
      changes_ |= LoopChange;
    } else if (index == getID<"speed">()) {
      // A playing movie keeps its speed, and the field shows it again.
      if (active_) {
        auto& field = get<"speed">();
        field.getSFValue(getNodeData(), index);
        field.setLocalValue(speedInEffect_);
        return 0;
      }
      changes_ |= SpeedChange;
    } else if (index == getID<"url">()) {
      changes_ |= UrlChange;
    } else {
      return 1;
    }
  }
  if (!isScheduled() && sceneManager_ != nullptr)
    ZpPostCascadeCallback::schedule(sceneManager_->getTransactionManager(), kApplyPriority);
  return answer;
}

// Call with mutex_ held: the decision depends on active_, which the player's thread changes.
ZpMediaTimeFields::Result ZpMovieTexture::validateTimes(VbTime const& now) {
  static constexpr ZpMediaTimeFields::Messages messages{
      0x400006b5u, "startTime sent to an active MovieTexture.  This event will be ignored.",
      0x400006b7u, 0x400006b6u,
      "stopTime which is <= startTime sent to an active MovieTexture.  This event will be ignored.",
      0x400006b8u,
      "startTime sent to a MovieTexture which hasn't been initialized yet.  Maybe you need to wait until it "
      "finishes downloading?"};
  return times_.decide(timeFields(), active_, framesReady_, now, this, messages);
}

uint32_t ZpMovieTexture::run(unsigned char) {
  std::unique_lock<std::recursive_mutex> guard(mutex_);
  ZpNodeData* const data = getNodeData();
  VbTime const now = eventTime();
  // A new url replaces the player, so no group of changes is opened on the old one.
  if (!(changes_ & UrlChange)) support_->beginChangingFields(ZpTimeManager::toMediaTime(now));
  ZpMediaTimeFields::Result const times = validateTimes(now);
  bool const startAccepted = times.startAccepted;
  bool const stopAccepted = times.stopAccepted;
  // Speed and loop are copied before the url branch, which clears changes_, so new content starts
  // with values sent in the same cascade.
  if (changes_ & SpeedChange) speed_ = get<"speed">().getValue(data, static_cast<short>(getID<"speed">()));
  if (changes_ & LoopChange) loop_ = get<"loop">().getValue(data, static_cast<short>(getID<"loop">()));
  if (changes_ & UrlChange) {
    bool const wasGif = gif_;
    // The lock is let go while the player and source are taken down: the event and download
    // threads take mutex_ too, and could be waiting for it while this thread waits for them.
    guard.unlock();
    // An old GIF keeps its textures and stays on display until buildGifFrames or setUpFirstFrame
    // drops them for the new content. A movie's pictures belong to its renderer and have to go
    // with it.
    if (!wasGif) {
      dropFrameTextures();
      forgetPlayer();
      // Changed only after dropFrameTextures, which would otherwise release slots that belong to
      // the frames.
      push_ = false;
    }
    releaseSource();
    guard.lock();
    // A new url list starts afresh, even if the last one ended in a failure that cleared this.
    valid_ = true;
    active_ = false;
    {
      std::lock_guard<std::mutex> outcome(outcomeLock_);
      audioFailed_ = videoFailed_ = false;
    }
    framesReady_ = false;
    changes_ = 0;
    guard.unlock();
    startFetch();
    return kStatusOk;
  }
  if (gif_) {
    // The clock reads the times, speed and loop on its next step, so a GIF needs only to be drawn
    // again. Turning loop on can set a finished animation going; turning it off needs no wake-up,
    // since a running one keeps asking for draws.
    if (((changes_ & LoopChange) && loop_) || startAccepted || stopAccepted) showChange();
  } else {
    // On a restart the player is stopped before it is given the new start time.
    if (times.restart && player_ != nullptr && framesReady_) player_->stop();
    if (startAccepted) support_->setStartTime(ZpTimeManager::toMediaTime(times_.getStart()));
    if (stopAccepted) support_->setStopTime(ZpTimeManager::toMediaTime(times_.getStop()));
    if (changes_ & SpeedChange) support_->setRate(speed_);
    if (changes_ & LoopChange) support_->setLoop(loop_ ? 1 : 0);
    support_->doneChangingFields();
    if (startAccepted || stopAccepted) showChange();
  }
  changes_ = 0;
  return kStatusOk;
}

void ZpMovieTexture::activateTraverse(uint32_t entering) {
  // The count is read on both sides of the base call, which changes it. Only the steps between no
  // active parent and some matter: a movie leaving its last active parent is suspended, and one
  // gaining its first is resumed.
  int32_t const before = getActiveParentCount();
  ZpTextureNode::activateTraverse(entering);
  ZmPlayer* const player = [this] {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return player_;
  }();
  if (player == nullptr) return;
  int32_t const after = getActiveParentCount();
  if (before == 0 && after > 0 && player->isSuspended()) player->resume();
  if (before > 0 && after == 0) player->suspend();
}

// ---- snapshots ----

bool ZpMovieTexture::dueFrameArrived(VbTime const& now) {
  if (!videoFrames_ || !framesReady_) return true;
  VbTime start;
  VbTime stop;
  double speed;
  bool loop;
  {
    // The timing is copied and mutex_ let go before frameLock_ is taken, so the two are not held
    // together here.
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (player_ == nullptr || !valid_) return true;
    start = times_.getStart();
    stop = times_.getStop();
    speed = std::fabs(double(speed_));
    loop = loop_;
  }
  // Not started, stopped, or still: the picture shown stays.
  if (now < start || (start < stop && now >= stop) || speed == 0.0) return true;
  double const duration = duration_.load();
  // Turns world time into media time. Started at 10 with speed 2, the movie is at 8 s when now is
  // 14; with loop and a length of 3 s the fmod below makes that 2 s into the lap.
  double elapsed = speed * (now.getValue() - start.getValue());
  std::lock_guard<std::mutex> frames(frameLock_);
  if (duration > 0.0) {
    if (loop) {
      elapsed = std::fmod(elapsed, duration);
    } else if (elapsed >= duration) {
      // Past its end the movie holds its last picture, once that is in (a renderer that
      // is not playing brings none).
      return renderer_ == nullptr || renderer_->lastFrameArrived() || renderer_->getState() != ZmNode::STARTED;
    }
  }
  // The pending picture counts before the current one, since the next draw will take it.
  ZpMovieVideoFrame* const shown = pending_ != nullptr ? pending_ : current_;
  if (shown == nullptr) return false;
  double const from = shown->getMediaStartTime().getValue();
  double const to = shown->getMediaEndTime().getValue();
  // The end is exclusive: at 2.0 s a picture running from 1.96 to 2.0 is over and the one starting
  // at 2.0 is due.
  if (from <= elapsed && elapsed < to) return true;
  // The lap's last picture, once in, is shown to its end, whatever end its own times claim
  // (a container may guess the length short).
  return from <= elapsed && renderer_ != nullptr && renderer_->lastFrameArrived();
}

// Waits until each movie of the scene has its due picture, and returns false when it gives up.
// With a stall of 500 ms and a limit of 5000 ms, each new picture allows another 500 ms, but the
// wait ends after 5000 ms at the latest. A scene without movies returns true at once.
bool ZpMovieTexture::waitForDueFrames(ZpSceneManager* sceneManager, std::chrono::milliseconds stall,
                                      std::chrono::milliseconds limit) {
  auto const end = std::chrono::steady_clock::now() + limit;
  auto deadline = std::chrono::steady_clock::now() + stall;
  uint64_t pushed = 0;
  for (;;) {
    bool all = true;
    uint64_t now = 0;
    {
      // Held while the movies are looked at, so that none can finish its destructor meanwhile, and
      // let go before the sleep so that movies can come and go between rounds.
      std::lock_guard<std::mutex> guard(registryLock);
      for (ZpMovieTexture* movie : registry()) {
        if (movie->sceneManager_ != sceneManager) continue;
        // The counts are added up over the scene, so progress of one movie extends the wait for
        // all of them.
        now += movie->framesPushed_.load();
        if (!movie->dueFrameArrived(movie->updateTime())) all = false;
      }
    }
    if (all) return true;
    // A busy machine decodes slowly, not never: the wait ends only when no picture comes.
    if (now != pushed) {
      pushed = now;
      deadline = std::chrono::steady_clock::now() + stall;
    }
    if (std::chrono::steady_clock::now() >= std::min(deadline, end)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
