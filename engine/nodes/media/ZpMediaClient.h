#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "VbString.h"

class ZmDataSource;
class ZmManager;
class ZmPlayer;

// What AudioClip and MovieTexture share for talking about media: their scene's media
// manager, the file name of the asset they play (for messages), and the console texts of
// the media core's result codes.
//
// The file name is set on the thread that delivers downloads and read in messages posted
// from the media core's event threads, hence its lock.
class ZpMediaClient {
public:
  explicit ZpMediaClient(ZmManager* mediaManager);
  virtual ~ZpMediaClient();
  ZpMediaClient(ZpMediaClient const&) = delete;
  ZpMediaClient& operator=(ZpMediaClient const&) = delete;

  // Logs the text of a media-core result code. The texts begin with two blanks: they go on
  // from the node's own message.
  virtual void reportMediaError(unsigned long code);
  // The part of url after its last "/", or url whole when it has none.
  virtual void setFileNameFromUrl(VbString const& url);
  // The audio/video support report of the media manager, at level log.
  virtual void logMediaSupport();

  // How the media nodes have players made. The default asks the media manager by the
  // source's type; a replacement (tests) must list the players it makes with the manager.
  using PlayerMaker = std::function<long(ZmManager* manager, ZmDataSource* source, ZmPlayer** player)>;
  static void setPlayerMaker(PlayerMaker maker);
  // 1 with the player, else the maker's answer with null.
  long createPlayer(ZmDataSource* source, ZmPlayer** player);

  ZmManager* getMediaManager() const { return mediaManager_; }
  VbString getFileName() const;

  // Set once one of the node's downloads completed; tells a url list that failed as a
  // whole after a download from one that never got any data.
  void setDataFetched() { dataFetched_.store(true, std::memory_order_release); }
  bool wasDataFetched() const { return dataFetched_.load(std::memory_order_acquire); }

protected:
  void setMediaManager(ZmManager* mediaManager) { mediaManager_ = mediaManager; }

private:
  ZmManager* mediaManager_;
  mutable std::mutex fileNameLock_;
  VbString fileName_;
  std::atomic<bool> dataFetched_{false};
};
