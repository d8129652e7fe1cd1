/*
 * Decodes a gzip byte stream piece by piece through zlib, with the caller supplying input and
 * output buffers of any size. Creating the file starts the zlib state, each request 6 advances it
 * and reports how much was consumed and produced, and closing or destroying the file releases it.
 * Between calls the object remembers whether a member has just ended, how many have, and whether
 * the rest of the input is being discarded.
 */
#include "pxlGzipFile.h"

#include <cstdarg>
#include <cstring>

#include "pxlError.h"

namespace {

constexpr int kDecodeStream = 6;
// Adding 16 to the window bits makes zlib expect a gzip header and trailer and reject zlib or raw
// deflate data.
constexpr int kGzipOnly = 16 + MAX_WBITS;

}  // namespace

const pxlClassList pxlGzipFile::classList = {"pxlGzipFile", &pxlFile::classList};

pxlGzipFile::pxlGzipFile() : active_(false), memberEnded_(false), members_(0), ignoringRest_(false) {
  std::memset(&z_, 0, sizeof z_);
}

pxlGzipFile::~pxlGzipFile() {
  if (active_) inflateEnd(&z_);
}

pxlStatus pxlGzipFile::openFile() { return pxlUnsupportedByFormat; }

pxlStatus pxlGzipFile::createFile() {
  std::memset(&z_, 0, sizeof z_);
  const int rc = inflateInit2(&z_, kGzipOnly);
  if (rc != Z_OK) {
    pxlError(pxlSevError, "gzip stream: cannot start decoding (%s)", z_.msg ? z_.msg : zError(rc));
    return rc == Z_MEM_ERROR ? pxlStatus(pxlNoMemory) : pxlStatus(pxlFeatureUnsupported);
  }
  active_ = true;
  return pxlSuccess;
}

pxlStatus pxlGzipFile::closeFile() {
  if (active_) inflateEnd(&z_);
  // Cleared so that the destructor does not end the same zlib state a second time.
  active_ = false;
  return pxlSuccess;
}

pxlStatus pxlGzipFile::decompressPage(int request, ...) {
  if (request != kDecodeStream) return pxlUnsupportedByFormat;
  va_list args;
  va_start(args, request);
  const unsigned char* input = static_cast<const unsigned char*>(va_arg(args, const void*));
  const int inputLength = va_arg(args, int);
  unsigned char* output = static_cast<unsigned char*>(va_arg(args, void*));
  const int room = va_arg(args, int);
  int* consumed = va_arg(args, int*);
  int* produced = va_arg(args, int*);
  va_end(args);
  if (!consumed || !produced || inputLength < 0 || room < 0 || (inputLength > 0 && !input) ||
      (room > 0 && !output))
    return pxlBadParams;
  *consumed = *produced = 0;
  // The counts are already zero at this point, so a caller that ignores the status does not act on
  // stale values.
  if (!active_) return pxlNotReadable;

  const pxlStatus s = inflateStep(input, inputLength, output, room, *consumed, *produced);
  if (s != pxlSuccess) return s;
  const bool endOfStream = !input && inputLength == 0;
  // A full output buffer proves nothing, as zlib may still hold data; the caller has to ask again
  // with more room. Only when room is left over is the stream known to have stopped short.
  if (endOfStream && !memberEnded_ && !ignoringRest_ && *produced < room) {
    // Nothing more is held back and the member never reached its end.
    pxlError(pxlSevError, "gzip stream: the data ends before the end of the compressed stream (truncated)");
    return pxlPrematureEOF;
  }
  return pxlSuccess;
}

pxlStatus pxlGzipFile::inflateStep(const unsigned char* input, int inputLength, unsigned char* output, int room,
                                   int& consumed, int& produced) {
  z_.next_in = const_cast<Bytef*>(input);
  z_.avail_in = uInt(inputLength);
  z_.next_out = output;
  z_.avail_out = uInt(room);
  for (;;) {
    if (ignoringRest_) {
      // Reports the input as consumed, so that a caller looping until its input is used up still
      // finishes.
      z_.next_in += z_.avail_in;
      z_.avail_in = 0;
      break;
    }
    if (memberEnded_) {
      // The reset waits for more input: resetting at once would make a stream that ends exactly
      // here look like an unfinished member.
      if (z_.avail_in == 0) break;
      // More bytes after a member: the next member, or something that is not gzip.
      inflateReset(&z_);
      memberEnded_ = false;
    }
    const int rc = inflate(&z_, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      memberEnded_ = true;
      ++members_;
      // Goes round again because the same input buffer may already hold the start of the next
      // member.
      continue;
    }
    if (rc == Z_OK) {
      if (z_.avail_in == 0 || z_.avail_out == 0) break;
      continue;  // progress was made; zlib answers Z_BUF_ERROR once none is possible
    }
    if (rc == Z_BUF_ERROR) break;  // needs more input or more room
    // inflateReset sets total_out to zero, so this means a later member failed before giving any
    // output. A data error in the first member, or after output, is reported as corruption
    // instead.
    if (rc == Z_DATA_ERROR && members_ > 0 && z_.total_out == 0) {
      pxlError(pxlSevWarning, "gzip stream: bytes after the last member are not gzip data; ignored");
      ignoringRest_ = true;
      continue;
    }
    pxlError(pxlSevError, "gzip stream: %s", z_.msg ? z_.msg : zError(rc));
    // The counts are filled in on failure too, so output decoded before the error is still
    // accounted for.
    consumed = inputLength - int(z_.avail_in);
    produced = room - int(z_.avail_out);
    return rc == Z_MEM_ERROR ? pxlStatus(pxlNoMemory) : pxlStatus(pxlCorruptData);
  }
  consumed = inputLength - int(z_.avail_in);
  produced = room - int(z_.avail_out);
  return pxlSuccess;
}
