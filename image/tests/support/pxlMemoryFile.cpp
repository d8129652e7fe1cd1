/*
 * Carries out the pxlFile operations on MemoryImage records in a static map keyed by file name.
 * openFile copies a record's layout into the file object and createFile copies the object's layout
 * into the record, while getPage and setPage move bytes between the caller's buffer and the
 * record. Calls, flushes and closes are noted there for tests to check.
 */
#include "support/pxlMemoryFile.h"

int MemoryFile::live = 0;
const pxlClassList MemoryFile::classList = {"MemoryFile", &pxlFile::classList};

std::map<std::string, MemoryImage>& MemoryFile::store() {
  static std::map<std::string, MemoryImage> images;
  return images;
}

pxlStatus MemoryFile::openFile() {
  // Uses find because image() would add a record for an unknown name, and a missing file could
  // then be opened.
  auto it = store().find(fileName_ ? fileName_ : "");
  if (it == store().end()) return pxlOpenFailed;
  MemoryImage& m = it->second;
  if (m.openStatus != pxlSuccess) return m.openStatus;
  dimensions_ = m.dims;
  pageDimensions_ = m.page;
  dataType_ = pxlDataUChar;
  order_ = pxlOrderInterleaved;
  colorModel_ = m.model;
  orientation_ = m.orientation;
  compression_ = pxlCompNone;
  return pxlSuccess;
}

pxlStatus MemoryFile::createFile() {
  MemoryImage& m = image();
  if (m.createStatus != pxlSuccess) return m.createStatus;
  m.dims = dimensions_;
  m.page = pageDimensions_;
  m.orientation = orientation_;
  m.model = colorModel_;
  // The first factor is cast so that the product is computed in size_t and not in int. A new image
  // starts with all bytes zero.
  m.bytes.assign(size_t(dimensions_.x) * dimensions_.y * dimensions_.z * dimensions_.c, 0);
  return pxlSuccess;
}

pxlStatus MemoryFile::closeFile() {
  ++image().closes;
  return pxlSuccess;
}

pxlStatus MemoryFile::flush() {
  ++image().flushes;
  return pxlSuccess;
}

pxlStatus MemoryFile::getPage(void* buffer, int x, int y, int z, int c, int nx, int ny, int nz, int nc) {
  MemoryImage& m = image();
  // Recorded before the range check, so refused requests show up in calls too.
  m.calls.push_back({false, x, y, z, c, nx, ny, nz, nc});
  if (x < 0 || y < 0 || z < 0 || c < 0 || x + nx > m.dims.x || y + ny > m.dims.y || z + nz > m.dims.z ||
      c + nc > m.dims.c)
    return pxlBadParams;
  unsigned char* out = static_cast<unsigned char*>(buffer);
  // The buffer is packed with channels fastest, then x, y and z. With nx = 2 and nc = 3, the
  // second pixel starts at byte 3.
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        for (int ch = 0; ch < nc; ++ch) *out++ = m.at(x + i, y + j, z + k, c + ch);
  return pxlSuccess;
}

pxlStatus MemoryFile::setPage(const void* buffer, int x, int y, int z, int c, int nx, int ny, int nz, int nc) {
  MemoryImage& m = image();
  m.calls.push_back({true, x, y, z, c, nx, ny, nz, nc});
  // A page that reaches past the image is refused whole, before a byte changes; it is not clipped.
  if (x < 0 || y < 0 || z < 0 || c < 0 || x + nx > m.dims.x || y + ny > m.dims.y || z + nz > m.dims.z ||
      c + nc > m.dims.c)
    return pxlBadParams;
  const unsigned char* in = static_cast<const unsigned char*>(buffer);
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        for (int ch = 0; ch < nc; ++ch) m.at(x + i, y + j, z + k, c + ch) = *in++;
  return pxlSuccess;
}

pxlStatus MemoryFile::setCurrentImg(int index) {
  if (index < 0 || index >= image().images) return pxlImageIndexRange;
  current_ = index;
  return pxlSuccess;
}

pxlStatus MemoryFile::getStatMinMax(double& lo, double& hi) {
  MemoryImage& m = image();
  if (!m.hasStat) return pxlUnsupportedByFormat;
  lo = m.statMin;
  hi = m.statMax;
  return pxlSuccess;
}

pxlStatus MemoryFile::setStatMinMax(double lo, double hi) {
  MemoryImage& m = image();
  m.hasStat = true;
  m.statMin = lo;
  m.statMax = hi;
  return pxlSuccess;
}
