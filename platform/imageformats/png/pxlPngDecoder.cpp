/*
 * Turns PNG bytes in memory into 8-bit rows through libpng. readHeader checks the signature,
 * creates the libpng structures and requests the conversions that fix the output layout; decode or
 * decodeRows then reads the image, clearing ready_ so that neither can read it again. libpng pulls
 * its input through onRead and readBytes, which move at_ along the caller's bytes. An error inside
 * libpng reaches onError, which records it and jumps back to the setjmp of the guarded member then
 * running.
 */
#include "pxlPngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

pxlPngDecoder::pxlPngDecoder(int64_t maxBytes)
    : maxBytes_(maxBytes),
      png_(nullptr),
      info_(nullptr),
      data_(nullptr),
      size_(0),
      at_(0),
      rows_(nullptr),
      row_(nullptr),
      ready_(false),
      width_(0),
      height_(0),
      channels_(0),
      palette_(false),
      paletteEntries_(0),
      alphaEntries_(0),
      paletteRGB_(),
      alpha_() {}

pxlPngDecoder::~pxlPngDecoder() {
  // png_ exists without info_ when creating the info structure failed. The two buffers are freed
  // here because a longjmp out of a guarded member would skip a free placed there.
  if (png_) png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
  std::free(rows_);
  std::free(row_);
}

// libpng requires that an error handler never return, so this one ends in the jump.
void pxlPngDecoder::onError(png_struct_def* png, const char* message) {
  auto* self = static_cast<pxlPngDecoder*>(png_get_error_ptr(png));
  self->error_.set(pxlDecodeCorrupt, "%s", message ? message : "PNG error");
  png_longjmp(png, 1);
}

// Warnings concern ancillary data the player does not use (colour profiles, text).
void pxlPngDecoder::onWarning(png_struct_def*, const char*) {}

void pxlPngDecoder::onRead(png_struct_def* png, unsigned char* out, size_t n) {
  static_cast<pxlPngDecoder*>(png_get_io_ptr(png))->readBytes(out, n);
}

void pxlPngDecoder::readBytes(unsigned char* out, size_t n) {
  // at_ never exceeds size_, so the subtraction cannot wrap, while at_ + n could. With 100 bytes
  // and at_ at 96, a request for 8 fails because 4 are left; png_error does not return, so the
  // copy below is not reached.
  if (n > size_ - at_) {
    error_.set(pxlDecodeTruncated, "the data ends early (truncated)");
    png_error(png_, "truncated");
  }
  std::memcpy(out, data_ + at_, n);
  at_ += n;
}

bool pxlPngDecoder::readHeader(const unsigned char* data, size_t size) {
  // A decoder takes one header: a later call, or one after a failure, leaves the existing state
  // and error as they are.
  if (png_ || error_.failed()) return false;
  data_ = data;
  size_ = data ? size : 0;
  at_ = 0;
  if (size_ < 8 || png_sig_cmp(data_, 0, 8) != 0) {
    error_.set(size_ < 8 ? pxlDecodeTruncated : pxlDecodeCorrupt, "no PNG signature");
    return false;
  }
  png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
  if (!png_) {
    error_.set(pxlDecodeNoMemory, "cannot start libpng");
    return false;
  }
  info_ = png_create_info_struct(png_);
  if (!info_) {
    error_.set(pxlDecodeNoMemory, "cannot start libpng");
    return false;
  }
  png_set_read_fn(png_, this, onRead);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // Mutated data rarely keeps its checksums; without this, fuzzing stops at them.
  png_set_crc_action(png_, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  // The compressed stream carries its own Adler-32 checksum beside the chunk CRCs, so it needs a
  // separate switch.
  png_set_option(png_, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  ready_ = guardedReadHeader();
  return ready_;
}

bool pxlPngDecoder::guardedReadHeader() {
  // The frame that called setjmp must still be active when libpng jumps, so each guarded member
  // sets its own target.
  if (setjmp(png_jmpbuf(png_))) return false;
  png_read_info(png_, info_);
  png_uint_32 w = 0, h = 0;
  int depth = 0, type = 0;
  png_get_IHDR(png_, info_, &w, &h, &depth, &type, nullptr, nullptr, nullptr);
  // In grey and RGB images tRNS names one transparent colour and adds an alpha channel: grey goes
  // from 1 to 2, RGB from 3 to 4. A palette image stays at one index byte, and its tRNS is copied
  // as a table.
  const bool key = png_get_valid(png_, info_, PNG_INFO_tRNS) != 0;
  palette_ = type == PNG_COLOR_TYPE_PALETTE;
  int channels = 0;
  switch (type) {
    case PNG_COLOR_TYPE_GRAY: channels = key ? 2 : 1; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
    case PNG_COLOR_TYPE_RGB: channels = key ? 4 : 3; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
    case PNG_COLOR_TYPE_PALETTE: channels = 1; break;
    default: error_.set(pxlDecodeCorrupt, "colour type %d", type); return false;
  }
  // Checked before libpng or the caller allocate anything of the image's size.
  if (int64_t(w) * int64_t(h) * channels > maxBytes_) {
    error_.set(pxlDecodeTooLarge, "%u x %u pixels of %d channels exceed %lld bytes", unsigned(w), unsigned(h),
               channels, (long long)maxBytes_);
    return false;
  }

  if (palette_) {
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png_, info_, &entries, &count) == 0 || !entries || count < 1) {
      error_.set(pxlDecodeCorrupt, "a palette image without a palette");
      return false;
    }
    paletteEntries_ = count > 256 ? 256 : count;
    for (int i = 0; i < paletteEntries_; ++i) {
      paletteRGB_[3 * i] = entries[i].red;
      paletteRGB_[3 * i + 1] = entries[i].green;
      paletteRGB_[3 * i + 2] = entries[i].blue;
    }
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    if (key && png_get_tRNS(png_, info_, &alpha, &alphaCount, nullptr) != 0 && alpha && alphaCount > 0) {
      // The table may be shorter than the palette: 4 colours with 3 alphas give 3 entries here,
      // and the last colour is opaque.
      alphaEntries_ = alphaCount > paletteEntries_ ? paletteEntries_ : alphaCount;
      std::memcpy(alpha_, alpha, size_t(alphaEntries_));
    }
    // Indices are unpacked to a byte each but keep their values, since they are palette positions.
    // Grey is scaled instead, so a 4-bit 15 becomes 255.
    if (depth < 8) png_set_packing(png_);
  } else {
    if (depth == 16) png_set_strip_16(png_);
    if (depth < 8 && type == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png_);
    if (key) png_set_tRNS_to_alpha(png_);
  }
  png_set_interlace_handling(png_);
  // Applies the conversions requested above to info_, so they must all be set before it and the
  // layout check must follow it.
  png_read_update_info(png_, info_);

  // Buffers are sized as width times channels, so a longer row from libpng would be written past
  // their end.
  if (png_get_channels(png_, info_) != channels || png_get_bit_depth(png_, info_) != 8 ||
      png_get_rowbytes(png_, info_) != size_t(w) * size_t(channels)) {
    error_.set(pxlDecodeUnsupported, "unexpected layout after conversion");
    return false;
  }
  width_ = int(w);
  height_ = int(h);
  channels_ = channels;
  return true;
}

bool pxlPngDecoder::decode(unsigned char* pixels, size_t size) {
  if (!ready_) {
    if (!error_.failed()) error_.set(pxlDecodeCorrupt, "no header was read");
    return false;
  }
  ready_ = false;  // libpng reads the image once
  const size_t rowBytes = size_t(width_) * size_t(channels_);
  // The size must match exactly: 9 x 7 RGB takes 27 bytes a row and 189 in all.
  if (!pixels || size != rowBytes * size_t(height_)) {
    error_.set(pxlDecodeCorrupt, "the pixel buffer does not fit the image");
    return false;
  }
  rows_ = static_cast<unsigned char**>(std::malloc(sizeof(unsigned char*) * size_t(height_)));
  if (!rows_) {
    error_.set(pxlDecodeNoMemory, "no memory for %d row pointers", height_);
    return false;
  }
  for (int r = 0; r < height_; ++r) rows_[r] = pixels + size_t(r) * rowBytes;
  return guardedDecode();
}

bool pxlPngDecoder::guardedDecode() {
  if (setjmp(png_jmpbuf(png_))) return false;
  png_read_image(png_, rows_);
  return true;
}

int pxlPngDecoder::decodeRows(void (*sink)(const unsigned char* row, int y, void* context), void* context) {
  if (!ready_) {
    if (!error_.failed()) error_.set(pxlDecodeCorrupt, "no header was read");
    return 0;
  }
  // Tested before ready_ is cleared, so that after -1 the caller can still use decode.
  if (png_get_interlace_type(png_, info_) != PNG_INTERLACE_NONE) return -1;
  ready_ = false;  // libpng reads the image once
  row_ = static_cast<unsigned char*>(std::malloc(size_t(width_) * size_t(channels_)));
  if (!row_) {
    error_.set(pxlDecodeNoMemory, "no memory for a row of %d pixels", width_);
    return 0;
  }
  return guardedRows(sink, context) ? 1 : 0;
}

bool pxlPngDecoder::guardedRows(void (*sink)(const unsigned char* row, int y, void* context), void* context) {
  if (setjmp(png_jmpbuf(png_))) return false;
  for (int y = 0; y < height_; ++y) {
    png_read_row(png_, row_, nullptr);
    // The next read overwrites row_, so sink must use or copy the row before it returns. If a
    // later row fails, the earlier ones have already been handed over.
    sink(row_, y, context);
  }
  return true;
}
