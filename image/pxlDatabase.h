#pragma once

class pxlFormat;
class pxlListItem;
class ZptLibrary;

// One format of the format database: its names, suffixes, access and the plug-in
// library that implements it. Entries are made by the database file's parser
// (pxlDatabaseEntry); the static lookups read the file on first use.
//
// The database is process-wide. Lookups, plug-in loading and pxlShutdown are
// serialised by one lock, so two threads may make the first lookup at once; the
// entries and formats handed out stay valid until pxlShutdown.
class pxlDatabase {
 public:
  explicit pxlDatabase(const char* name);
  virtual ~pxlDatabase();
  pxlDatabase(const pxlDatabase&) = delete;
  pxlDatabase& operator=(const pxlDatabase&) = delete;

  const char* getName() const { return name_; }
  const char* getDescription() const { return description_; }
  const char* getDSOName() const { return dsoName_; }
  const char* getSubsystem() const { return subsystem_; }
  // 0 read only, 1 write only, 2 read and write.
  int getAccess() const { return access_; }
  // The first suffix, or null.
  const char* getDefaultSuffix() const;
  // The suffix list's head (null when the entry has none).
  const pxlListItem* getSuffixes() const { return suffixes_; }
  int accessModeIsSupported(int mode) const { return access_ == mode || access_ == 2 ? 1 : 0; }

  // The registered format; with load set and none registered yet, loads the
  // plug-in by its DSO name first. Null (with a reported error) when that fails.
  pxlFormat* getFormat(int load);

  // Lookups; null when nothing matches or the database cannot be read.
  static pxlDatabase* findNext(int& cursor);
  static pxlDatabase* findByFormatName(const char* name);
  static pxlDatabase* findByFileName(const char* name, int skipMagic);
  // Reads the header from offset 0 of the descriptor.
  static pxlDatabase* findByMagic(int fd);
  // Needs at least 12 bytes.
  static pxlDatabase* findByMagic(void* buffer, long length);

 protected:
  friend class pxlFormat;
  friend void pxlShutdown();

// Whether the database is loaded now (the first lookup loads it, pxlShutdown drops
// it). Reads nothing.
bool pxlDatabaseIsLoaded();

  char* name_;
  char* description_;
  char* dsoName_;
  char* subsystem_;
  pxlListItem* suffixes_;
  int access_;
  ZptLibrary* library_;
  pxlFormat* format_;
};

// Drops every entry, unloading the plug-ins, and forgets the database; the next
// lookup reads the file again.
void pxlShutdown();

// Whether the database is loaded now (the first lookup loads it, pxlShutdown drops
// it). Reads nothing.
bool pxlDatabaseIsLoaded();
