/*
 * Finds the format database, parses it into the dictionary and checks the result. read() gets the
 * path from locate(), opens it and runs line source, scanner and parser over it. After a parse
 * without errors, checkEntries() fills in a missing description or subsystem, drops entries that
 * name no plug-in and works out how many header bytes to read for the match expressions. After a
 * parse error the entries stay as they are and headerLength remains 0.
 */
#include "detail/pxlDatabaseReader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "detail/pxlDatabaseLineSource.h"
#include "detail/pxlDatabaseParser.h"
#include "detail/pxlDatabaseScanner.h"
#include "pxlDatabaseEntry.h"
#include "pxlError.h"
#include "pxlMatchNode.h"
#include "pxlNameDict.h"
#include "pxlStatus.h"

namespace {

std::FILE* openDatabase(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  int why = 0;
  if (fstat(fd, &st) != 0)
    why = errno;
  else if (S_ISDIR(st.st_mode))
    why = EISDIR;  // a folder opens on this system but reads nothing
  if (why) {
    ::close(fd);
    // Restored because close() may change errno, which read() turns into the message.
    errno = why;
    return nullptr;
  }
  std::FILE* f = fdopen(fd, "rb");
  if (!f) ::close(fd);
  return f;
}

void checkEntries(pxlNameDict* dict, const std::string& path, int& headerLength) {
  // Removing an entry can move later ones to other slots; the snapshot visits
  // each entry once all the same.
  std::vector<pxlDatabaseEntry*> entries;
  for (int i = 0; i < dict->getSlotCount(); ++i)
    if (pxlNameKey* key = dict->getSlot(i)) entries.push_back(pxlDatabaseEntry::fromKey(key));

  for (pxlDatabaseEntry* e : entries) {
    bool remove = false;
    if (!e->getDescription()) {
      pxlError(pxlSevWarning, "%s missing description for %s", path.c_str(), e->getName());
      e->setDescription(e->getName());
    }
    if (!e->getDSOName()) {
      pxlError(pxlSevWarning, "%s missing required DSO name for %s", path.c_str(), e->getName());
      remove = true;
    }
    if (!e->getSubsystem()) {
      pxlError(pxlSevWarning, "%s missing inst sub-system name for %s", path.c_str(), e->getName());
      e->setSubsystem("unknown");
    }
    if (remove) {
      pxlError(pxlSevWarning, "%s format removed from format database", e->getName());
      dict->remove(e->getKey());
      delete e;
    } else if (const pxlMatchNode* m = e->getMatch()) {
      // The largest need within the limit wins: needs of 4 and 12 give 12. An entry above
      // kMaxHeaderRead stays in the dictionary but does not lengthen the read.
      if (m->getNeeded() <= pxlDatabaseReader::kMaxHeaderRead && m->getNeeded() > headerLength)
        headerLength = m->getNeeded();
    }
  }
}

}  // namespace

std::string pxlDatabaseReader::locate() {
  if (const char* named = std::getenv("HVPL_DATABASE")) return named;
  Dl_info info;
  // The function's own address leads to the module that contains it, and the database is expected
  // beside that module: /opt/x/lib.so gives /opt/x/hvpl_database.
  if (!dladdr(reinterpret_cast<void*>(&pxlDatabaseReader::locate), &info) || !info.dli_fname) {
    pxlError(pxlSevError, "Unable to find format database.");
    return "";
  }
  std::string module = info.dli_fname;
  const size_t slash = module.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : module.substr(0, slash + 1);
  return folder + "hvpl_database";
}

void pxlDatabaseReader::read(pxlNameDict* dict, int& headerLength) {
  headerLength = 0;
  const std::string path = locate();
  // Here locate() has already reported the failure; a variable that is set but empty goes on to
  // the open and its error.
  if (path.empty() && !std::getenv("HVPL_DATABASE")) return;
  std::FILE* f = openDatabase(path);
  if (!f) {
    char text[256];
    pxlStatusToString(pxlSystemStatus(errno, pxlDatabaseOpenFailed), text, sizeof text);
    pxlError(pxlSevError, "Couldn't open file format database %s:\n\t%s", path.c_str(), text);
    return;
  }
  bool parsed;
  {
    // The block ends the line source before the database file is closed; its destructor closes
    // includes still open after an error.
    pxlDatabaseLineSource lines(f);
    pxlDatabaseScanner scanner(lines);
    pxlDatabaseParser parser(scanner, dict);
    parsed = parser.parse();
  }
  std::fclose(f);
  if (parsed) checkEntries(dict, path, headerLength);
}
