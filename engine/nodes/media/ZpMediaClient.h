#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "VbString.h"

class ZmDataSource;
class ZmManager;
class ZmPlayer;
class ZpNode;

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

  // Why a player could not play, for a media-core result code.
  static char const* reasonOf(unsigned long code);
  // A player of node's failed with code: one warning naming the node and the URL it was
  // playing, unless its own thread said why (told) or this URL's failure was told.
  void tellCannotPlay(ZpNode const* node, unsigned long code, bool told);
  // The media layer cannot start for code: one warning for the process.
  static void tellNoSound(unsigned long code);
  // The node's type name as its messages give it.
  static char const* typeName(ZpNode const* node);
  // node as its players' warnings name it (ZmDataSource::setOwner); "" for a node the
  // player made itself.
  static std::string ownerOf(ZpNode const* node);
  // The URL being played, and the part of it after its last "/" (or it whole).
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
  VbString getURL() const;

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
  VbString url_;
  std::atomic<bool> failureTold_{false};
  std::atomic<bool> dataFetched_{false};
};
