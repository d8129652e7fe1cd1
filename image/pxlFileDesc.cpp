/*
 * Splits a file name into path, format name, image index and format parameters, and resolves the
 * format. The constructor scans the name once and records problems in status_ instead of throwing;
 * setDescriptor may follow, to attach an open descriptor and look for a format by content if none
 * is known yet.
 */
#include "pxlFileDesc.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pxlFormat.h"

namespace {

bool isModifier(char c) { return c == '#' || c == ':' || c == '%'; }

}  // namespace

pxlFileDesc::pxlFileDesc(const char* name, pxlFormat* format, NameRule rule)
    : path_(nullptr), imageIndex_(-1), formatParameters_(nullptr), format_(format), descriptor_(-1),
      status_(pxlSuccess) {
  if (!name) {
    status_ = pxlBadParams;
    return;
  }
  std::string path, formatName, parameters;
  bool haveFormatName = false, haveParameters = false;
  struct stat st;
  // An existing file wins over the modifier syntax, so a file really named a#b.tif can be opened
  // under that name.
  if (rule == kExistingFileIsLiteral && ::stat(name, &st) == 0) {
    path = name;
  } else {
    // Ordinary characters go wherever this points: the path at first, the format name after a '#'.
    std::string* part = &path;
    for (size_t i = 0; name[i];) {
      const char c = name[i];
      if (isModifier(c) && name[i + 1] == c) {  // doubled: the character itself
        part->push_back(c);
        i += 2;
        continue;
      }
      if (c == '#') {
        formatName.clear();
        haveFormatName = true;
        part = &formatName;
        ++i;
        continue;
      }
      if (c == ':') {
        size_t j = i + 1;
        while (name[j] >= '0' && name[j] <= '9') ++j;
        // The digits must be followed by the end, '#' or '%'. So a.tif:12 selects image 12, while
        // the colon in C:/x or a:1b stays in the text.
        if (j > i + 1 && (name[j] == '\0' || name[j] == '#' || name[j] == '%')) {
          long long index = 0;
          // Stops growing at INT_MAX, so long digit runs cannot overflow: 9999999999 is clamped to
          // 2147483647 below.
          for (size_t k = i + 1; k < j; ++k) index = index < INT_MAX ? index * 10 + (name[k] - '0') : index;
          imageIndex_ = int(index > INT_MAX ? INT_MAX : index);
          i = j;
          continue;
        }
        part->push_back(c);  // a drive letter or any other colon
        ++i;
        continue;
      }
      if (c == '%') {
        // The rest is taken verbatim; doubled characters in it are not reduced.
        parameters = name + i + 1;
        haveParameters = true;
        break;
      }
      part->push_back(c);
      ++i;
    }
  }

  // One block holds both strings and their terminators, so the destructor frees only path_. For
  // a.tif%q=5 that is 5 + 3 + 2 = 10 bytes, with the parameters at offset 6.
  path_ = static_cast<char*>(std::malloc(path.size() + parameters.size() + 2));
  if (!path_) {
    status_ = pxlBadParams;
    return;
  }
  std::memcpy(path_, path.c_str(), path.size() + 1);
  if (haveParameters) {
    formatParameters_ = path_ + path.size() + 1;
    std::memcpy(formatParameters_, parameters.c_str(), parameters.size() + 1);
  }
  // A format passed by the caller takes precedence, and the name's format is then not even looked
  // up.
  if (haveFormatName && !format_) {
    format_ = pxlFormat::findByFormatName(formatName.c_str(), 1);
    if (!format_) status_ = pxlBadFileFormat;
  }
}

pxlFileDesc::~pxlFileDesc() { std::free(path_); }

void pxlFileDesc::setDescriptor(int fd) {
  descriptor_ = fd;
  if (fd == -1) return;
  // With a descriptor the name is not needed, so a missing one is forgiven; pxlBadFileFormat
  // stays.
  if (status_ == pxlBadParams) status_ = pxlSuccess;
  if (!format_) format_ = pxlFormat::findByMagic(fd, 1);
}
