#pragma once

#include <atomic>
#include <cstdint>

#include "ZpFetchMultiStream.h"
#include "ZpImageDownloadCheck.h"
#include "ZpTransactionClient.h"

class ZpBackgroundFace;

// One url list of a Background face on its way. A finished download is handed to the
// transaction thread in a synchronous transaction while the delivering thread waits, so
// that a file the face cannot read moves the list on to the next URL. The face is reached
// there alone, and only while it still wants this list: a face that goes away or changes
// its url detaches first, and an image that arrives late is dropped. The object lives as
// long as a callback runs in it, so the face may let go of it at any time.
class ZpBackgroundFaceFetch : public ZpFetchMultiStream, public ZpTransactionClient {
public:
  ZpBackgroundFaceFetch(ZpBackgroundFace* face, int32_t faceNumber, ZpSceneManager* sceneManager, VbString const* urls,
                        unsigned long count, long baseURLIndex);
  ~ZpBackgroundFaceFetch() override;

  // Transaction thread: the face hears nothing more.
  void detach() { face_ = nullptr; }

protected:
  // Transaction thread: hands the finished request to the face that still wants it.
  uint32_t run(void* arg) override;

private:
  // The callbacks of the url list's downloads, relayed from the list to this object.
  class Receiver : public ZpFetchStream {
  public:
    explicit Receiver(ZpBackgroundFaceFetch& owner) : owner_(owner) {}
    uint32_t fetchBegin(ZpFetchRequest* request) override;
    uint32_t fetchUpdate(void const* data, long length, ZpFetchRequest* request) override;
    uint32_t fetchComplete(uint32_t failed, ZpFetchRequest* request) override;
    uint32_t fetchMultiFailed() override;

  private:
    ZpBackgroundFaceFetch& owner_;
  };

  Receiver receiver_{*this};
  ZpBackgroundFace* face_;
  // Kept here: the list may end after the face is gone.
  int32_t faceNumber_;
  ZpImageDownloadCheck check_;
};
