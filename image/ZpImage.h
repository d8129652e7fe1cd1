#pragma once

#include <cstdint>
#include <functional>

#include "ZpSize.h"

class pxlFile;

// A decoded image for the player: 8-bit components, 1 luminance, 2 luminance-alpha,
// 3 RGB or 4 RGBA, interleaved. The fields are public: the renderer takes the pixels
// by reading data and setting handedOut itself, as getData does, and frees them
// later with freeData.
class ZpImage {
 public:
  enum ZpRenderFormat : int {
    kFileRows = 0,  // rows in the file's own order
    kBottomUp = 1,  // the first row in the buffer is the bottom row
  };
  enum ZpColorFormat : int {
    kLuminance = 1,
    kLuminanceAlpha = 2,
    kRGB = 3,
    kRGBA = 4,
  };
  enum ZpProperties : int {
    kBinaryAlpha = 1,  // every alpha value is 0 or 255
    kQuality = 2,
    kImageCount = 4,
    kFrameDuration = 8,  // hundredths of a second
    kXPosition = 16,
    kYPosition = 32,
  };

  // Images and buffers larger than this many bytes are refused: their sizes come
  // from file headers, and the int-sized interface cannot describe more safely.
  static constexpr long long kMaxBytes = 1LL << 30;

  explicit ZpImage(ZpRenderFormat renderFormat);
  // copy 0 wraps pixels (the caller keeps them alive and frees them); otherwise
  // they are copied. format values other than 1..4 count as 3.
  ZpImage(ZpRenderFormat renderFormat, unsigned char* pixels, int width, int height, ZpColorFormat format, int copy);
  ~ZpImage();
  // Shares the pixels and the file: only one of the two may keep ownership.
  ZpImage& operator=(const ZpImage& other);
  ZpImage(const ZpImage&) = delete;

  int getWidth() const { return width; }
  int getHeight() const { return height; }
  int getDepth() const { return depth; }
  int getComponents() const { return components; }
  // The pixels, now the caller's: free them with freeData.
  unsigned char* getData();
  const char* getFileName() const;

  // The name of the format whose match expression holds for the bytes (at least 12).
  static const char* knownFormat(void* bytes, long length);

  // Opens the file ("#format", ":index" and "%parameters" modifiers apply to names
  // that do not exist as files) and reads its current image. 1 success, -6 open
  // failed, otherwise as readImage(int).
  long readImage(const char*& name);
  // Reads image n (1 .. count; others keep the current one) of the open file.
  // 1 success, 0 no file, -5 read error (the file is closed), -8 no memory or an
  // image too large, -9 wider or higher than the side limit (see limitSide).
  long readImage(int n);
  // Reads refuse images wider or higher than pixels (0: no limit, the default) before
  // their pixels are allocated; width and height then give the stored size, and the
  // image holds no pixels.
  void limitSide(int pixels) { sideLimit = pixels; }
  // What size(width, height, sampledWidth, sampledHeight) makes of a stored size is the
  // size reads give: the image comes point-sampled to it exactly as resizeImage would
  // sample the whole image read (its format and binary alpha still those of the whole
  // image), without the whole image held at once where the format decodes row by row. The
  // sizes start as the stored ones; an empty rule (the default) keeps them.
  using SizeRule = std::function<void(int width, int height, int& sampledWidth, int& sampledHeight)>;
  void sampleTo(SizeRule rule) { sizeRule = std::move(rule); }

  int getProperty(ZpProperties property);
  void setProperty(ZpProperties property, int value);

  // Point-samples the pixels to the new size. 1 success, -1 without pixels or a
  // size below 1, 0 on failure (the pixels are then unchanged).
  long resizeImage(int newWidth, int newHeight);
  static long resizeImageWithBuf(unsigned char* source, unsigned char* destination, short* rowStore,
                                 ZpSize& sourceSize, ZpSize& destinationSize);
  // Row source of resizeImage: widens row `row` of the ZpImage at image.
  static int readRow(short* out, int row, void* image);

  // 2 -> 1, 3 -> 1, 4 -> 1, 4 -> 2 and 4 -> 3, keeping the components that stay.
  // 1 success, 0 otherwise (image unchanged).
  long convertImage(ZpColorFormat from, ZpColorFormat to);

  static void freeData(unsigned char* pixels);
  // Releases the format database and unloads the format plug-ins.
  static void shutdown();

  long writeImage(int) { return 0; }
  long writeImage(const char*&) { return 0; }
  long writeImageData(unsigned char*) { return 0; }
  long readImageData(unsigned char*) { return 0; }

  int width;
  int height;
  int depth;
  int components;
  unsigned char* data;
  ZpRenderFormat renderFormat;
  int properties;
  int handedOut;
  pxlFile* file;
  int sideLimit = 0;
  SizeRule sizeRule;

 protected:
  void verifyFormat();
  void fromCMtoRGBA();

 private:
  // Frees data when the image owns it; data is null afterwards.
  void releaseData();
  // Puts a new buffer of the image's own in place of data.
  void adoptData(unsigned char* pixels);
  // A new buffer of bytes for a read of the given sizes, the sizes set with it; false, with
  // no data and zero sizes, when there is no memory for it.
  bool allocatePixels(int64_t bytes, int w, int h, int d, int c);
  void closeFile(const char* failureText);
  // readImage(int) of a file with rows as stored (z size 1), to the given sampled size.
  // 1 success, -5 read error, -8 no memory; 0 when the file's orientation leaves it to the
  // whole read.
  long readSampled(int sampledWidth, int sampledHeight);
};
