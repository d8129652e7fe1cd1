/*
 * Supplies the base behaviour of an open image file: an empty starting state, closing, size
 * mapping, class identity, and default answers for operations a format does not offer. Derived
 * classes fill the protected fields and override the virtual operations, while close, getItem and
 * setItem are fixed front ends that call those overrides. An object ends its life in close, which
 * deletes it.
 */
#include "pxlFile.h"

#include <cstdlib>

#include "pxlOrientationMap.h"

const pxlClassList pxlFile::classList = {"pxlFile", nullptr};

pxlFile::pxlFile()
    : fileName_(nullptr), fd_(-1), accessMode_(0), format_(nullptr), formatParameters_(nullptr),
      dimensions_(0, 0, 0, 0), dataType_(pxlDataType(0)), order_(pxlOrder(0)), pageDimensions_(0, 0, 0, 0),
      colorModel_(pxlColorModel(0)), orientation_(pxlOrientation(0)), compression_(pxlCompression(0)),
      channelPermutation_(nullptr), attributesChanged_(0), reserved1_(0), reserved2_(0), reserved3_(0) {}

// These fields are released with free, so whoever fills them must use malloc or leave them null.
// The file itself must be closed earlier, in close, because a virtual call from here would no
// longer reach the derived class.
pxlFile::~pxlFile() {
  std::free(fileName_);
  std::free(formatParameters_);
  std::free(channelPermutation_);
}

// closeFile runs even if flush failed, and the object is deleted whatever the outcome, so the
// pointer is dead after any return. The flush failure takes precedence in the result because it
// came first.
pxlStatus pxlFile::close(int flags) {
  const pxlStatus flushed = (flags & 1) ? pxlStatus(pxlSuccess) : flush();
  const pxlStatus closed = closeFile();
  delete this;
  return flushed != pxlSuccess ? flushed : closed;
}

pxlStatus pxlFile::getItem(int tag, ...) {
  pxlItemArgs args;
  va_start(args.list, tag);
  // Picks the virtual overload, not this function again, because an exact match for pxlItemArgs&
  // ranks above the ellipsis.
  const pxlStatus s = getItem(tag, args);
  va_end(args.list);
  return s;
}

pxlStatus pxlFile::setItem(int tag, ...) {
  pxlItemArgs args;
  va_start(args.list, tag);
  const pxlStatus s = setItem(tag, args);
  va_end(args.list);
  return s;
}

// Reading clears the flag, so a second call returns 0 until the flag is set again; only one
// consumer can rely on it.
int pxlFile::haveAttributesChanged() {
  const int changed = attributesChanged_;
  attributesChanged_ = 0;
  return changed;
}

void pxlFile::getDimensions(pxlSize& size) const { getSize(size, pxlOrientLowerLeft); }
void pxlFile::getPageDimensions(pxlSize& size) const { getPageSize(size, pxlOrientLowerLeft); }

// Maps a copy in place, so dimensions_ keeps the stored layout.
void pxlFile::getSize(pxlSize& size, pxlOrientation o) const {
  size = dimensions_;
  pxlMapSize(orientation_, size, o);
}

void pxlFile::getPageSize(pxlSize& size, pxlOrientation o) const {
  size = pageDimensions_;
  pxlMapSize(orientation_, size, o);
}

// Depth 0 names the object's own class and each further step goes to the parent. For a plain
// pxlFile class list, 0 gives "pxlFile" and 1 gives null, as does a negative depth.
const char* pxlFile::getClassName(int depth) {
  const pxlClassList* c = getClassId();
  for (int i = 0; c && i < depth; ++i) c = c->parent;
  return depth >= 0 && c ? c->name : nullptr;
}

const pxlClassList* pxlFile::getClassId() { return &classList; }

// Gives 1 for the object's own class, 2 for its parent and so on, or 0 if c is not in the chain.
// Entries are compared by address, so an equal name in another list does not match.
int pxlFile::derivesFrom(const pxlClassList* c) {
  int level = 1;
  for (const pxlClassList* own = getClassId(); own; own = own->parent, ++level)
    if (own == c) return level;
  return 0;
}

const char* pxlFile::getDefaultDescription() { return "Base File"; }

// Must be success rather than unsupported: close reports a flush failure first, so every format
// without its own flush would otherwise fail to close.
pxlStatus pxlFile::flush() { return pxlSuccess; }
pxlStatus pxlFile::getPage(void*, int, int, int, int, int, int, int, int) { return pxlUnsupportedByFormat; }
pxlStatus pxlFile::setPage(const void*, int, int, int, int, int, int, int, int) { return pxlUnsupportedByFormat; }
pxlStatus pxlFile::compressPage(int, ...) { return pxlUnsupportedByFormat; }
pxlStatus pxlFile::decompressPage(int, ...) { return pxlUnsupportedByFormat; }
pxlStatus pxlFile::getCompressedPage(int, ...) { return pxlUnsupportedByFormat; }
pxlStatus pxlFile::setCompressedPage(int, ...) { return pxlUnsupportedByFormat; }
int pxlFile::getNumImgs() { return 1; }
int pxlFile::getCurrentImg() { return 0; }

// With the base's single image, index 0 succeeds and 1 is out of range. The last return is reached
// only when getNumImgs is overridden to report more images, so such a class should override this
// as well.
pxlStatus pxlFile::setCurrentImg(int index) {
  if (index == getCurrentImg()) return pxlSuccess;
  if (index < 0 || index >= getNumImgs()) return pxlImageIndexRange;
  return pxlUnsupportedByLibrary;
}

pxlStatus pxlFile::appendImg(pxlFile*, pxlFileConfig*) { return pxlUnsupportedByFormat; }
pxlStatus pxlFile::getColormap(const pxlColormap*&) { return pxlUnsupportedByFormat; }
pxlStatus pxlFile::getScaleMinMax(double&, double&) { return pxlUnsupportedByFormat; }
pxlStatus pxlFile::getStatMinMax(double&, double&) { return pxlUnsupportedByFormat; }
pxlStatus pxlFile::setColormap(const pxlColormap*) { return pxlUnsupportedByFormat; }
pxlStatus pxlFile::setScaleMinMax(double, double) { return pxlUnsupportedByFormat; }
pxlStatus pxlFile::setStatMinMax(double, double) { return pxlUnsupportedByFormat; }
pxlStatus pxlFile::getItem(int, pxlItemArgs&) { return pxlUnsupportedByFormat; }
pxlStatus pxlFile::setItem(int, pxlItemArgs&) { return pxlUnsupportedByFormat; }
pxlStatus pxlFile::createFile() { return pxlUnsupportedByFormat; }
pxlStatus pxlFile::getICCProfile(int&, void*&) { return pxlUnsupportedByFormat; }
pxlStatus pxlFile::freeICCProfile(void*) { return pxlUnsupportedByFormat; }
pxlStatus pxlFile::setICCProfile(int, const void*) { return pxlUnsupportedByFormat; }
int pxlFile::compressStream(void*, int, void*, int) { return 0; }
// Leaves produced unwritten, so a caller must not read it after this default.
int pxlFile::decompressStream(void*, int, void*, int, int*) { return 0; }
