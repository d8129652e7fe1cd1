#pragma once

#include "ZpTextureNode.h"

class ZpFetchRequest;
class ZpImageTextureFetch;

// The VRML97 ImageTexture node: the first reachable image of its url list becomes its
// texture object. The download is kept, so the object is made again from it after the
// render objects were dropped. Every member is used on the transaction thread only; the
// downloads reach it there through ZpImageTextureFetch.
class ZpImageTexture : public ZpNodeClass<ZpImageTexture, ZpTextureNode> {
public:
  static constexpr ZptGUID typeGUID{0x5a4e0601, 0x000a, 0x4954, 0x80, 0x00, 0x5a, 0x70, 0x49, 0x6d, 0x67, 0x54};
  static constexpr ZpFieldDecl fieldTable[] = {
      {"url", ZpField::MFString, ZpField::ExposedField, ""},
  };

  ZpImageTexture(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager, unsigned long doReorder);
  ~ZpImageTexture() override;

  void initialize(ZpSceneManager* sceneManager) override;
  // A different url list drops the texture and fetches anew; the same list does nothing.
  uint32_t eventInChanged(short index) override;
  void destroyKelCaches() override;

  // Answers the flag and clears it.
  int32_t takeTextureChanged() override;
  // Reads the kept download again when no texture object is in place.
  KelTexture* getKelTexture() override;
  // Non-zero when every alpha value of the image is 0 or 255.
  int32_t getImageFlags() override { return imageFlags_; }

  // A download of the current url list arrived: when it reads as an image it is kept (the
  // previous one let go) and becomes the texture object, now when there is a view to make
  // it with, else at the first draw. False, with a warning, when it does not read.
  bool takeDelivery(ZpFetchRequest* request);

  ZpFetchRequest* getDownload() const { return download_; }
  // The url list on its way or done; null before the first.
  ZpImageTextureFetch* getFetch() const { return fetch_; }

private:
  void startFetch();
  void stopFetch();
  void releaseDownload();
  void releaseTexture();
  // The texture of the kept download, made (or shared) through the scene's renderer and
  // announced to the holders; the read's answer (ZpTextureImage::read), 0 without a view.
  long makeTexture();

  long baseURLIndex_ = 0;
  int32_t imageFlags_ = 0;
  ZpImageTextureFetch* fetch_ = nullptr;
  ZpFetchRequest* download_ = nullptr;
};

ZpNode* createZpImageTexture(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
