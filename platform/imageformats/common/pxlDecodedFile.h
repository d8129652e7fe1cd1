#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pxlDecodeError.h"
#include "pxlFile.h"

class pxlColormap;

// A read-only image file whose images a decoder produces whole from the file's
// bytes, held in memory. Plug-ins describe their images when the file opens and
// decode one when its first page is asked for; pages are strips of whole rows of
// the decoded image, 8-bit samples interleaved.
//
// Items answered (pxlFile::getItem): 0 transparent colour index (-1 when none),
// 1 quality (set too), 3 frame delay in hundredths of a second (fails when the
// image has none), 6 and 7 the image's x and y position, 12 the palette's alpha
// table (present, count, table).
class pxlDecodedFile : public pxlFile {
 public:
  using pxlFile::getItem;
  using pxlFile::setItem;

  static const pxlClassList classList;  // {"pxlDecodedFile", pxlFile}
  const pxlClassList* getClassId() override { return &classList; }

  pxlStatus getPage(void* buffer, int x, int y, int z, int c, int nx, int ny, int nz, int nc) override;
  // Row by row from the decoder where the plug-in can (decodeRows); otherwise from the
  // image decoded whole.
  pxlStatus readRows(RowSink sink, void* context) override;
  int getNumImgs() override;
  int getCurrentImg() override;
  pxlStatus setCurrentImg(int index) override;
  pxlStatus getColormap(const pxlColormap*& map) override;
  pxlStatus getItem(int tag, pxlItemArgs& arguments) override;
  pxlStatus setItem(int tag, pxlItemArgs& arguments) override;

  // One image of the file as its decoder describes it.
  struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;                      // 1 to 4; 1 for colour index
    bool colorIndex = false;               // samples are indices into palette
    pxlOrientation rows = pxlOrientUpperLeft;
    int x = 0, y = 0;                      // position within the animation's screen
    int delay = -1;                        // hundredths of a second; -1 when none
    int transparent = -1;                  // transparent colour index; -1 when none
    int quality = 100;
    std::vector<unsigned char> palette;    // RGB triples
    bool alphaTablePresent = false;
    std::vector<unsigned char> alphaTable; // alpha of the first palette entries
  };

 protected:
  pxlDecodedFile();
  ~pxlDecodedFile() override;

  pxlStatus openFile() override;
  pxlStatus closeFile() override;

  // The plug-in's part. describe fills one Image per image of the file (at least
  // one) from its bytes, which stay valid until the file closes; decode writes
  // image index as width * height * channels bytes, rows in the stored order.
  virtual bool describe(const unsigned char* bytes, size_t size, int64_t maxBytes, std::vector<Image>& images,
                        pxlDecodeError& error) = 0;
  virtual bool decode(int index, unsigned char* pixels, size_t size, pxlDecodeError& error) = 0;
  // Decodes image index row after row, in the stored order, handing each row (width *
  // channels bytes) to sink as it is done, without holding the image whole. 1 done, 0
  // failed (error set), -1 this image cannot be read so (the default): it is then decoded
  // whole.
  virtual int decodeRows(int index, RowSink sink, void* context, pxlDecodeError& error);

 private:
  pxlStatus decodeCurrent();
  pxlStatus report(const pxlDecodeError& error, const char* step);
  void select(int index);
  const char* label() const;

  std::vector<unsigned char> bytes_;
  std::vector<Image> images_;
  int current_;
  int quality_;               // set through item 1; -1: the image's own
  unsigned char* pixels_;     // the current image decoded (malloc), or null
  pxlStatus failure_;         // why the current image could not be decoded
  pxlColormap* colormap_;     // the current image's palette
};
