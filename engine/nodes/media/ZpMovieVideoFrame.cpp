/*
 * Keeps one decoded picture either in texture memory or in a heap buffer and moves it between the
 * two. In the usual round beginWrite locks the texture and, at equal sizes, aims pixels_ at it,
 * the decoder writes, and commit scales if necessary and unlocks. releaseTexture saves the picture
 * when the texture has to go, and ensureTexture puts it into a new one. They share texture_,
 * textureLocked_, own_ and pixels_ under mutex_, which beginWrite expects its caller to hold and
 * the other three take themselves.
 */
#include "ZpMovieVideoFrame.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "KelTexture.h"
#include "ZpImage.h"
#include "ZpMovieFrameTarget.h"
#include "ZpMovieVideoRenderer.h"
#include "ZpSize.h"

namespace {

constexpr uint32_t kStatusOk = 0x20000000u;

int texelFormatOf(ZmPixelFormat_s pixelFormat) {
  switch (pixelFormat) {
    case ZM_PIXEL_FORMAT_0: return 1;
    case ZM_PIXEL_FORMAT_1: return 2;
    case ZM_PIXEL_FORMAT_4: return 8;
    default: return 10;
  }
}

// Has to agree with texelFormatOf, because the scaler steps through the pixels by this count; a
// format not named here counts as three components.
int componentsOf(ZmPixelFormat_s pixelFormat) {
  return pixelFormat == ZM_PIXEL_FORMAT_1 || pixelFormat == ZM_PIXEL_FORMAT_4 ? 4 : 3;
}

}  // namespace

ZpMovieVideoFrame::ZpMovieVideoFrame(short width, short height, ZmPixelFormat_s pixelFormat,
                                     ZpMovieVideoRenderer* renderer)
    : ZmVideoFrame(width, height, pixelFormat), renderer_(renderer), components_(componentsOf(pixelFormat)) {
  // From here own_ frees the buffer found in pixels_; the destructor clears pixels_ so that it is
  // not freed twice.
  own_.reset(pixels_);
  image_.format = texelFormatOf(pixelFormat);
  image_.alphaThreshold = 128;
  std::lock_guard<std::mutex> guard(mutex_);
  // A 320x240 picture in a 320x240 texture needs no buffer, so pixels_ stays null until
  // beginWrite. With a 512x256 texture, or none, the buffer stays.
  if (buildTexture() && !resize_) {
    // The decoder writes into the texture once it is locked.
    own_.reset();
    pixels_ = nullptr;
  }
}

ZpMovieVideoFrame::~ZpMovieVideoFrame() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (texture_ != nullptr) {
    if (textureLocked_) texture_->unlock();
    texture_->release();
  }
  // Texture memory is never the frame's to free; its own buffer goes with own_.
  pixels_ = nullptr;
}

// The mutex stays held after the return and is not recursive: calling commit, getTexture,
// ensureTexture or releaseTexture before unlock on the same thread would deadlock.
uint32_t ZpMovieVideoFrame::lock() {
  mutex_.lock();
  return kStatusOk;
}

uint32_t ZpMovieVideoFrame::unlock() {
  mutex_.unlock();
  return kStatusOk;
}

size_t ZpMovieVideoFrame::pictureBytes() const {
  short const w = format_ != nullptr ? format_->getWidth() : 0;
  short const h = format_ != nullptr ? format_->getHeight() : 0;
  if (w <= 0 || h <= 0 || format_ == nullptr) return 0;
  return size_t(w) * size_t(h) * size_t(ZmVideoFormat::getBytesPerPixel(format_->getPixelFormat()));
}

size_t ZpMovieVideoFrame::textureBytes() const { return size_t(image_.bytesPerRow) * size_t(image_.height); }

// The caller holds mutex_ and has no texture. texture_ is set only after every step has succeeded,
// so a failed attempt releases what it made and leaves texture_ null.
bool ZpMovieVideoFrame::buildTexture() {
  ZpMovieFrameTarget* const target = renderer_ != nullptr ? renderer_->getTarget() : nullptr;
  if (target == nullptr || format_ == nullptr || format_->getWidth() <= 0 || format_->getHeight() <= 0) return false;
  uint32_t width = 0;
  uint32_t height = 0;
  if (!target->chooseTextureSize(uint32_t(format_->getWidth()), uint32_t(format_->getHeight()), width, height) ||
      width == 0 || height == 0)
    return false;
  KelTexture* const texture = target->makeTexture();
  if (texture == nullptr) return false;
  image_.data = nullptr;
  image_.width = int(width);
  image_.height = int(height);
  image_.bytesPerRow = int(ZmVideoFormat::getBytesPerPixel(format_->getPixelFormat())) * int(width);
  if (!texture->createEmpty(image_)) {
    texture->release();
    return false;
  }
  resize_ = int(width) != format_->getWidth() || int(height) != format_->getHeight();
  if (resize_) {
    try {
      // One short per component of the texture: three components at 512x256 take 393216 entries.
      // They are allocated here so that commit need not allocate for each picture.
      scratch_.assign(size_t(components_) * width * height, 0);
    } catch (std::bad_alloc const&) {
      texture->release();
      return false;
    }
  }
  texture_ = texture;
  return true;
}

bool ZpMovieVideoFrame::beginWrite() {
  if (texture_ == nullptr) return false;
  // A frame whose lock was never committed is still locked, so a repeated call reuses that memory
  // instead of locking twice.
  if (!textureLocked_) {
    uint8_t* memory = nullptr;
    if (!texture_->lock(&memory) || memory == nullptr) return false;
    textureLocked_ = true;
    image_.data = memory;
  }
  // Set again on every call, since a new lock may give another address. When scaling, pixels_
  // keeps pointing at own_.
  if (!resize_) pixels_ = static_cast<unsigned char*>(const_cast<void*>(image_.data));
  return true;
}

bool ZpMovieVideoFrame::commit() {
  std::lock_guard<std::mutex> guard(mutex_);
  return commitLocked();
}

// Answers false when nothing is locked, so a second commit in a row changes nothing.
bool ZpMovieVideoFrame::commitLocked() {
  if (texture_ == nullptr || !textureLocked_) return false;
  if (resize_ && own_ != nullptr) {
    ZpSize from{format_->getWidth(), format_->getHeight(), 1, components_};
    ZpSize to{image_.width, image_.height, 1, components_};
    ZpImage::resizeImageWithBuf(own_.get(), static_cast<unsigned char*>(const_cast<void*>(image_.data)),
                                scratch_.data(), from, to);
  }
  textureLocked_ = false;
  return texture_->unlock();
}

bool ZpMovieVideoFrame::hasTexture() {
  std::lock_guard<std::mutex> guard(mutex_);
  return texture_ != nullptr;
}

KelTexture* ZpMovieVideoFrame::getTexture() {
  // mutex_ is taken afresh for each step because ensureTexture locks it too. ensureTexture checks
  // again, so a texture made in between is not replaced.
  if (!hasTexture()) ensureTexture();
  std::lock_guard<std::mutex> guard(mutex_);
  return texture_;
}

bool ZpMovieVideoFrame::ensureTexture() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (texture_ != nullptr) return true;
  if (!buildTexture()) return false;
  if (!beginWrite()) return false;
  // Only the same-size case copies here; a picture that needs scaling stays in own_ and is scaled
  // by commitLocked.
  if (!resize_ && own_ != nullptr) {
    // The picture kept while the texture was gone goes back into texture memory.
    std::memcpy(const_cast<void*>(image_.data), own_.get(), std::min(pictureBytes(), textureBytes()));
    own_.reset();
  }
  return commitLocked();
}

void ZpMovieVideoFrame::releaseTexture() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (texture_ == nullptr) return;
  if (!resize_ && own_ == nullptr) {
    // The picture lives only in texture memory: keep a copy of the frame's own.
    size_t const bytes = textureBytes();
    // If memory runs out, the texture is still released; the picture is lost and pixels_ ends up
    // null.
    std::unique_ptr<unsigned char[]> copy(new (std::nothrow) unsigned char[bytes]);
    // Memory already locked for the decoder is read as it is. Only a lock taken here is undone
    // just below; the decoder's is undone further down.
    uint8_t* memory = textureLocked_ ? static_cast<uint8_t*>(const_cast<void*>(image_.data)) : nullptr;
    bool const lockedHere = memory == nullptr && texture_->lock(&memory);
    if (copy != nullptr && memory != nullptr) std::memcpy(copy.get(), memory, bytes);
    if (lockedHere) texture_->unlock();
    own_ = std::move(copy);
  }
  if (textureLocked_) texture_->unlock();
  textureLocked_ = false;
  texture_->release();
  texture_ = nullptr;
  image_.data = nullptr;
  // Without this pixels_ could still point into the released texture.
  pixels_ = own_.get();
}
