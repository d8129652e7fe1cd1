#include "detail/pxlDatabaseState.h"

#include "detail/pxlDatabaseReader.h"
#include "pxlNameDict.h"

namespace {

pxlNameDict* gDictionary = nullptr;
int gHeaderLength = 0;

}  // namespace

std::recursive_mutex& pxlDatabaseState::mutex() {
  // Never destroyed: plug-ins' static formats may still lock it while the process
  // unloads them at exit.
  static auto* m = new std::recursive_mutex;
  return *m;
}

pxlNameDict* pxlDatabaseState::dictionary() {
  std::lock_guard<std::recursive_mutex> lock(mutex());
  if (!gDictionary) {
    // Set before reading, so that whatever runs during the read sees one database.
    gDictionary = new pxlNameDict(0, 131);
    pxlDatabaseReader::read(gDictionary, gHeaderLength);
  }
  return gDictionary;
}

pxlNameDict* pxlDatabaseState::existing() {
  std::lock_guard<std::recursive_mutex> lock(mutex());
  return gDictionary;
}

int pxlDatabaseState::headerLength() {
  std::lock_guard<std::recursive_mutex> lock(mutex());
  return gHeaderLength;
}

void pxlDatabaseState::forget() {
  std::lock_guard<std::recursive_mutex> lock(mutex());
  delete gDictionary;
  gDictionary = nullptr;
  gHeaderLength = 0;
}
