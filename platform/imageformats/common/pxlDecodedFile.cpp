/*
 * Serves images from a file that is read into memory whole, leaving the format itself to
 * subclasses. Opening loads the bytes, lets the subclass describe the images and selects the first
 * one; pixels are decoded only when first asked for. Page reads keep the decoded image for later
 * calls, while row reads try to stream without storing it. Selecting another image or closing
 * drops the pixels, the colour map and, on selection, the remembered failure.
 */
#include "pxlDecodedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ZpImage.h"
#include "pxlColormap.h"
#include "pxlError.h"
#include "pxlFormat.h"

namespace {

// Pages are strips of rows of about this many bytes: small enough to stay in the
// cache while the library converts them, large enough to keep the walk short.
constexpr int64_t kPageBytes = 256 * 1024;

// Neither a file nor a decoded image may exceed what the player accepts.
constexpr int64_t kMaxBytes = ZpImage::kMaxBytes;

// Reads the whole of an open descriptor from its start. 0 or a status.
pxlStatus readAllOf(int fd, std::vector<unsigned char>& out) {
  struct stat st;
  // Only a regular file tells its size in advance, so an oversized one is refused before reading.
  // Other descriptors are held to the limit in the loop.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (st.st_size > kMaxBytes) return pxlNoMemory;
    out.reserve(size_t(st.st_size));
  }
  // Pipes cannot seek and report ESPIPE; they are read from where they stand.
  if (lseek(fd, 0, SEEK_SET) < 0 && errno != ESPIPE) return pxlSystemStatus(errno, pxlSeekFailed);
  unsigned char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) return pxlSuccess;
    if (n < 0) {
      if (errno == EINTR) continue;
      return pxlSystemStatus(errno, pxlReadFailed);
    }
    // Tested before the chunk is added, so out never grows beyond kMaxBytes.
    if (int64_t(out.size()) + n > kMaxBytes) return pxlNoMemory;
    out.insert(out.end(), chunk, chunk + n);
  }
}

// Turns a failed allocation into a status. An exception passing through openFile would skip the
// close of the descriptor it opened.
pxlStatus readAll(int fd, std::vector<unsigned char>& out) {
  try {
    return readAllOf(fd, out);
  } catch (const std::bad_alloc&) {
    return pxlNoMemory;
  }
}

// Colour index takes precedence over the channel count. openFile admits 1 to 4 channels, so the
// default case means 3.
pxlColorModel modelOf(const pxlDecodedFile::Image& image) {
  if (image.colorIndex) return pxlCMColorIndex;
  switch (image.channels) {
    case 1: return pxlCMLuminance;
    case 2: return pxlCMLuminanceAlpha;
    case 4: return pxlCMRGBA;
    default: return pxlCMRGB;
  }
}

// A size over the limit and a failed allocation share pxlNoMemory; only the logged message tells
// them apart.
pxlStatus statusOf(pxlDecodeOutcome outcome) {
  switch (outcome) {
    case pxlDecodeOk: return pxlSuccess;
    case pxlDecodeTruncated: return pxlPrematureEOF;
    case pxlDecodeTooLarge:
    case pxlDecodeNoMemory: return pxlNoMemory;
    case pxlDecodeUnsupported: return pxlFeatureUnsupported;
    case pxlDecodeCorrupt: break;
  }
  return pxlCorruptData;
}

}  // namespace

const pxlClassList pxlDecodedFile::classList = {"pxlDecodedFile", &pxlFile::classList};

// A quality_ of -1 means none was set, and getItem then answers with the image's own.
pxlDecodedFile::pxlDecodedFile()
    : current_(0), quality_(-1), pixels_(nullptr), failure_(pxlSuccess), colormap_(nullptr) {}

pxlDecodedFile::~pxlDecodedFile() {
  std::free(pixels_);
  delete colormap_;
}

const char* pxlDecodedFile::label() const { return fileName_ ? fileName_ : "(descriptor)"; }

// Logs the failure and returns the matching status, so callers can return it directly. The error
// must already be set: pxlDecodeOk would map to success.
pxlStatus pxlDecodedFile::report(const pxlDecodeError& error, const char* step) {
  const char* format = format_ && format_->getName() ? format_->getName() : "image";
  pxlError(pxlSevError, "%s %s: %s: %s", format, step, label(), error.message[0] ? error.message : "unreadable");
  return statusOf(error.outcome);
}

pxlStatus pxlDecodedFile::openFile() {
  pxlStatus status;
  // A descriptor supplied from outside stays open. One opened here is closed straight after
  // reading, as everything later works from bytes_.
  if (fd_ >= 0) {
    status = readAll(fd_, bytes_);
  } else {
    const int fd = ::open(fileName_, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return pxlSystemStatus(errno, pxlOpenFailed);
    status = readAll(fd, bytes_);
    ::close(fd);
  }
  if (status != pxlSuccess) {
    // This error only serves the log; the caller gets the status of the read itself.
    pxlDecodeError error;
    if (pxlStatusMain(status) == pxlNoMemory)
      error.set(pxlDecodeTooLarge, "the file is larger than %lld bytes", (long long)kMaxBytes);
    else
      error.set(pxlDecodeCorrupt, "the file cannot be read");
    report(error, "open");
    return status;
  }

  pxlDecodeError error;
  images_.clear();
  bool described = false;
  try {
    described = describe(bytes_.data(), bytes_.size(), kMaxBytes, images_, error);
  } catch (const std::bad_alloc&) {
    error.set(pxlDecodeNoMemory, "no memory to describe the file");
  }
  // A subclass that reports success but adds no image counts as failed too.
  if (!described || images_.empty()) {
    if (!error.failed()) error.set(pxlDecodeCorrupt, "the file holds no image");
    return report(error, "open");
  }
  // Must run before select, which divides by width * channels.
  for (const Image& image : images_)
    if (image.width < 1 || image.height < 1 || image.channels < 1 || image.channels > 4) {
      error.set(pxlDecodeCorrupt, "an image of %d x %d pixels and %d channels", image.width, image.height,
                image.channels);
      return report(error, "open");
    }
  dataType_ = pxlDataUChar;
  order_ = pxlOrderInterleaved;
  compression_ = pxlCompNone;
  select(0);
  // select raises this flag when the size differs from the previous one. Opening clears it, so
  // that it tells of later changes between images.
  attributesChanged_ = 0;
  return pxlSuccess;
}

// Emptying images_ makes later reads answer pxlNotReadable. The pointers are nulled because the
// destructor frees them again.
pxlStatus pxlDecodedFile::closeFile() {
  std::free(pixels_);
  pixels_ = nullptr;
  delete colormap_;
  colormap_ = nullptr;
  bytes_.clear();
  bytes_.shrink_to_fit();
  images_.clear();
  return pxlSuccess;
}

// Does not check index: openFile passes 0 once it knows there is an image, and setCurrentImg tests
// the range.
void pxlDecodedFile::select(int index) {
  current_ = index;
  std::free(pixels_);
  pixels_ = nullptr;
  failure_ = pxlSuccess;
  delete colormap_;
  colormap_ = nullptr;

  const Image& image = images_[size_t(index)];
  const pxlSize before = dimensions_;
  dimensions_ = pxlSize(image.width, image.height, 1, image.channels);
  const int64_t rowBytes = int64_t(image.width) * image.channels;
  // An RGB image 1000 pixels wide has 3000-byte rows, so a page holds 262144 / 3000 = 87 of them.
  // A row larger than a page gives 0, raised to 1, and a short image caps the count at its height.
  int64_t rows = kPageBytes / rowBytes;
  if (rows < 1) rows = 1;
  if (rows > image.height) rows = image.height;
  pageDimensions_ = pxlSize(image.width, int(rows), 1, image.channels);
  colorModel_ = modelOf(image);
  orientation_ = image.rows;
  if (before.x != dimensions_.x || before.y != dimensions_.y || before.c != dimensions_.c) attributesChanged_ = 1;

  const int entries = int(image.palette.size() / 3);
  if (image.colorIndex && entries > 0) {
    // If this allocation fails the image stays readable, and getColormap answers as if there were
    // no map.
    colormap_ = new (std::nothrow) pxlColormap(3, pxlDataUChar, 0, entries - 1);
    if (colormap_)
      for (int i = 0; i < entries; ++i)
        for (int ch = 0; ch < 3; ++ch) colormap_->setVal(image.palette[size_t(i) * 3 + size_t(ch)], i, ch);
  }
}

int pxlDecodedFile::getNumImgs() { return int(images_.size()); }

int pxlDecodedFile::getCurrentImg() { return current_; }

pxlStatus pxlDecodedFile::setCurrentImg(int index) {
  if (index < 0 || index >= int(images_.size())) return pxlImageIndexRange;
  // Choosing the current image again keeps its decoded pixels.
  if (index != current_) select(index);
  return pxlSuccess;
}

// The map still belongs to this object and is deleted when another image is selected or the file
// is closed.
pxlStatus pxlDecodedFile::getColormap(const pxlColormap*& map) {
  if (!colormap_) return pxlUnsupportedByFormat;
  map = colormap_;
  return pxlSuccess;
}

// Decodes the whole current image once and keeps it. A failure is kept as well, so reading page
// after page neither repeats the work nor logs it again.
pxlStatus pxlDecodedFile::decodeCurrent() {
  if (pixels_) return pxlSuccess;
  if (failure_ != pxlSuccess) return failure_;  // reported once already
  const Image& image = images_[size_t(current_)];
  const int64_t bytes = int64_t(image.width) * image.height * image.channels;
  pxlDecodeError error;
  if (bytes > kMaxBytes) {
    error.set(pxlDecodeTooLarge, "%d x %d pixels of %d channels exceed %lld bytes", image.width, image.height,
              image.channels, (long long)kMaxBytes);
    return failure_ = report(error, "read");
  }
  pixels_ = static_cast<unsigned char*>(std::malloc(size_t(bytes)));
  if (!pixels_) {
    error.set(pxlDecodeNoMemory, "no memory for %lld bytes of pixels", (long long)bytes);
    return failure_ = report(error, "read");
  }
  bool decoded = false;
  try {
    decoded = decode(current_, pixels_, size_t(bytes), error);
  } catch (const std::bad_alloc&) {
    error.set(pxlDecodeNoMemory, "no memory to decode the image");
  }
  // A partly filled buffer is thrown away, so a non-null pixels_ means a complete image.
  if (!decoded) {
    std::free(pixels_);
    pixels_ = nullptr;
    if (!error.failed()) error.set(pxlDecodeCorrupt, "the image cannot be decoded");
    return failure_ = report(error, "read");
  }
  return pxlSuccess;
}

// Copies a rectangle and a range of channels, tightly packed, into buffer. The sums in the range
// test use 64 bits, so a large x + nx cannot wrap around and pass.
pxlStatus pxlDecodedFile::getPage(void* buffer, int x, int y, int z, int c, int nx, int ny, int nz, int nc) {
  if (images_.empty()) return pxlNotReadable;
  const pxlSize& d = dimensions_;
  if (!buffer || x < 0 || y < 0 || z != 0 || c < 0 || nx < 1 || ny < 1 || nz != 1 || nc < 1 ||
      int64_t(x) + nx > d.x || int64_t(y) + ny > d.y || int64_t(c) + nc > d.c)
    return pxlBadParams;
  const pxlStatus status = decodeCurrent();
  if (status != pxlSuccess) return status;

  unsigned char* out = static_cast<unsigned char*>(buffer);
  const size_t rowBytes = size_t(d.x) * size_t(d.c);
  for (int j = 0; j < ny; ++j) {
    const unsigned char* row = pixels_ + size_t(y + j) * rowBytes + size_t(x) * size_t(d.c);
    // With all channels wanted, a row is one block. Otherwise they are picked pixel by pixel: c =
    // 3 and nc = 1 on RGBA yields just the alpha bytes.
    if (c == 0 && nc == d.c) {
      std::memcpy(out, row, size_t(nx) * size_t(nc));
      out += size_t(nx) * size_t(nc);
      continue;
    }
    for (int i = 0; i < nx; ++i)
      for (int ch = 0; ch < nc; ++ch) *out++ = row[size_t(i) * size_t(d.c) + size_t(c + ch)];
  }
  return pxlSuccess;
}

// The default for formats that cannot stream: -1 sends readRows to the full decode.
int pxlDecodedFile::decodeRows(int, RowSink, void*, pxlDecodeError&) { return -1; }

pxlStatus pxlDecodedFile::readRows(RowSink sink, void* context) {
  if (images_.empty()) return pxlNotReadable;
  if (!sink) return pxlBadParams;
  // Streams only when there are neither pixels to reuse nor an earlier failure, which
  // decodeCurrent would return below. A subclass must answer -1 before sending a row, or sink
  // would get it twice. After a failure, sink may already have received some rows.
  if (!pixels_ && failure_ == pxlSuccess) {
    pxlDecodeError error;
    int done = -1;
    try {
      done = decodeRows(current_, sink, context, error);
    } catch (const std::bad_alloc&) {
      error.set(pxlDecodeNoMemory, "no memory to decode the image");
      done = 0;
    }
    if (done == 1) return pxlSuccess;
    if (done == 0) {
      if (!error.failed()) error.set(pxlDecodeCorrupt, "the image cannot be decoded");
      return failure_ = report(error, "read");
    }
  }
  const pxlStatus status = decodeCurrent();
  if (status != pxlSuccess) return status;
  const size_t rowBytes = size_t(dimensions_.x) * size_t(dimensions_.c);
  for (int y = 0; y < dimensions_.y; ++y) sink(pixels_ + size_t(y) * rowBytes, y, context);
  return pxlSuccess;
}

pxlStatus pxlDecodedFile::getItem(int tag, pxlItemArgs& arguments) {
  if (images_.empty()) return pxlNotReadable;
  const Image& image = images_[size_t(current_)];
  switch (tag) {
    case 0: *va_arg(arguments.list, int*) = image.transparent; return pxlSuccess;
    // A quality set by the caller wins over the image's own and stays in force when another image
    // is selected.
    case 1: *va_arg(arguments.list, int*) = quality_ >= 0 ? quality_ : image.quality; return pxlSuccess;
    case 3:
      // A negative delay means the image has none.
      if (image.delay < 0) return pxlGetFieldFailed;
      *va_arg(arguments.list, int*) = image.delay;
      return pxlSuccess;
    case 6: *va_arg(arguments.list, int*) = image.x; return pxlSuccess;
    case 7: *va_arg(arguments.list, int*) = image.y; return pxlSuccess;
    case 12: {
      // The three pointers must be taken in this order. The table handed out is the image's own
      // storage, not a copy, and lasts only until images_ is cleared.
      int* present = va_arg(arguments.list, int*);
      int* count = va_arg(arguments.list, int*);
      unsigned char** table = va_arg(arguments.list, unsigned char**);
      const bool has = image.alphaTablePresent && !image.alphaTable.empty();
      *present = has ? 1 : 0;
      *count = has ? int(image.alphaTable.size()) : 0;
      *table = has ? const_cast<unsigned char*>(image.alphaTable.data()) : nullptr;
      return pxlSuccess;
    }
    default: return pxlUnsupportedByFormat;
  }
}

pxlStatus pxlDecodedFile::setItem(int tag, pxlItemArgs& arguments) {
  if (tag != 1) return pxlUnsupportedByFormat;
  const int quality = va_arg(arguments.list, int);
  // Refusing negative values keeps -1 free to mean unset.
  if (quality < 0 || quality > 100) return pxlBadParams;
  quality_ = quality;
  return pxlSuccess;
}
