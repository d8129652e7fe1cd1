#pragma once

#include "pxlStatus.h"

class pxlFormat;

// A file name split into its parts for pxlFile::open and create: the path, the
// "#format", ":index" and "%parameters" modifiers, the descriptor and a status
// that makes the open or create fail at once.
class pxlFileDesc {
 public:
  enum NameRule : int {
    kModifiersAlways = 0,
    // A name that exists as a file is that file, '#', ':' and '%' included; the
    // modifiers apply only to names that do not exist.
    kExistingFileIsLiteral = 1,
  };

  pxlFileDesc(const char* name, pxlFormat* format, NameRule rule = kModifiersAlways);
  ~pxlFileDesc();
  pxlFileDesc(const pxlFileDesc&) = delete;
  pxlFileDesc& operator=(const pxlFileDesc&) = delete;

  // Stores fd; a real descriptor clears a bad-parameters status and, without a
  // format yet, finds one by the header bytes (loading its plug-in).
  void setDescriptor(int fd);

  const char* getPath() const { return path_; }
  int getImageIndex() const { return imageIndex_; }
  const char* getFormatParameters() const { return formatParameters_; }
  pxlFormat* getFormat() const { return format_; }
  void setFormat(pxlFormat* format) { format_ = format; }
  int getDescriptor() const { return descriptor_; }
  pxlStatus getStatus() const { return status_; }

 private:
  char* path_;  // owns the copy; the parameters follow the path's end in it
  int imageIndex_;
  char* formatParameters_;
  pxlFormat* format_;
  int descriptor_;
  pxlStatus status_;
};
