/*
 * Answers which image format a name, a suffix or a header belongs to, and loads the plug-in that
 * implements it on demand. The lookups take the process-wide lock, get the dictionary from
 * pxlDatabaseState and walk its slots in order or search it by name. getFormat() opens the entry's
 * library, whose static format sets format_ from within the load. pxlShutdown() undoes both: it
 * detaches the formats from the entries first, then deletes the entries and with them their
 * libraries.
 */
#include "pxlDatabase.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "ZptLibrary.h"
#include "detail/pxlDatabaseState.h"
#include "pxlDatabaseEntry.h"
#include "pxlError.h"
#include "pxlFormat.h"
#include "pxlMatchNode.h"
#include "pxlNameDict.h"
#include "pxlSuffixItem.h"

namespace {

// Shown where the messages about a missing plug-in name the version looked for.
constexpr const char* kPluginVersion = "1.1";

using Lock = std::lock_guard<std::recursive_mutex>;

pxlDatabaseEntry* entryAt(pxlNameDict* dict, int slot) { return pxlDatabaseEntry::fromKey(dict->getSlot(slot)); }

// The name must be longer than the suffix: "a.tif" ends with ".tif", but a file called just ".tif"
// does not count. Case matters.
bool endsWith(const char* name, const char* suffix) {
  const size_t n = std::strlen(name), m = std::strlen(suffix);
  return n > m && std::strcmp(name + n - m, suffix) == 0;
}

pxlDatabase* firstMatch(pxlNameDict* dict, const unsigned char* header, long length) {
  for (int i = 0; i < dict->getSlotCount(); ++i) {
    pxlDatabaseEntry* e = entryAt(dict, i);
    // Entries without a match expression, or needing more bytes than the header holds, are passed
    // over, so evaluate() runs only with enough data. Of several matching entries, the one in the
    // lowest slot wins.
    if (!e || !e->getMatch() || e->getMatch()->getNeeded() > length) continue;
    if (e->getMatch()->evaluate(header, length)) return e;
  }
  return nullptr;
}

}  // namespace

pxlDatabase::pxlDatabase(const char* name)
    : name_(strdup(name ? name : "")), description_(nullptr), dsoName_(nullptr), subsystem_(nullptr),
      suffixes_(nullptr), access_(2), library_(nullptr), format_(nullptr) {}

pxlDatabase::~pxlDatabase() {
  std::free(name_);
  std::free(description_);
  std::free(dsoName_);
  std::free(subsystem_);
  // The loop takes the first item until the head is empty, so it relies on a deleted item
  // unlinking itself.
  if (suffixes_) {
    while (!suffixes_->isEmptyHead()) delete static_cast<pxlSuffixItem*>(suffixes_->next);
    delete suffixes_;
  }
  // Must come before the library is deleted: the format is a static object of the plug-in, and its
  // memory goes with the unload.
  if (format_ && format_->entry_ == this) format_->entry_ = nullptr;
  delete library_;  // unloads the plug-in
}

const char* pxlDatabase::getDefaultSuffix() const {
  if (!suffixes_ || suffixes_->isEmptyHead()) return nullptr;
  return static_cast<pxlSuffixItem*>(suffixes_->next)->getSuffix();
}

pxlFormat* pxlDatabase::getFormat(int load) {
  // The lock stays held during the load; it is recursive, so code the plug-in runs while loading
  // can come back here on the same thread.
  Lock lock(pxlDatabaseState::mutex());
  if (format_ || !load) return format_;
  if (!dsoName_) {
    // Only after a parse error can an entry lack its plug-in's name.
    pxlError(pxlSevError, "Format %s names no dynamic shared object in the format database", name_);
    return nullptr;
  }
  // The plug-in's static format registers itself with this entry while it loads.
  ZptLibrary* library = ZptLibrary::open(dsoName_);
  if (!library) {
    if (subsystem_)
      pxlError(pxlSevError,
               "Dynamic shared object \"%s\" version %s not found\n\tfor run-time linking %s-format-specific "
               "code.\n\tThis file can be found in the appropriate\n\tversion of the product %s.",
               dsoName_, kPluginVersion, name_, subsystem_);
    else
      pxlError(pxlSevError,
               "Dynamic shared object \"%s\" version %s not found\n\tfor run-time linking %s-format-specific "
               "code.\n",
               dsoName_, kPluginVersion, name_);
    return nullptr;
  }
  delete library_;  // an earlier load that registered nothing; the new handle keeps it loaded
  // Stored before the check below, so a library that registered nothing is still released by the
  // next successful open or by the destructor.
  library_ = library;
  if (!format_) {
    pxlError(pxlSevError, "The dynamic shared object %s failed to register\n\ta file format called \"%s\"", dsoName_,
             name_);
    return nullptr;
  }
  return format_;
}

pxlDatabase* pxlDatabase::findNext(int& cursor) {
  Lock lock(pxlDatabaseState::mutex());
  pxlNameDict* dict = pxlDatabaseState::dictionary();
  if (cursor < 0) cursor = 0;
  for (; cursor < dict->getSlotCount(); ++cursor) {
    if (pxlDatabaseEntry* e = entryAt(dict, cursor)) {
      // The cursor moves past the returned slot: with entries in slots 0 and 3 alone, two calls
      // leave it at 1 and 4, and the third returns null.
      ++cursor;
      return e;
    }
  }
  return nullptr;
}

pxlDatabase* pxlDatabase::findByFormatName(const char* name) {
  Lock lock(pxlDatabaseState::mutex());
  pxlNameDict* dict = pxlDatabaseState::dictionary();
  return name ? pxlDatabaseEntry::fromKey(dict->find(name)) : nullptr;
}

pxlDatabase* pxlDatabase::findByFileName(const char* name, int skipMagic) {
  Lock lock(pxlDatabaseState::mutex());
  pxlNameDict* dict = pxlDatabaseState::dictionary();
  if (!name) return nullptr;
  for (int i = 0; i < dict->getSlotCount(); ++i) {
    pxlDatabaseEntry* e = entryAt(dict, i);
    // With skipMagic set, formats that have a match expression are left out.
    if (!e || !e->getSuffixes() || (skipMagic && e->getMatch())) continue;
    const pxlListItem* head = e->getSuffixes();
    for (const pxlListItem* it = head->next; it && it != head; it = it->next) {
      const char* suffix = static_cast<const pxlSuffixItem*>(it)->getSuffix();
      if (suffix && endsWith(name, suffix)) return e;
    }
  }
  return nullptr;
}

pxlDatabase* pxlDatabase::findByMagic(int fd) {
  Lock lock(pxlDatabaseState::mutex());
  pxlNameDict* dict = pxlDatabaseState::dictionary();
  const int wanted = pxlDatabaseState::headerLength();
  std::vector<unsigned char> header(size_t(wanted) + 1);
  ::lseek(fd, 0, SEEK_SET);  // a pipe cannot seek; its bytes are read from where they stand
  long got = 0;
  while (got < wanted) {
    const ssize_t n = ::read(fd, header.data() + got, size_t(wanted - got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return nullptr;
    }
    if (n == 0) break;
    got += n;
  }
  // A short file is reported but still tested: with 12 bytes wanted and 8 read, expressions
  // needing up to 8 are evaluated. The descriptor is left after the bytes read.
  if (got < wanted) pxlError(pxlSevError, "Read did not return enough characters");
  return firstMatch(dict, header.data(), got);
}

pxlDatabase* pxlDatabase::findByMagic(void* buffer, long length) {
  Lock lock(pxlDatabaseState::mutex());
  if (length < 12) {
    pxlError(pxlSevError, "ZpImage::knownFormat need more data to determine type");
    return nullptr;
  }
  pxlNameDict* dict = pxlDatabaseState::dictionary();
  if (!buffer) return nullptr;
  return firstMatch(dict, static_cast<const unsigned char*>(buffer), length);
}

void pxlShutdown() {
  Lock lock(pxlDatabaseState::mutex());
  // Unlike the lookups, this takes the dictionary only if it exists, so a shutdown does not read
  // the database file.
  pxlNameDict* dict = pxlDatabaseState::existing();
  if (!dict) return;
  std::vector<pxlDatabaseEntry*> entries;
  for (int i = 0; i < dict->getSlotCount(); ++i)
    if (pxlDatabaseEntry* e = entryAt(dict, i)) entries.push_back(e);
  // One plug-in can hold the formats of several entries; detach them all before
  // the first unload, so that no entry or format points into unloaded code.
  for (pxlDatabaseEntry* e : entries) {
    if (e->format_ && e->format_->entry_ == e) e->format_->entry_ = nullptr;
    e->format_ = nullptr;
  }
  for (pxlDatabaseEntry* e : entries) {
    // The entry owns its key, so the key leaves the dictionary before the entry is deleted.
    dict->remove(e->getKey());
    delete e;
  }
  pxlDatabaseState::forget();
}

bool pxlDatabaseIsLoaded() {
  Lock lock(pxlDatabaseState::mutex());
  return pxlDatabaseState::existing() != nullptr;
}
