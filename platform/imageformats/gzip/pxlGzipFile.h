#pragma once

#include <zlib.h>

#include "pxlFile.h"

// A gzip stream being decoded. Created (not opened) by the player's stream
// decoder; reading a .gz file as an image is not supported. Concatenated members
// decode one after the other, and bytes after the last member that do not start a
// new one are ignored, as gzip itself does.
class pxlGzipFile : public pxlFile {
 public:
  static const pxlClassList classList;  // {"pxlGzipFile", pxlFile}

  pxlGzipFile();

  const pxlClassList* getClassId() override { return &classList; }

  // Request 6: (const void* input, int inputLength, void* output, int outputRoom,
  // int* consumed, int* produced). A null input of length 0 ends the stream; it
  // fails when the stream stopped short of its end.
  pxlStatus decompressPage(int request, ...) override;

 protected:
  ~pxlGzipFile() override;
  const char* getDefaultDescription() override { return "gzip stream"; }
  pxlStatus openFile() override;
  pxlStatus createFile() override;
  pxlStatus closeFile() override;

 private:
  pxlStatus inflateStep(const unsigned char* input, int inputLength, unsigned char* output, int room,
                        int& consumed, int& produced);

  z_stream z_;
  bool active_;         // z_ is initialised
  bool memberEnded_;    // the last member reached its end
  int members_;         // members completed
  bool ignoringRest_;   // bytes after the last member are not gzip
};
