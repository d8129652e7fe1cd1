#pragma once

#include <cstdint>

class KelFaceSet;
class KelMaterial;
class KelTexture;
class VbString;
class ZpBackground;
class ZpBackgroundFaceFetch;
class ZpFetchRequest;
class ZpRenderer;
class ZpSceneManager;

// One face image of a Background: downloads the first readable file of its url list and
// turns it into a texture on the transaction thread, where its downloads reach it through
// ZpBackgroundFaceFetch.
class ZpBackgroundFace {
public:
  static constexpr uint32_t kBadImage = 0x800004ffu;
  static constexpr uint32_t kNoTexture = 0xc0000501u;

  ZpBackgroundFace(ZpBackground* owner, int32_t faceNumber, int32_t baseURLIndex);
  ~ZpBackgroundFace();
  ZpBackgroundFace(ZpBackgroundFace const&) = delete;
  ZpBackgroundFace& operator=(ZpBackgroundFace const&) = delete;

  void setSceneManager(ZpSceneManager* sceneManager) { sceneManager_ = sceneManager; }
  ZpRenderer* getRenderer() const { return renderer_; }
  void setRenderer(ZpRenderer* renderer) { renderer_ = renderer; }

  // Starts downloading the url list; nothing when it is empty.
  void startFetch();
  // Drops the download and everything made from it, then starts again.
  void restart();
  // Releases the texture, material and face set (made for the back-end view in use).
  void releaseRenderObjects();

  // Reads the kept image again into a texture and gets a face set when missing; false when
  // the face has nothing to show.
  bool prepare(ZpRenderer* renderer);
  KelFaceSet* getFaceSet() const { return faceSet_; }
  KelMaterial* getMaterial() const { return material_; }
  bool hasTexture() const { return texture_ != nullptr; }
  // An image is kept that has no texture yet.
  bool isWaitingForTexture() const { return current_ != nullptr && texture_ == nullptr; }
  bool isTranslucent() const { return translucent_ != 0; }
  // A face that holds a texture gets its face set here when missing.
  void ensureFaceSet();
  // The face's texture wraps, whatever another user of the same image file set on it.
  void wrapTexture();

  // Transaction thread: a finished download of the face's url list. Zero when its file
  // is no image, so that the list moves on.
  uint32_t takeDelivery(ZpFetchRequest* request);
  // The image at url cannot be read: one warning, the face stays empty.
  void tellUnreadable(VbString const& url) const;
  // The download of the url list, if any.
  ZpBackgroundFaceFetch* getFetch() const { return fetch_; }

  static char const* wordOf(int32_t faceNumber);

private:
  // The texture of the current download, shared with every other user of its file; the
  // read's answer (ZpTextureImage::read).
  long makeTexture();
  void dropDownload();
  // Through the renderer, so that the texture of a file goes with its last user.
  void releaseTexture();

  ZpBackground* owner_;
  int32_t faceNumber_;
  int32_t baseURLIndex_;
  ZpSceneManager* sceneManager_ = nullptr;
  ZpRenderer* renderer_ = nullptr;
  ZpBackgroundFaceFetch* fetch_ = nullptr;
  int32_t translucent_ = 0;
  KelTexture* texture_ = nullptr;
  KelMaterial* material_ = nullptr;
  KelFaceSet* faceSet_ = nullptr;
  ZpFetchRequest* current_ = nullptr;
};
