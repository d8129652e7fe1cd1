#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "KelTextureImage.h"
#include "ZmVideoFrame.h"

class KelTexture;
class ZpMovieVideoRenderer;

// A movie picture whose pixels live in a back-end texture. When the texture has the
// picture's size the decoder writes straight into the texture's locked memory; otherwise
// it writes into the frame's own buffer and commit scales the picture into the texture.
// Without a texture (none could be made, or the back-end dropped its objects) the pixels
// stay in memory of the frame's own.
//
// The frame mutex (lock, unlock) guards the texture and the pixel pointer between the
// decoder's thread and the transaction thread.
class ZpMovieVideoFrame : public ZmVideoFrame {
public:
  ZpMovieVideoFrame(short width, short height, ZmPixelFormat_s pixelFormat, ZpMovieVideoRenderer* renderer);
  ~ZpMovieVideoFrame() override;

  uint32_t lock() override;
  uint32_t unlock() override;

  // Decoder side, under the frame lock: locks the texture's memory for the next picture;
  // false without a texture or when the memory cannot be locked.
  bool beginWrite();
  // Scales a differently sized picture into the texture memory, then unlocks the texture,
  // which hands the picture to the back-end; the unlock's answer.
  bool commit();

  // The texture, made first when there is none; null when none can be made.
  KelTexture* getTexture();
  // Makes a texture when there is none and puts the frame's picture into it; false when
  // none can be made.
  bool ensureTexture();
  // The picture moves into memory of the frame's own and the texture is let go.
  void releaseTexture();

  bool hasTexture();
  ZpMovieVideoRenderer* getRenderer() const { return renderer_; }
  bool resizes() const { return resize_; }
  int getTextureWidth() const { return image_.width; }
  int getTextureHeight() const { return image_.height; }
  int getComponents() const { return components_; }

private:
  // Under the frame lock.
  bool buildTexture();
  bool commitLocked();
  size_t pictureBytes() const;
  size_t textureBytes() const;

  std::mutex mutex_;
  ZpMovieVideoRenderer* renderer_;
  KelTextureImage image_;
  KelTexture* texture_ = nullptr;
  bool textureLocked_ = false;
  // The picture when it is not written straight into texture memory.
  std::unique_ptr<unsigned char[]> own_;
  std::vector<short> scratch_;
  bool resize_ = false;
  int components_ = 3;
};
