#pragma once

#include <cstdarg>

#include "pxlClassList.h"
#include "pxlConfig.h"
#include "pxlSize.h"
#include "pxlStatus.h"
#include "pxlTypes.h"

class pxlColormap;

// The arguments after an item tag, as the getItem/setItem front ends received them.
// Held by reference so that no plain value (a literal 0) can be taken for them.
struct pxlItemArgs {
  va_list list;
};

class pxlFileConfig;
class pxlFileDesc;
class pxlFormat;

// An open image file. Plug-ins derive their file class from this one and move
// whole pages in the file's own layout (getPage, setPage); callers move blocks in
// their own layout with getTile and setTile. Objects come from open or create and
// go with close.
class pxlFile {
 public:
  // The format comes from the explicit argument, a "#format" modifier of the name,
  // the header bytes, then the name's suffix. Modifiers: "#format", ":index" (digits
  // up to the next modifier or the end), "%parameters" (the rest); a doubled '#',
  // ':' or '%' stands for itself. A name that exists as a file is taken whole.
  // mode: 0 read, 2 read and write. The status (0 on success) goes to *status.
  static pxlFile* open(const char* name, int mode, pxlStatus* status);
  static pxlFile* open(int fd, const char* name, int mode, pxlFormat* format, pxlStatus* status);
  static pxlFile* open(pxlFileDesc& desc, int mode, pxlStatus* status);
  static pxlFile* create(const char* name, pxlFile* source, const pxlFileConfig* config, pxlFormat* format,
                         pxlStatus* status);
  static pxlFile* create(int fd, const char* name, pxlFile* source, const pxlFileConfig* config, pxlFormat* format,
                         pxlStatus* status);
  static pxlFile* create(pxlFileDesc& desc, pxlFile* source, const pxlFileConfig* config, pxlStatus* status);

  // flush (unless flags bit 0), closeFile, then deletes the object.
  pxlStatus close(int flags = 0);

  // Moves the block (given in config's orientation) between the file and buffer,
  // laid out as config says (null: the file's own layout).
  pxlStatus getTile(int x, int y, int z, int nx, int ny, int nz, void* buffer, const pxlConfig* config);
  pxlStatus setTile(int x, int y, int z, int nx, int ny, int nz, const void* buffer, const pxlConfig* config);

  // Receives the rows of readRows: row y of the image as stored, x size times c size bytes.
  using RowSink = void (*)(const unsigned char* row, int y, void* context);

  // Front ends of the virtual item operations; the tags are the plug-ins'.
  pxlStatus getItem(int tag, ...);
  pxlStatus setItem(int tag, ...);

  const char* getFileName() const { return fileName_; }
  int getFd() const { return fd_; }
  int getAccessMode() const { return accessMode_; }
  pxlFormat* getFormat() const { return format_; }
  const char* getFormatParameters() const { return formatParameters_; }
  int getCsize() const { return dimensions_.c; }
  int getZsize() const { return dimensions_.z; }
  pxlDataType getDataType() const { return dataType_; }
  pxlOrder getOrder() const { return order_; }
  pxlColorModel getColorModel() const { return colorModel_; }
  pxlOrientation getOrientation() const { return orientation_; }
  pxlCompression getCompression() const { return compression_; }
  const int* getChannelPermutation() const { return channelPermutation_; }
  // Returns the flag and clears it.
  int haveAttributesChanged();
  // Sizes as stored, mapped to the lower-left orientation, or to o.
  void getDimensions(pxlSize& size) const;
  void getPageDimensions(pxlSize& size) const;
  void getSize(pxlSize& size, pxlOrientation o) const;
  void getPageSize(pxlSize& size, pxlOrientation o) const;
  // Sizes exactly as stored.
  const pxlSize& getStoredDimensions() const { return dimensions_; }

  // Class identity.
  virtual const char* getClassName(int depth);
  virtual const pxlClassList* getClassId();
  virtual int derivesFrom(const pxlClassList* c);

  static const pxlClassList classList;  // {"pxlFile", none}

 protected:
  virtual const char* getDefaultDescription();

 public:
  // Plug-in operations; unless noted, the base answers pxlUnsupportedByFormat.
  virtual pxlStatus flush();  // 0
  virtual pxlStatus getPage(void* buffer, int x, int y, int z, int c, int nx, int ny, int nz, int nc);
  virtual pxlStatus setPage(const void* buffer, int x, int y, int z, int c, int nx, int ny, int nz, int nc);
  // The compressed-page operations take a request code chosen by the plug-in and
  // its arguments. Request 6 of decompressPage decodes a stream:
  // (const void* input, int inputLength, void* output, int outputRoom, int* consumed,
  // int* produced); a null input of length 0 ends the stream.
  virtual pxlStatus compressPage(int request, ...);
  virtual pxlStatus decompressPage(int request, ...);
  virtual pxlStatus getCompressedPage(int request, ...);
  virtual pxlStatus setCompressedPage(int request, ...);
  virtual int getNumImgs();     // 1
  virtual int getCurrentImg();  // 0
  // 0 for the current index, pxlImageIndexRange outside [0, getNumImgs()), else
  // pxlUnsupportedByLibrary.
  virtual pxlStatus setCurrentImg(int index);
  virtual pxlStatus appendImg(pxlFile* source, pxlFileConfig* config);
  virtual pxlStatus getColormap(const pxlColormap*& map);
  virtual pxlStatus getScaleMinMax(double& minimum, double& maximum);
  virtual pxlStatus getStatMinMax(double& minimum, double& maximum);
  virtual pxlStatus setColormap(const pxlColormap* map);
  virtual pxlStatus setScaleMinMax(double minimum, double maximum);
  virtual pxlStatus setStatMinMax(double minimum, double maximum);
  // Plug-ins that override these add "using pxlFile::getItem;" (and setItem) to
  // keep the front ends visible.
  virtual pxlStatus getItem(int tag, pxlItemArgs& arguments);
  virtual pxlStatus setItem(int tag, pxlItemArgs& arguments);
  // The current image (z size 1), row after row in the order stored, each once, as 8-bit
  // samples interleaved in the file's channel order: a reader that keeps a few rows of a
  // large image need not hold it whole. The base reads strips of a page's height with
  // getTile; a plug-in that decodes row by row hands each row on as it is decoded.
  virtual pxlStatus readRows(RowSink sink, void* context);

 protected:
  pxlFile();
  virtual ~pxlFile();

  // Every plug-in implements these.
  virtual pxlStatus openFile() = 0;
  virtual pxlStatus createFile();
  virtual pxlStatus closeFile() = 0;

 public:
  virtual pxlStatus getICCProfile(int& length, void*& profile);
  virtual pxlStatus freeICCProfile(void* profile);
  virtual pxlStatus setICCProfile(int length, const void* profile);
  virtual int compressStream(void* in, int inLength, void* out, int outRoom);                    // 0
  virtual int decompressStream(void* in, int inLength, void* out, int outRoom, int* produced);  // 0

  pxlFile(const pxlFile&) = delete;
  pxlFile& operator=(const pxlFile&) = delete;

 protected:
  char* fileName_;
  int fd_;          // the caller's descriptor, or -1: the plug-in opens the file by name
  int accessMode_;  // 0 read, 2 read and write
  pxlFormat* format_;
  char* formatParameters_;
  pxlSize dimensions_;
  pxlDataType dataType_;
  pxlOrder order_;
  pxlSize pageDimensions_;
  pxlColorModel colorModel_;
  pxlOrientation orientation_;
  pxlCompression compression_;
  int* channelPermutation_;  // owned (malloc), or null
  int attributesChanged_;
  int reserved1_, reserved2_, reserved3_;  // the plug-ins'

 private:
  static pxlFile* finishOpen(pxlFileDesc& desc, int mode, pxlStatus* status);
  pxlStatus transferTile(int x, int y, int z, int nx, int ny, int nz, void* buffer, const pxlConfig* config,
                         bool write);
};
