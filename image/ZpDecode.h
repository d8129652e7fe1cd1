#pragma once

#include <functional>
#include <vector>

class pxlFile;

// Decodes a compressed byte stream (gzip) piece by piece through the stream
// plug-in that the format database gives for "_stream.gz". Output accumulates
// until freeData. The fields are public as in ZpImage.
class ZpDecode {
 public:
  // Decoded bytes held at once are limited to this; a stream that would hold more
  // fails the call.
  static constexpr long long kMaxBytes = 1LL << 30;

  ZpDecode();
  // Wraps data, which stays the caller's.
  ZpDecode(unsigned char* data, int length);
  ~ZpDecode();
  // Shares output and stream: only one of the two may keep ownership.
  ZpDecode& operator=(const ZpDecode& other);
  ZpDecode(const ZpDecode&) = delete;

  // The decoded bytes, now the caller's.
  unsigned char* getData();
  int getLength() const { return length; }
  const char* getFileName() const;
  // Frees the output, also when it was handed out.
  void freeData();
  static void freeData(unsigned char* bytes);

  // Decodes one more piece; a null input of length 0 ends the stream and delivers
  // what is left. 1 when all input was taken (everything decodable so far is then
  // in the output), else 0.
  long decodeData(unsigned char* input, long inputLength);
  // Takes one window of decoded bytes; false stops the decoding.
  using Sink = std::function<bool(const unsigned char* bytes, int length)>;
  // Decodes one more piece through a window of `window` bytes: each window goes to sink
  // before more is decoded, so memory stays bounded whatever the input inflates to. The
  // output is not used. A null input of length 0 ends the stream. 1 when all input was
  // taken and sink took every window, 0 when decoding failed, -1 when sink refused.
  long decodeThrough(unsigned char* input, long inputLength, int window, const Sink& sink);
  // Decodes a whole file into the output. 1 success, 0 the end of the stream was
  // missing, -5 decoding failed, -6 open failed, -8 no memory.
  long decodeFile(const char*& name);

  long encodeData(unsigned char*, long) { return 0; }
  long encodeFile(const char*&) { return 0; }

  unsigned char* output;
  int handedOut;
  int capacity;
  int length;
  pxlFile* stream;

 private:
  // Makes room for at least `room` more bytes; false (reported) when it cannot.
  bool reserve(long long room);
  // Makes the stream on first use; false when the format database has no gzip plug-in.
  bool openStream();
  void reset();

  std::vector<unsigned char> window_;
};
