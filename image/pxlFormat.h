#pragma once

#include "pxlStatus.h"
#include "pxlTypes.h"

class pxlDatabase;
class pxlFile;
class pxlFileConfig;

// An image format, as a plug-in implements it. Each plug-in defines one static
// object of a class derived from this one; its constructor finds the database entry
// of its name and registers itself there, which is how loading a plug-in by name
// yields its format.
class pxlFormat {
 public:
  const char* getName() const { return name_; }
  // The database entry's; null (0) without an entry.
  const char* getDefaultSuffix() const;
  const char* getDescription() const;
  int accessModeIsSupported(int mode) const;
  pxlDatabase* getDatabase() const { return entry_; }

  // What the format can store; plug-ins answer 1 or 0.
  virtual int typeIsSupported(pxlDataType type) = 0;
  virtual int orderIsSupported(pxlOrder order) = 0;
  virtual int orientationIsSupported(pxlOrientation orientation) = 0;
  virtual int colorModelIsSupported(pxlColorModel model) = 0;
  virtual int compressionIsSupported(pxlCompression compression) = 0;
  virtual int sizeIsSupported(int x, int y, int z, int c, pxlOrientation orientation) = 0;
  virtual int pagingIsSupported() = 0;
  virtual int pageSizeIsSupported(int x, int y, int z, int c, int px, int py, int pz, int pc,
                                  pxlOrientation orientation) = 0;
  virtual int randomAccessReadIsSupported() = 0;
  virtual int randomAccessWriteIsSupported() = 0;
  virtual pxlDataType getPreferredType() = 0;
  virtual pxlOrder getPreferredOrder() = 0;
  virtual pxlOrientation getPreferredOrientation() = 0;
  virtual pxlColorModel getPreferredColorModel(int channels) = 0;
  virtual pxlCompression getPreferredCompression() = 0;
  virtual void getPreferredPageSize(int x, int y, int z, int c, int& px, int& py, int& pz, int& pc,
                                    pxlOrientation orientation) = 0;
  virtual ~pxlFormat();
  // A fresh file object of the plug-in's file class; null here.
  virtual pxlFile* newFileObj();

  // Fills the defaulted fields of config from the source (a configuration, a file,
  // or null) and the format's preferences, then checks that the format accepts the
  // result: 0, or pxlUnsupportedByFormat. The filled values stay either way.
  pxlStatus applyDefaults(pxlFileConfig* source, pxlFileConfig& config);
  pxlStatus applyDefaults(pxlFile* source, pxlFileConfig& config);

  // The matching pxlDatabase lookup followed by getFormat(load) on its entry.
  static pxlFormat* findByFormatName(const char* name, int load);
  static pxlFormat* findByFileName(const char* name, int skipMagic, int load);
  static pxlFormat* findByMagic(int fd, int load);
  // The next entry, in table order from cursor, whose getFormat(load) is non-null.
  static pxlFormat* findNext(int& cursor, int load);

 protected:
  // Registers with the database entry of this name; reports an error and stays
  // unregistered (without a name) when the database has none.
  explicit pxlFormat(const char* name);
  pxlFormat(const pxlFormat&) = delete;
  pxlFormat& operator=(const pxlFormat&) = delete;

 private:
  friend class pxlDatabase;
  friend void pxlShutdown();

  int reserved1_;
  int reserved2_;
  char* name_;
  pxlDatabase* entry_;
};
