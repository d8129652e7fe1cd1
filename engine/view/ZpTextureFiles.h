#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

class KelTexture;
class ZpRenderer;

// The textures a renderer made of downloaded image files: one for each url and file while
// anything holds it, shared by every ImageTexture and Background face that names it, read
// once at the size the back-end keeps it (an image larger than that is sampled down as it
// is decoded, never held whole). A file that cannot be read is remembered too, so that it
// is not decoded again for each of its users. Transaction thread only, as the renderer.
class ZpTextureFiles {
public:
  struct Texture {
    KelTexture* object = nullptr;  // one reference for the caller; null when none was made
    int components = 0;            // of the image: 1 to 4
    int binaryAlpha = 0;           // non-zero when every alpha value is 0 or 255
    long read = 0;                 // the answer of reading the file (ZpTextureImage::read): 1 read
  };

  // What get's read answers for an image refused for a bound, told by what refused it:
  // too large a side (ZpTextureImage), no room in the world's textures (ZpDrawBudget).
  static constexpr long kRefused = -9;

  ZpTextureFiles() = default;
  ZpTextureFiles(ZpTextureFiles const&) = delete;
  ZpTextureFiles& operator=(ZpTextureFiles const&) = delete;
  ~ZpTextureFiles() { clear(); }

  // The texture of file, downloaded from url, made through renderer the first time.
  Texture get(ZpRenderer& renderer, char const* url, char const* file);
  // A user lets go of its reference to object (any texture): one of a file goes with its
  // last user.
  void release(KelTexture* object);
  // Lets go of every texture: the back-end they belong to goes.
  void clear();
  // Forgets the textures and failures no one else holds (a world was let go).
  void dropUnused();

private:

  void forget(std::unordered_map<std::string, Texture>::iterator entry);

  std::unordered_map<std::string, Texture> textures_;
  std::unordered_map<KelTexture const*, std::string> keys_;
  // dropUnused runs when the map has grown to twice what the last one left.
  size_t dropAt_ = 16;
};
