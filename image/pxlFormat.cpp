/*
 * Ties plug-in format objects to their database entries and completes the configuration of a new
 * file. A format's constructor stores its address in the entry of its name and the destructor
 * takes it out again, both under the database mutex. The static finders go the other way, from an
 * entry to its format. applyDefaults settles the data type, order, orientation, compression and
 * colour model before the dimensions and page size, since the later values are derived from the
 * earlier ones, and then asks the plug-in whether it accepts the whole.
 */
#include "pxlFormat.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "detail/pxlDatabaseState.h"
#include "pxlDataModel.h"
#include "pxlDatabase.h"
#include "pxlError.h"
#include "pxlFile.h"
#include "pxlFileConfig.h"

// The mutex is recursive, so a thread that already holds it can still construct a format. Without
// an entry, name_ and entry_ stay null, which the accessors below allow for.
pxlFormat::pxlFormat(const char* name) : reserved1_(0), reserved2_(0), name_(nullptr), entry_(nullptr) {
  std::lock_guard<std::recursive_mutex> lock(pxlDatabaseState::mutex());
  pxlDatabase* entry = pxlDatabase::findByFormatName(name);
  if (!entry) {
    pxlError(pxlSevError, "Format %s not in PXL database", name ? name : "(null)");
    return;
  }
  entry_ = entry;
  // A later format of the same name replaces an earlier one here, which is why the destructor
  // clears the pointer only if it is still its own.
  entry->format_ = this;
  name_ = strdup(name);
}

pxlFormat::~pxlFormat() {
  std::lock_guard<std::recursive_mutex> lock(pxlDatabaseState::mutex());
  // A format that goes before its entry (a plug-in unloaded by other means, a
  // format made by the host program) must not be handed out afterwards.
  if (entry_ && entry_->format_ == this) entry_->format_ = nullptr;
  std::free(name_);
}

const char* pxlFormat::getDefaultSuffix() const { return entry_ ? entry_->getDefaultSuffix() : nullptr; }
const char* pxlFormat::getDescription() const { return entry_ ? entry_->getDescription() : nullptr; }
int pxlFormat::accessModeIsSupported(int mode) const { return entry_ ? entry_->accessModeIsSupported(mode) : 0; }

// A format that does not override this makes pxlFile::open and create fail with the status for
// errno, or for ENOMEM if errno is not set.
pxlFile* pxlFormat::newFileObj() { return nullptr; }

pxlFormat* pxlFormat::findByFormatName(const char* name, int load) {
  pxlDatabase* e = pxlDatabase::findByFormatName(name);
  return e ? e->getFormat(load) : nullptr;
}

pxlFormat* pxlFormat::findByFileName(const char* name, int skipMagic, int load) {
  pxlDatabase* e = pxlDatabase::findByFileName(name, skipMagic);
  return e ? e->getFormat(load) : nullptr;
}

pxlFormat* pxlFormat::findByMagic(int fd, int load) {
  pxlDatabase* e = pxlDatabase::findByMagic(fd);
  return e ? e->getFormat(load) : nullptr;
}

// Entries whose format cannot be had are passed over; the loop relies on pxlDatabase::findNext to
// move cursor forward each time.
pxlFormat* pxlFormat::findNext(int& cursor, int load) {
  while (pxlDatabase* e = pxlDatabase::findNext(cursor))
    if (pxlFormat* f = e->getFormat(load)) return f;
  return nullptr;
}

pxlStatus pxlFormat::applyDefaults(pxlFile* source, pxlFileConfig& config) {
  // The cast picks the configuration overload; passing source itself would call this one again
  // without end.
  if (!source) return applyDefaults(static_cast<pxlFileConfig*>(nullptr), config);
  pxlFileConfig s(source);
  return applyDefaults(&s, config);
}

pxlStatus pxlFormat::applyDefaults(pxlFileConfig* source, pxlFileConfig& config) {
  // d and p are working copies; a 0 in them means not set, and they are written back once
  // complete.
  pxlSize d, p;
  config.getDimensions(d);
  config.getPageDimensions(p);

  if (source) {
    pxlSize sd, sp;
    source->getDimensions(sd);
    source->getPageDimensions(sp);
    if (config.isDataTypeDefaulted()) {
      // Halves the type value until the format supports it: from 8, a format that supports only 2
      // is asked about 8, 4 and 2. If nothing at or below the source's type fits, the search
      // restarts at 1 and doubles.
      int t = source->getDataType();
      while (t >= 1 && !typeIsSupported(pxlDataType(t))) t >>= 1;
      if (t < 1) {
        t = 1;
        while (t <= pxlDataDouble && !typeIsSupported(pxlDataType(t))) t <<= 1;
      }
      // When no type fits, the source's own is kept and the check at the end decides.
      config.setDataType(t <= pxlDataDouble ? pxlDataType(t) : source->getDataType());
    }
    if (config.isOrderDefaulted())
      config.setOrder(orderIsSupported(source->getOrder()) ? source->getOrder() : getPreferredOrder());
    if (config.isOrientationDefaulted())
      config.setOrientation(orientationIsSupported(source->getOrientation()) ? source->getOrientation()
                                                                               : getPreferredOrientation());
    if (config.isCompressionDefaulted())
      config.setCompression(compressionIsSupported(source->getCompression()) ? source->getCompression()
                                                                               : getPreferredCompression());
    if (config.isColorModelDefaulted()) {
      // Tries lower model values first, then climbs from 1. With source model 5 and a format that
      // takes only 7, it goes down to 1 and then up to 7. The second test is needed because the
      // downward loop stops at 1 without asking about it.
      int m = source->getColorModel();
      while (m > 1 && !colorModelIsSupported(pxlColorModel(m))) --m;
      if (!colorModelIsSupported(pxlColorModel(m))) {
        if (m < 1) m = 1;
        while (m < 10 && !colorModelIsSupported(pxlColorModel(m))) ++m;
      }
      // A channel count set by the caller outranks the source's colour model.
      if (d.c != 0 && d.c != pxlColorModelChans(pxlColorModel(m))) m = getPreferredColorModel(d.c);
      config.setColorModel(pxlColorModel(m));
    }
    if (config.areDimensionsDefaulted()) {
      if (d.x == 0) d.x = sd.x;
      if (d.y == 0) d.y = sd.y;
      if (d.z == 0) d.z = sd.z;
      // A multispectral model has no fixed number of channels, so the source's count is used.
      if (d.c == 0)
        d.c = config.getColorModel() == pxlCMMultiSpectral ? sd.c : pxlColorModelChans(config.getColorModel());
    }
    if (config.arePageDimensionsDefaulted()) {
      if (p.x == 0) p.x = sp.x;
      if (p.y == 0) p.y = sp.y;
      if (p.z == 0) p.z = sp.z;
      // Separate order keeps each channel in pages of its own, hence one channel per page.
      if (p.c == 0) {
        if (config.getOrder() == pxlOrderSeparate)
          p.c = 1;
        else
          p.c = config.getColorModel() == pxlCMMultiSpectral ? sd.c : pxlColorModelChans(config.getColorModel());
      }
      // The source's page size is only a proposal; if the format refuses it, the preferred size
      // replaces it.
      if (!pageSizeIsSupported(d.x, d.y, d.z, d.c, p.x, p.y, p.z, p.c, config.getOrientation()))
        getPreferredPageSize(d.x, d.y, d.z, d.c, p.x, p.y, p.z, p.c, config.getOrientation());
    }
  } else {
    if (config.isDataTypeDefaulted()) config.setDataType(getPreferredType());
    if (config.isOrderDefaulted()) config.setOrder(getPreferredOrder());
    if (config.isOrientationDefaulted()) config.setOrientation(getPreferredOrientation());
    if (config.isColorModelDefaulted()) config.setColorModel(getPreferredColorModel(d.c));
    if (config.isCompressionDefaulted()) config.setCompression(getPreferredCompression());
    // Width and height have no default without a source; if unset they stay 0 and sizeIsSupported
    // decides.
    if (config.areDimensionsDefaulted()) {
      if (d.z == 0) d.z = 1;
      if (d.c == 0) d.c = pxlColorModelChans(config.getColorModel());
    }
    if (config.arePageDimensionsDefaulted())
      getPreferredPageSize(d.x, d.y, d.z, d.c, p.x, p.y, p.z, p.c, config.getOrientation());
  }
  config.setDimensions(d);
  config.setPageDimensions(p);

  const pxlOrientation o = config.getOrientation();
  // Values the caller set explicitly are checked here too, not just the filled ones.
  const bool accepted = sizeIsSupported(d.x, d.y, d.z, d.c, o) && typeIsSupported(config.getDataType()) &&
                        orderIsSupported(config.getOrder()) &&
                        pageSizeIsSupported(d.x, d.y, d.z, d.c, p.x, p.y, p.z, p.c, o) &&
                        orientationIsSupported(o) && colorModelIsSupported(config.getColorModel()) &&
                        compressionIsSupported(config.getCompression());
  return accepted ? pxlSuccess : pxlUnsupportedByFormat;
}
