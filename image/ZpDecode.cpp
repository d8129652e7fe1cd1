/*
 * Decodes gzip data piece by piece, either into one growing malloc buffer or through a fixed
 * window handed to a sink. Both ways create the stream on first use in openStream and keep it
 * between calls, so the pieces must come in stream order. decodeFile starts the decoder over and
 * drives decodeData with one chunk of the file after another. handedOut says that the output
 * belongs to someone else: reset and reserve then leave that buffer alone.
 */
#include "ZpDecode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "detail/ZpBytes.h"
#include "detail/pxlDebugOutput.h"
#include "pxlError.h"
#include "pxlFile.h"

namespace {

constexpr long kReadChunk = 102400;
// Room given to a call that brings no input of its own: the plug-in may still
// hold decoded bytes back.
constexpr long long kMinRoom = 4096;

void toStandardOutput(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

}  // namespace

ZpDecode::ZpDecode() : output(nullptr), handedOut(0), capacity(0), length(0), stream(nullptr) {}

// With capacity equal to length there is no spare room, so the first decodeData that needs some
// makes reserve copy the wrapped bytes to a new buffer; data itself is not written to. A negative
// length counts as 0.
ZpDecode::ZpDecode(unsigned char* data, int dataLength)
    : output(data), handedOut(1), capacity(dataLength < 0 ? 0 : dataLength), length(capacity), stream(nullptr) {}

ZpDecode::~ZpDecode() { reset(); }

void ZpDecode::reset() {
  if (output && !handedOut) std::free(output);
  output = nullptr;
  handedOut = 0;
  capacity = length = 0;
  if (stream) {
    pxlFile* s = stream;
    // Cleared before the close, so that no path leaves the field pointing at a closed stream. The
    // destructor runs this code too, and an exception leaving it would end the program; hence the
    // catch.
    stream = nullptr;
    pxlStatus st;
    try {
      st = s->close(0);
    } catch (...) {
      st = pxlCloseFailed;
    }
    if (st != pxlSuccess) pxlDebugOutput("Error closing output file");
  }
}

ZpDecode& ZpDecode::operator=(const ZpDecode& other) {
  output = other.output;
  handedOut = other.handedOut;
  capacity = other.capacity;
  length = other.length;
  stream = other.stream;
  return *this;
}

unsigned char* ZpDecode::getData() {
  handedOut = 1;
  return output;
}

const char* ZpDecode::getFileName() const { return stream ? stream->getFileName() : nullptr; }

// The stream stays open: a later decodeData goes on from the same place in the input, into a new
// buffer.
void ZpDecode::freeData() {
  std::free(output);
  output = nullptr;
  handedOut = 0;
  capacity = length = 0;
}

void ZpDecode::freeData(unsigned char* bytes) { std::free(bytes); }

// With a full buffer of 1,000,000 bytes and room 4096, needed is 1,004,096 but 1,500,000 are
// allocated; with a full 4096 and room 4096, needed (8192) is more than half again (6144) and
// wins. On failure the old buffer and its length stay as they were.
bool ZpDecode::reserve(long long room) {
  if (capacity - length >= room) return true;
  const long long needed = length + room;
  if (needed > kMaxBytes) {
    pxlError(pxlSevError, "ZpDecode: decoded data would exceed %lld bytes", kMaxBytes);
    return false;
  }
  // Growing by half at least keeps a long stream (decodeFile) from copying its
  // output over and over.
  const long long wanted = std::min(kMaxBytes, std::max(needed, capacity + capacity / 2LL));
  unsigned char* grown = ZpBytes::allocate(wanted);
  if (!grown) {
    pxlError(pxlSevError, "ZpDecode: no memory for %lld decoded bytes", wanted);
    return false;
  }
  if (length > 0) std::memcpy(grown, output, size_t(length));
  // A handed-out buffer stays with its holder; the grown one is ours either way.
  if (output && !handedOut) std::free(output);
  output = grown;
  handedOut = 0;
  // The cast cannot overflow: wanted is at most kMaxBytes, 2^30.
  capacity = int(wanted);
  return true;
}

bool ZpDecode::openStream() {
  if (stream) return true;
  pxlStatus status = pxlSuccess;
  pxlFile* created = nullptr;
  try {
    created = pxlFile::create("_stream.gz", nullptr, nullptr, nullptr, &status);
  } catch (...) {
    created = nullptr;
  }
  if (!created || status != pxlSuccess) {
    if (created) created->close(1);
    return false;
  }
  stream = created;
  return true;
}

long ZpDecode::decodeThrough(unsigned char* input, long inputLength, int window, const Sink& sink) {
  if (inputLength < 0 || (inputLength > 0 && !input) || window <= 0 || !sink) return 0;
  if (!openStream()) return inputLength == 0 ? 1 : 0;
  const bool endOfStream = !input && inputLength == 0;
  // An empty piece with a non-null pointer is not the end of the stream; there is just nothing to
  // feed.
  if (!endOfStream && inputLength == 0) return 1;
  // The window is kept for calls of the same size. Its old contents do not matter, as the sink has
  // had each produced byte before the next pass overwrites it.
  if (window_.size() != size_t(window)) window_.assign(size_t(window), 0);

  long total = 0;
  for (;;) {
    const long remaining = inputLength - total;
    int consumed = 0, produced = 0;
    pxlStatus status;
    try {
      status = stream->decompressPage(6, endOfStream ? nullptr : input + total, int(std::min<long>(remaining, INT32_MAX)),
                                      window_.data(), window, &consumed, &produced);
    } catch (...) {
      status = pxlCorruptData;
    }
    // The counts are checked before they move anything: a consumed beyond remaining would put the
    // next read past the input, and a produced beyond window would let the sink read past the
    // buffer.
    if (status != pxlSuccess || produced < 0 || produced > window || consumed < 0 || consumed > remaining) return 0;
    total += consumed;
    if (produced > 0 && !sink(window_.data(), produced)) return -1;
    // A full window may leave more decoded bytes held back; input not yet taken is fed again.
    if (produced == window) continue;
    // Asking for consumed > 0 ends the loop when the plug-in takes nothing more; the leftover
    // input then makes the result 0.
    if (total < inputLength && consumed > 0) continue;
    break;
  }
  return total == inputLength ? 1 : 0;
}

// Runs the same loop as decodeThrough, but appends to output. A failure keeps the bytes of earlier
// passes, and length still counts them.
long ZpDecode::decodeData(unsigned char* input, long inputLength) {
  if (inputLength < 0 || (inputLength > 0 && !input)) return 0;
  if (!openStream()) return inputLength == 0 ? 1 : 0;
  const bool endOfStream = !input && inputLength == 0;
  if (!endOfStream && inputLength == 0) return 1;

  // The plug-in fills the room it is given and keeps the rest; while it fills it
  // completely, the output grows and the call is repeated, so that everything the
  // input decodes to is delivered now (1 MB of zeros comes from a few KB of input).
  const bool hadBuffer = output != nullptr;
  long total = 0;
  // A full chunk of 102400 bytes from decodeFile starts with room for 1,024,000 decoded bytes.
  long long nextRoom = std::max<long long>(10LL * inputLength, kMinRoom);
  for (;;) {
    if (!reserve(nextRoom)) return 0;
    const long remaining = inputLength - total;
    const int room = int(std::min<long long>(capacity - length, INT32_MAX));
    int consumed = 0, produced = 0;
    pxlStatus status;
    try {
      status = stream->decompressPage(6, endOfStream ? nullptr : input + total, int(std::min<long>(remaining, INT32_MAX)),
                                      output + length, room, &consumed, &produced);
    } catch (...) {
      status = pxlCorruptData;
    }
    if (status != pxlSuccess || produced < 0 || produced > room || consumed < 0 || consumed > remaining) return 0;
    total += consumed;
    length += produced;
    if (produced == room) {
      // Asking for at least length again doubles the output each time it fills up: 1,024,000 bytes
      // filled with no input left ask for 1,024,000 more, so highly compressed data needs few
      // passes and copies.
      nextRoom = std::max<long long>({10LL * (inputLength - total), (long long)length, kMinRoom});
      continue;
    }
    if (total < inputLength && consumed > 0) {
      nextRoom = std::max<long long>(10LL * (inputLength - total), kMinRoom);
      continue;
    }
    break;
  }
  if (!hadBuffer && length == 0) freeData();  // nothing came: no empty buffer to hand out
  return total == inputLength ? 1 : 0;
}

long ZpDecode::decodeFile(const char*& name) {
  // A decoder used before starts over: its output and its stream go.
  reset();
  const int fd = name ? ::open(name, O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) return -6;
  struct stat st;
  // Opening a directory for reading succeeds, so it has to be turned away here.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -6;
  }
  unsigned char* chunk = static_cast<unsigned char*>(std::malloc(size_t(kReadChunk)));
  if (!chunk) {
    ::close(fd);
    return -8;
  }
  // Each return after the chunk is allocated goes through here, so that chunk and descriptor are
  // both released.
  auto finish = [&](long result) {
    std::free(chunk);
    ::close(fd);
    return result;
  };
  auto readChunk = [&]() -> long {
    for (;;) {
      const ssize_t n = ::read(fd, chunk, size_t(kReadChunk));
      if (n < 0 && errno == EINTR) continue;
      return n < 0 ? 0 : long(n);
    }
  };

  // An empty file gives 0 here; decodeData accepts that as an empty piece, and the output check
  // below then returns -5.
  long n = readChunk();
  if (decodeData(chunk, n) != 1) {
    toStandardOutput("Error decoding stream\n");
    return finish(-5);
  }
  if (!output || length == 0) {
    toStandardOutput("No decoded data produced.\n");
    return finish(-5);
  }
  while ((n = readChunk()) > 0) {
    if (decodeData(chunk, n) != 1) {
      toStandardOutput("Error decoding stream\n");
      return finish(-5);
    }
    if (!output || length == 0) {
      toStandardOutput("Invalid decoded data.\n");
      return finish(-5);
    }
  }
  // Only this null piece tells the plug-in that the input is over. When it fails, the bytes
  // decoded so far stay in the output.
  if (decodeData(nullptr, 0) == 1) return finish(1);
  toStandardOutput("failed final decode\n");
  return finish(0);
}
