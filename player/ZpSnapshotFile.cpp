/*
 * Turns a frame of packed pixels into a PNG and puts it in place in one step. write() checks the
 * frame's size, makes a temporary file beside the target, lets encode() fill it through libpng,
 * flushes it to disk and then renames it. The first failure sets the error text, and the temporary
 * file is removed.
 */
#include "ZpSnapshotFile.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// libpng reports errors by long jump; this keeps its message.
struct PngErrors {
  std::string message;
};

void onPngError(png_structp png, png_const_charp message) {
  static_cast<PngErrors*>(png_get_error_ptr(png))->message = message;
  // libpng requires that its error handler does not return; the jump lands at the setjmp in
  // encode().
  png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

bool encode(std::FILE* out, std::vector<uint32_t> const& pixels, int32_t width, int32_t height, std::string& error) {
  PngErrors errors;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, onPngError, onPngWarning);
  if (png == nullptr) {
    error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Built before setjmp, so that a jump back finds it whole and the return destroys it normally.
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    error = info == nullptr ? "out of memory" : errors.message;
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y) {
    uint32_t const* source = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
      // Each cast keeps the low eight bits: 0x00336699 gives the bytes 0x33, 0x66, 0x99.
      row[static_cast<size_t>(x) * 3] = static_cast<png_byte>(source[x] >> 16);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>(source[x] >> 8);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(source[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool ZpSnapshotFile::write(std::string const& path, std::vector<uint32_t> const& pixels, int32_t width,
                           int32_t height, std::string& error) {
  // encode() indexes the pixels unchecked and relies on this: a 4 by 3 frame must have exactly 12
  // words. The signs are tested first, since a negative size would turn huge as size_t.
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    error = "the frame has no pixels";
    return false;
  }
  std::filesystem::path const target(path);
  // A bare "shot.png" gives "./.shot.png.XXXXXX". Sharing the target's folder lets the rename
  // replace the target in one step.
  std::filesystem::path const folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  int const descriptor = ::mkstemp(temporary.data());
  if (descriptor < 0) {
    error = std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; a picture is readable by others, as usual.
  ::fchmod(descriptor, 0644);
  std::FILE* out = ::fdopen(descriptor, "wb");
  if (out == nullptr) {
    error = std::strerror(errno);
    ::close(descriptor);
    ::unlink(temporary.c_str());
    return false;
  }
  bool written = encode(out, pixels, width, height, error);
  // The buffered bytes go to the descriptor first, then to disk, both before the rename gives them
  // the target's name.
  if (written && (std::fflush(out) != 0 || ::fsync(descriptor) != 0)) {
    error = std::strerror(errno);
    written = false;
  }
  // Closed on failure too, as this also closes the descriptor; an earlier error text is kept.
  if (std::fclose(out) != 0 && written) {
    error = std::strerror(errno);
    written = false;
  }
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    written = false;
  }
  if (!written) ::unlink(temporary.c_str());
  return written;
}
