#pragma once

#include <atomic>
#include <cstdint>

#include "ZpFetchMultiStream.h"
#include "ZpImageDownloadCheck.h"
#include "ZpTransactionClient.h"

class ZpImageTexture;

// One url list of an ImageTexture on its way. The download callbacks come on the
// thread that delivers the data: they only decide the format, then hand the request to
// the transaction thread in a synchronous transaction, where the image is read (once for
// every texture that names the file) and its answer decides whether the next url is tried. There alone the node is reached, and only while it still wants this
// list: a node that goes away or changes its url detaches first, so an image that
// arrives late is dropped. The object lives as long as a callback runs in it, so a
// node may let go of it at any time and neither thread waits for the other.
class ZpImageTextureFetch : public ZpFetchMultiStream, public ZpTransactionClient {
public:
  ZpImageTextureFetch(ZpImageTexture* node, ZpSceneManager* sceneManager, VbString const* urls, unsigned long count,
                      long baseURLIndex);
  ~ZpImageTextureFetch() override;

  // Transaction thread: the node hears nothing more.
  void detach() { node_ = nullptr; }

protected:
  // Transaction thread: hands the finished download (arg) to the node that still wants it.
  uint32_t run(void* arg) override;

private:
  // The callbacks of the url list's downloads, relayed from the list to this object.
  class Receiver : public ZpFetchStream {
  public:
    explicit Receiver(ZpImageTextureFetch& owner) : owner_(owner) {}
    uint32_t fetchBegin(ZpFetchRequest* request) override;
    uint32_t fetchUpdate(void const* data, long length, ZpFetchRequest* request) override;
    uint32_t fetchComplete(uint32_t failed, ZpFetchRequest* request) override;
    uint32_t fetchMultiFailed() override { return 1; }

  private:
    ZpImageTextureFetch& owner_;
  };

  uint32_t begin(ZpFetchRequest* request);
  uint32_t update(void const* data, long length, ZpFetchRequest* request);
  uint32_t complete(uint32_t failed, ZpFetchRequest* request);

  Receiver receiver_{*this};
  ZpImageTexture* node_;
  ZpImageDownloadCheck check_;
};
