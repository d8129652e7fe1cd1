// pxlFile::open and pxlFile::create: choosing the format and making the plug-in's
// file object.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "pxlDatabase.h"
#include "pxlFile.h"
#include "pxlFileConfig.h"
#include "pxlFileDesc.h"
#include "pxlFormat.h"
#include "pxlOrientationMap.h"

namespace {

pxlFile* fail(pxlStatus* status, pxlStatus s) {
  if (status) *status = s;
  return nullptr;
}

char* copyText(const char* text) { return text ? strdup(text) : nullptr; }

int lastErrorOr(int fallback) { return errno ? errno : fallback; }

}  // namespace

// Passing -1 makes open read the header through a descriptor of its own.
pxlFile* pxlFile::open(const char* name, int mode, pxlStatus* status) { return open(-1, name, mode, nullptr, status); }

// Opening treats an existing file's whole name as literal, so a file called "a#b" opens as itself,
// whereas create applies the modifiers in every case. The status in desc is set by its constructor
// and by setDescriptor, and is first checked in the overload below.
pxlFile* pxlFile::open(int fd, const char* name, int mode, pxlFormat* format, pxlStatus* status) {
  pxlFileDesc desc(name, format, pxlFileDesc::kExistingFileIsLiteral);
  desc.setDescriptor(fd);
  return open(desc, mode, status);
}

pxlFile* pxlFile::open(pxlFileDesc& desc, int mode, pxlStatus* status) {
  if (desc.getStatus() != pxlSuccess) return fail(status, desc.getStatus());
  // 0 is read-only and 2 is read and write; other values, 1 included, are refused before the file
  // system is touched.
  if (mode != 0 && mode != 2) return fail(status, pxlBadParams);

  if (desc.getDescriptor() == -1) {
    // A short-lived descriptor of our own, for the header bytes only.
    const char* path = desc.getPath() ? desc.getPath() : "";
    struct stat st;
    if (::stat(path, &st) != 0) return fail(status, pxlSystemStatus(lastErrorOr(ENOENT), pxlOpenFailed));
    // Checked before the open because opening a FIFO can block until a writer appears, and a
    // directory has no header bytes to read.
    if (!S_ISREG(st.st_mode)) return fail(status, pxlOpenFailed);
    const int fd = ::open(path, (mode == 0 ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) return fail(status, pxlSystemStatus(lastErrorOr(EACCES), pxlOpenFailed));
    // With no format chosen yet, this call looks for one by the header bytes, so it has to happen
    // while fd is still open.
    desc.setDescriptor(fd);
    ::close(fd);
    // The number just closed may be reused by the next open in the process, so the file object
    // made in finishOpen must receive -1 instead of it.
    desc.setDescriptor(-1);
  }
  return finishOpen(desc, mode, status);
}

// Uses the format found so far, or else one found by file name, then builds the plug-in's object
// and hands it over only when openFile and the optional image selection have both succeeded. A
// stream without a path has no name to search by and ends as pxlBadMagic.
pxlFile* pxlFile::finishOpen(pxlFileDesc& desc, int mode, pxlStatus* status) {
  pxlFormat* format = desc.getFormat();
  if (!format) {
    if (!desc.getPath()) return fail(status, pxlBadMagic);
    format = pxlFormat::findByFileName(desc.getPath(), 0, 1);
    if (!format) return fail(status, pxlBadMagic);
  }
  pxlDatabase* entry = format->getDatabase();
  if (!entry || !entry->accessModeIsSupported(mode)) return fail(status, pxlUnsupportedByFormat);

  // Cleared so that a stale errno is not reported if newFileObj returns null without setting one;
  // lastErrorOr then falls back to ENOMEM.
  errno = 0;
  pxlFile* file = format->newFileObj();
  if (!file) return fail(status, pxlSystemStatus(lastErrorOr(ENOMEM), pxlNoMemory));
  // The fields are filled before openFile, because the plug-in's code finds its path, descriptor
  // and mode in them.
  file->fileName_ = copyText(desc.getPath());
  file->fd_ = desc.getDescriptor();
  file->accessMode_ = mode;
  file->format_ = format;
  file->formatParameters_ = copyText(desc.getFormatParameters());

  pxlStatus s;
  try {
    s = file->openFile();
    // A negative index means that no image was asked for, and the file stays on whichever one
    // openFile selected.
    if (s == pxlSuccess && desc.getImageIndex() >= 0) s = file->setCurrentImg(desc.getImageIndex());
  } catch (...) {
    delete file;  // nothing half-made is left behind, whatever the plug-in threw
    throw;
  }
  if (s != pxlSuccess) {
    delete file;
    return fail(status, s);
  }
  if (status) *status = pxlSuccess;
  return file;
}

pxlFile* pxlFile::create(const char* name, pxlFile* source, const pxlFileConfig* config, pxlFormat* format,
                         pxlStatus* status) {
  return create(-1, name, source, config, format, status);
}

pxlFile* pxlFile::create(int fd, const char* name, pxlFile* source, const pxlFileConfig* config, pxlFormat* format,
                         pxlStatus* status) {
  pxlFileDesc desc(name, format);
  desc.setDescriptor(fd);
  return create(desc, source, config, status);
}

pxlFile* pxlFile::create(pxlFileDesc& desc, pxlFile* source, const pxlFileConfig* config, pxlStatus* status) {
  if (desc.getStatus() != pxlSuccess) return fail(status, desc.getStatus());
  pxlFormat* format = desc.getFormat();
  if (!format && desc.getPath()) format = pxlFormat::findByFileName(desc.getPath(), 0, 1);
  if (!format) return fail(status, pxlSysConfigError);
  pxlDatabase* entry = format->getDatabase();
  if (!entry || entry->getAccess() != 2) return fail(status, pxlUnsupportedByFormat);

  // The defaults go into a local copy, so the caller's configuration is left as it was.
  pxlFileConfig work;
  if (config) work = *config;
  const pxlStatus defaults = format->applyDefaults(source, work);
  if (defaults != pxlSuccess) return fail(status, defaults);

  errno = 0;
  pxlFile* file = format->newFileObj();
  if (!file) return fail(status, pxlSystemStatus(lastErrorOr(ENOMEM), pxlNoMemory));
  file->fileName_ = copyText(desc.getPath());
  file->fd_ = desc.getDescriptor();
  file->accessMode_ = 2;
  file->format_ = format;
  file->formatParameters_ = copyText(desc.getFormatParameters());
  file->dataType_ = work.getDataType();
  file->order_ = work.getOrder();
  file->colorModel_ = work.getColorModel();
  file->compression_ = work.getCompression();
  work.getDimensions(file->dimensions_);
  work.getPageDimensions(file->pageDimensions_);
  // Swaps width and height for a transposing orientation: 640 x 480 in the configuration becomes
  // 480 x 640 in the file object, pages likewise. An orientation outside 1 .. 8 uses table entry
  // 0, which keeps the index in range.
  if (pxlOrientationIsTrans[work.getOrientation() >= 1 && work.getOrientation() <= 8 ? work.getOrientation() : 0]) {
    std::swap(file->dimensions_.x, file->dimensions_.y);
    std::swap(file->pageDimensions_.x, file->pageDimensions_.y);
  }
  pxlStatus s;
  try {
    // Asked inside the try because the object already exists: a throw from the plug-in here must
    // delete it too.
    file->orientation_ = format->getPreferredOrientation();
    s = file->createFile();
  } catch (...) {
    delete file;
    throw;
  }
  if (s != pxlSuccess) {
    delete file;
    return fail(status, s);
  }
  // Ranges are carried over only where the source reports them; a failure here does not fail the
  // create.
  if (source) {
    double lo, hi;
    if (source->getStatMinMax(lo, hi) == pxlSuccess) file->setStatMinMax(lo, hi);
    if (source->getScaleMinMax(lo, hi) == pxlSuccess) file->setScaleMinMax(lo, hi);
  }
  if (status) *status = pxlSuccess;
  return file;
}
