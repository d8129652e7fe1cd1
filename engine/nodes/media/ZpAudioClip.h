#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "VbString.h"
#include "ZmEventListener.h"
#include "ZpFetchStream.h"
#include "ZpMediaClient.h"
#include "ZpMediaStatus.h"
#include "ZpMediaTimeFields.h"
#include "ZpNodeClass.h"
#include "ZpPostCascadeCallback.h"
#include "ZpTransactionClient.h"

class ZmPlayer;
class ZmVrmlSupport;
class ZpFetchDataSource;

// The AudioClip node: fetches the first playable url, has the media manager build a player
// for it and drives that player by the VRML start, stop, loop and pitch rules. Sound nodes
// take their ports from its glue (getVrmlSupport).
//
// Field changes come on the transaction thread, downloads on the thread that delivers
// them, player events on the media core's event thread. The node mutex guards the flags
// all of them touch; isActive and duration reach the fields through the status record.
class ZpAudioClip : public ZpNodeClass<ZpAudioClip, ZpNode>,
                    public ZpPostCascadeCallback,
                    public ZpTransactionClient,
                    public ZmEventListener,
                    public ZpFetchStream,
                    public ZpMediaClient {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0a01, 0x0001, 0x4143, 0x80, 0x00, 0x5a, 0x70, 0x41, 0x43, 0x6c, 0x70};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"description", ZpField::SFString, ZpField::ExposedField, ""},
      {"loop", ZpField::SFBool, ZpField::ExposedField, "FALSE"},
      {"pitch", ZpField::SFFloat, ZpField::ExposedField, "1.0"},
      {"startTime", ZpField::SFTime, ZpField::ExposedField, "0"},
      {"stopTime", ZpField::SFTime, ZpField::ExposedField, "0"},
      {"url", ZpField::MFString, ZpField::ExposedField, ""},
      {"duration_changed", ZpField::SFTime, ZpField::EventOut, "0"},
      {"isActive", ZpField::SFBool, ZpField::EventOut, "FALSE"},
  };

  enum Change : uint16_t {
    LoopChange = 1,
    PitchChange = 8,
    UrlChange = 0x10,
    DescriptionChange = 0x20,
  };
  static constexpr unsigned char kApplyPriority = 3;

  ZpAudioClip(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  ~ZpAudioClip() override;

  void initialize(ZpSceneManager* sceneManager) override;
  void eventInAboutToChange(short index) override;
  uint32_t eventInChanged(short index) override;
  void activateTraverse(uint32_t entering) override;
  uint32_t getCollisionType() const override { return 2; }

  // ZpFetchStream: the url list's downloads.
  uint32_t fetchBegin(ZpFetchRequest* request) override;
  uint32_t fetchUpdate(void const*, long, ZpFetchRequest*) override { return 1; }
  uint32_t fetchComplete(uint32_t failed, ZpFetchRequest* request) override;
  uint32_t fetchMultiFailed() override;

  // ZmEventListener: the player's events.
  void handleEvent(ZmEvent* event) override;
  using ZpNode::handleEvent;

  // The glue Sound nodes take their ports from.
  ZmVrmlSupport* getVrmlSupport() const { return support_; }
  ZmPlayer* getPlayer();
  bool isInitialized();
  bool isActive();
  VbString getDescription();

protected:
  // Post-cascade: applies the field changes.
  uint32_t run(unsigned char priority) override;
  // Transaction: sends isActive and duration_changed.
  uint32_t run(void* arg) override;

private:
  void startFetch();
  void readDescription();
  ZpMediaTimeFields::Fields timeFields();
  // Under the node mutex.
  ZpMediaTimeFields::Result validateTimes(VbTime const& now);
  void reportActive(bool active);
  void forgetPlayer();
  // Reads pitch; a value that is not a positive number is warned about, and while the pitch
  // is such the player is stopped and left without control. Whether it can play.
  bool readPitch();
  VbTime eventTime();

  ZpSceneManager* sceneManager_ = nullptr;
  ZmVrmlSupport* support_ = nullptr;
  ZmPlayer* player_ = nullptr;
  ZpFetchDataSource* source_ = nullptr;
  uint16_t changes_ = 0;
  VbString description_;
  ZpMediaTimeFields times_;
  bool loop_ = false;
  float pitch_ = 1.0f;
  bool initialised_ = false;
  bool active_ = false;
  std::atomic<bool> playerValid_{true};
  // The render outcome, between the event thread and the thread completing the download.
  std::mutex outcomeLock_;
  std::condition_variable outcomeArrived_;
  bool failed_ = false;
  bool outcomeReceived_ = false;
  std::recursive_mutex mutex_;
  ZpMediaStatus status_;
  int32_t activeGraphs_ = 0;
  long baseURLIndex_ = 0;
};

ZpNode* createZpAudioClip(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
