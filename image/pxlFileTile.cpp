// pxlFile::getTile and pxlFile::setTile: blocks in the caller's layout over the
// plug-in's whole pages; pxlFile::readRows over them.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "pxlConverter.h"
#include "pxlDataModel.h"
#include "pxlError.h"
#include "pxlFile.h"
#include "pxlOrientationMap.h"
#include "pxlTileIter.h"

namespace {

// A page buffer larger than this is not attempted: page sizes come from file
// headers, and nothing the player reads needs one.
constexpr int64_t kMaxPageBytes = int64_t(1) << 30;

// Returns 64 bits so that the product of the four extents in transferTile is not computed in int.
int64_t clampedExtent(int page, int file) { return page < file ? page : file; }

// The part of one page that lies inside the file: first element and count on each axis.
struct PageCut {
  int x, y, z, c, nx, ny, nz, nc;
  bool empty() const { return nx < 1 || ny < 1 || nz < 1 || nc < 1; }
};

// The iterator's page cut to the file: plug-ins are never asked for elements
// outside it.
PageCut cutToFile(const pxlTileIter& it, const pxlSize& dims) {
  // Works in 64 bits because origin + size may exceed int. With a limit of 100, a page at 64 of
  // size 64 gives start 64 and count 36; a page at 128 ends before it starts and gives count 0.
  auto axis = [](int origin, int size, int limit, int& start, int& count) {
    const int64_t b = origin < 0 ? 0 : origin;
    int64_t e = int64_t(origin) + size;
    if (e > limit) e = limit;
    start = int(b);
    count = e > b ? int(e - b) : 0;
  };
  PageCut p;
  axis(it.x, it.pageNx, dims.x, p.x, p.nx);
  axis(it.y, it.pageNy, dims.y, p.y, p.ny);
  axis(it.z, it.pageNz, dims.z, p.z, p.nz);
  axis(it.c, it.pageNc, dims.c, p.c, p.nc);
  return p;
}

}  // namespace

pxlStatus pxlFile::getTile(int x, int y, int z, int nx, int ny, int nz, void* buffer, const pxlConfig* config) {
  return transferTile(x, y, z, nx, ny, nz, buffer, config, false);
}

// The const_cast only lets both directions share transferTile; when writing, the buffer is just
// the source of the copy into the page.
pxlStatus pxlFile::setTile(int x, int y, int z, int nx, int ny, int nz, const void* buffer, const pxlConfig* config) {
  return transferTile(x, y, z, nx, ny, nz, const_cast<void*>(buffer), config, true);
}

// Moves a block between the caller's buffer and the file one page at a time, through a single page
// buffer. Two converters describe the two sides, and assigning one to the other copies and
// converts the pixels. The first failing page ends the loop, so pages handled before it stay
// transferred.
pxlStatus pxlFile::transferTile(int x, int y, int z, int nx, int ny, int nz, void* buffer, const pxlConfig* config,
                                bool write) {
  // Without a config the caller's layout is the file's own; a channel count of 0 or less in it
  // means all channels of the file.
  const pxlDataType type = config ? config->dataType : dataType_;
  const pxlOrder order = config ? config->order : order_;
  const int nc = config && config->numChans > 0 ? config->numChans : dimensions_.c;
  const int* list = config ? config->chanList : nullptr;
  const int offset = config ? config->chanOffset : 0;
  const pxlOrientation orientation = config ? config->orientation : orientation_;
  if (!buffer) return pxlBadParams;

  pxlTile3D<int> block(x, y, z, nx, ny, nz);
  int flip = 0, transpose = 0;
  // From here on block is in the file's stored orientation, the one pages are addressed in; flip
  // and transpose tell the caller's converter how to get back to the caller's axes.
  pxlMapTile(orientation, block, flip, transpose, orientation_, dimensions_);
  if (block.isEmpty()) return pxlSuccess;

  // Page extents are limited to the file's because cutToFile never asks for more: a 256 x 256 page
  // in a 100 x 80 file needs room for 100 x 80 elements only.
  const int64_t pageElements = clampedExtent(pageDimensions_.x, dimensions_.x) *
                               clampedExtent(pageDimensions_.y, dimensions_.y) *
                               clampedExtent(pageDimensions_.z, dimensions_.z) *
                               clampedExtent(pageDimensions_.c, dimensions_.c);
  const int64_t pageBytes = pxlDataSize64(dataType_, pageElements);
  if (pageBytes <= 0) {
    pxlError(pxlSevError, "pxlFile::getTile(): %s has no pages to read (page %d x %d x %d x %d of type %d)",
             fileName_ ? fileName_ : "(stream)", pageDimensions_.x, pageDimensions_.y, pageDimensions_.z,
             pageDimensions_.c, int(dataType_));
    return pxlBadFileFormat;
  }
  // An oversized page skips the allocation and leaves through the same error path as a failed one.
  unsigned char* page = pageBytes <= kMaxPageBytes
                            ? new (std::nothrow) unsigned char[size_t(pageBytes)]
                            : nullptr;
  if (!page) {
    const int why = ENOMEM;
    pxlError(pxlSevError, "pxlFile::getTile(): couldn't allocate a page of %lld bytes: %s", (long long)pageBytes,
             std::strerror(why));
    return pxlSystemStatus(why, pxlNoMemory);
  }

  pxlConverter caller(buffer, type, order, nc, list, block.nx, block.ny, block.nz, block.x, block.y, block.z, offset);
  caller.setFlip(pxlFlip(flip));
  caller.setTransposeXY(transpose);

  pxlTileIter it(block, pageDimensions_, dimensions_.c, config, 0);
  pxlStatus status = pxlSuccess;
  while (status == pxlSuccess && it.more()) {
    const PageCut p = cutToFile(it, dimensions_);
    if (p.empty()) continue;
    // Built anew for each page since the cut changes at the file's edges; p.c tells which file
    // channel the page's first channel is.
    pxlConverter pageSide(page, dataType_, order_, p.nc, nullptr, p.nx, p.ny, p.nz, p.x, p.y, p.z, p.c);
    if (!write) {
      status = getPage(page, p.x, p.y, p.z, p.c, p.nx, p.ny, p.nz, p.nc);
      if (status == pxlSuccess) caller = pageSide;
      continue;
    }
    // A page that sticks out of the block in x, y or z is read first, so that pixels the caller
    // did not supply are written back unchanged. For a block covering x 0 .. 99 and 64-wide pages,
    // the page at 0 needs no read in x, the one at 64 does.
    const pxlTile3D<int> inside(p.x, p.y, p.z, p.nx, p.ny, p.nz);
    if (!(block.containsXY(inside) && block.containsZ(inside)))
      status = getPage(page, p.x, p.y, p.z, p.c, p.nx, p.ny, p.nz, p.nc);
    if (status != pxlSuccess) break;
    pageSide = caller;
    status = setPage(page, p.x, p.y, p.z, p.c, p.nx, p.ny, p.nz, p.nc);
  }
  delete[] page;
  return status;
}

// Hands the image to sink row by row as interleaved bytes, in stored order. The row pointer is
// good only during the call, because the strip is refilled and finally freed.
pxlStatus pxlFile::readRows(RowSink sink, void* context) {
  const pxlSize& d = dimensions_;
  if (!sink || d.z != 1 || d.x < 1 || d.y < 1 || d.c < 1) return pxlBadParams;
  const int64_t rowBytes = int64_t(d.x) * d.c;
  // Strips are one page high, so a row of pages is normally fetched by one getTile call. If such a
  // strip is over the limit, single rows are read instead; only a single row over the limit fails.
  int rows = pageDimensions_.y > 0 ? pageDimensions_.y : 1;
  if (rows > d.y) rows = d.y;
  if (rowBytes * rows > kMaxPageBytes) rows = 1;
  if (rowBytes > kMaxPageBytes) return pxlNoMemory;
  unsigned char* strip = new (std::nothrow) unsigned char[size_t(rowBytes * rows)];
  if (!strip) return pxlSystemStatus(ENOMEM, pxlNoMemory);
  // In the file's own orientation, stored row y is row y of the block.
  const pxlConfig layout(pxlDataUChar, pxlOrderInterleaved, d.c, nullptr, 0, orientation_);
  pxlStatus status = pxlSuccess;
  for (int y = 0; y < d.y && status == pxlSuccess; y += rows) {
    // The last strip may be shorter: 100 rows in strips of 64 give 64 and then 36.
    const int n = d.y - y < rows ? d.y - y : rows;
    status = getTile(0, y, 0, d.x, n, 1, strip, &layout);
    for (int j = 0; j < n && status == pxlSuccess; ++j) sink(strip + rowBytes * j, y + j, context);
  }
  delete[] strip;
  return status;
}
