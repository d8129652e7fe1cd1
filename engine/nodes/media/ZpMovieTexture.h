#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "VbString.h"
#include "ZmEventListener.h"
#include "ZpFetchStream.h"
#include "ZpMediaClient.h"
#include "ZpMediaStatus.h"
#include "ZpMediaTimeFields.h"
#include "ZpMovieFrameClock.h"
#include "ZpMovieFrameTarget.h"
#include "ZpPostCascadeCallback.h"
#include "ZpTextureNode.h"
#include "ZpTransactionClient.h"

class KelTexture;
class ZmPlayer;
class ZmVrmlSupport;
class ZpFetchDataSource;
class ZpImage;
class ZpMovieFrameAllocator;
class ZpMovieVideoFrame;
class ZpMovieVideoRenderer;

// The MovieTexture node: a texture whose picture changes with time. Animated GIFs are
// decoded into one texture per frame and timed by their delays; everything else is played
// by a media player whose "Video" output feeds the node's own renderer, each finished
// picture landing in a texture, and whose sound Sound nodes may play (getVrmlSupport).
// startTime, stopTime, loop and speed follow the rules AudioClip follows.
//
// Threads as for AudioClip, plus the media core's decoder thread, which hands finished
// pictures over under the frame mutex. Textures are only made and dropped on the
// transaction thread.
class ZpMovieTexture : public ZpNodeClass<ZpMovieTexture, ZpTextureNode>,
                       public ZpFetchStream,
                       public ZpTransactionClient,
                       public ZpPostCascadeCallback,
                       public ZmEventListener,
                       public ZpMediaClient,
                       public ZpMovieFrameTarget {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0a01, 0x0003, 0x4d54, 0x80, 0x00, 0x5a, 0x70, 0x4d, 0x6f, 0x76, 0x54};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"loop", ZpField::SFBool, ZpField::ExposedField, "FALSE"},
      {"speed", ZpField::SFFloat, ZpField::ExposedField, "1.0"},
      {"startTime", ZpField::SFTime, ZpField::ExposedField, "0"},
      {"stopTime", ZpField::SFTime, ZpField::ExposedField, "0"},
      {"url", ZpField::MFString, ZpField::ExposedField, ""},
      {"duration_changed", ZpField::SFTime, ZpField::EventOut, "0"},
      {"isActive", ZpField::SFBool, ZpField::EventOut, "FALSE"},
  };

  enum Change : uint16_t {
    LoopChange = 1,
    SpeedChange = 8,
    UrlChange = 0x10,
  };
  static constexpr unsigned char kApplyPriority = 3;

  ZpMovieTexture(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  ~ZpMovieTexture() override;

  void initialize(ZpSceneManager* sceneManager) override;
  void eventInAboutToChange(short index) override;
  uint32_t eventInChanged(short index) override;
  void activateTraverse(uint32_t entering) override;
  void destroyKelCaches() override;
  uint32_t getCollisionType() const override { return 2; }

  // Texture node: the picture is asked for on every frame.
  int32_t isTextureChanged() override { return 1; }
  // The frame clock: whether the picture to show may have changed since the last frame.
  int32_t takeTextureChanged() override;
  KelTexture* getKelTexture() override;
  int32_t getImageFlags() override { return 0; }

  // ZpFetchStream.
  uint32_t fetchBegin(ZpFetchRequest* request) override;
  uint32_t fetchUpdate(void const* data, long length, ZpFetchRequest* request) override;
  uint32_t fetchComplete(uint32_t failed, ZpFetchRequest* request) override;
  uint32_t fetchMultiFailed() override;

  // ZmEventListener.
  void handleEvent(ZmEvent* event) override;
  using ZpNode::handleEvent;

  // ZpMovieFrameTarget: the movie renderer's frames.
  bool chooseTextureSize(uint32_t width, uint32_t height, uint32_t& textureWidth, uint32_t& textureHeight) override;
  KelTexture* makeTexture() override;
  void framePushed(ZpMovieVideoFrame* frame) override;

  ZmVrmlSupport* getVrmlSupport() const { return support_; }
  bool isActive();
  bool isGif() const { return gif_.load(); }
  int32_t getFrameIndex() const { return index_; }
  int32_t getFrameCount() const { return count_; }
  bool hasVideoFrames() const { return videoFrames_; }
  double getDuration() const { return duration_; }
  ZpMovieFrameClock::Timing const& getTiming() const { return clock_.getTiming(); }

  // Snapshots: waits until every playing movie of the scene has handed over the picture
  // due at its clock's time, as long as their decoders take, unless none hands over any
  // picture for stall, or limit has passed; whether all did.
  static bool waitForDueFrames(ZpSceneManager* sceneManager, std::chrono::milliseconds stall,
                               std::chrono::milliseconds limit);

protected:
  uint32_t run(unsigned char priority) override;
  uint32_t run(void* arg) override;

private:
  struct Message;

  void startFetch();
  void releaseSource();
  // Transaction thread.
  void buildGifFrames(std::string const& file);
  bool setUpFirstFrame();
  void dropFrameTextures();
  void showChange();
  bool connectVideoRenderer(ZmPlayer* player);
  // The picture for a movie: the newest pushed frame becomes the current one.
  int32_t takePushedFrame();
  void reportActive(bool active);
  void returnPendingFrame();
  ZpMediaTimeFields::Fields timeFields();
  ZpMediaTimeFields::Result validateTimes(VbTime const& now);
  void forgetPlayer();
  // Whether the picture due now has arrived (or none is due).
  bool dueFrameArrived(VbTime const& now);
  VbTime eventTime();
  VbTime updateTime();

  ZpSceneManager* sceneManager_ = nullptr;
  ZmVrmlSupport* support_ = nullptr;
  ZmPlayer* player_ = nullptr;
  ZpFetchDataSource* source_ = nullptr;
  ZpMovieVideoRenderer* renderer_ = nullptr;
  ZpMovieFrameAllocator* allocator_ = nullptr;
  long baseURLIndex_ = 0;

  // Content.
  std::atomic<bool> gif_{false};
  bool gifFormatKnown_ = false;
  std::string gifFile_;
  bool framesReady_ = false;
  std::atomic<bool> videoFrames_{false};
  bool push_ = false;
  int32_t count_ = 0;
  int32_t index_ = -1;
  std::atomic<double> duration_{0.0};
  std::vector<KelTexture*> textures_;
  bool tableDropped_ = false;
  ZpMovieFrameClock clock_;
  VbTime lastClock_;
  bool clockStepped_ = false;

  // Fields as applied.
  ZpMediaTimeFields times_;
  float speed_ = 1.0f;
  // The speed field's value before the change being decided.
  float speedInEffect_ = 1.0f;
  bool loop_ = false;
  uint16_t changes_ = 0;

  // Player state shared with the event thread.
  std::recursive_mutex mutex_;
  bool active_ = false;
  std::atomic<bool> valid_{true};
  std::mutex outcomeLock_;
  std::condition_variable outcomeArrived_;
  bool audioFailed_ = false;
  bool videoFailed_ = false;
  bool outcomeReceived_ = false;
  std::mutex prefetchLock_;
  std::condition_variable prefetched_;
  bool prefetchDone_ = false;

  // Frames between the decoder's thread and the transaction thread.
  std::mutex frameLock_;
  ZpMovieVideoFrame* current_ = nullptr;
  ZpMovieVideoFrame* pending_ = nullptr;
  std::atomic<bool> textureChanged_{false};
  // A first picture came while none was shown; the transaction thread puts it in place.
  std::atomic<bool> firstPictureDue_{false};
  // Pictures handed over so far: a snapshot waits for a decoder as long as it goes on.
  std::atomic<uint64_t> framesPushed_{0};

  ZpMediaStatus status_;
};

ZpNode* createZpMovieTexture(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
