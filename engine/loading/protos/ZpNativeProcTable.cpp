/*
 * Holds the node factories and language entries registered for one library, in two maps guarded by
 * one mutex. Both add methods go through admit, which refuses a bad, duplicate or late entry and
 * logs why; the find methods answer null for an unknown name. After close nothing more is
 * admitted, while lookups, remove and clear still work.
 */
#include "ZpNativeProcTable.h"

#include <utility>

#include "ZpLog.h"

namespace {

constexpr uint32_t entryRefusedError = 0xc000059fu;
constexpr std::string_view entryPrefix = "create";

bool isNameCharacter(char c) {
  // Spelled-out ASCII ranges do not depend on the locale, as isalnum would, and a negative char is
  // simply refused.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

ZpNativeProcTable::ZpNativeProcTable(std::string libraryName) : libraryName_(std::move(libraryName)) {}

ZpNativeProcTable& ZpNativeProcTable::engineTable() {
  // Never destroyed: node classes register from static initialisers, and lookups may
  // come while other statics are being torn down.
  static ZpNativeProcTable* table = new ZpNativeProcTable("__default__");
  return *table;
}

bool ZpNativeProcTable::isEntryName(std::string_view entryName) {
  // The name must be longer than the prefix: "create" alone is refused, "createA" passes.
  if (entryName.size() <= entryPrefix.size() || entryName.substr(0, entryPrefix.size()) != entryPrefix) return false;
  for (char c : entryName)
    if (!isNameCharacter(c)) return false;
  return true;
}

// Both add methods call this with mutex_ held, so it must not lock: std::mutex is not recursive.
// The first check that fails gives the logged reason; a closed table reports that even for a bad
// name.
bool ZpNativeProcTable::admit(char const* entryName, bool hasFunction) {
  // A null name becomes "", which isEntryName refuses, so the add methods never store a null key.
  std::string_view const name = entryName ? entryName : "";
  char const* why = nullptr;
  if (closed_)
    why = "registration is over";
  else if (!isEntryName(name))
    why = "not a create... entry name";
  else if (!hasFunction)
    why = "no function";
  else if (nodeFactories_.count(name) != 0 || languageEntries_.count(name) != 0)
    why = "registered already";
  if (why == nullptr) return true;
  ZpLog::postError(entryRefusedError, "Native library '%s': entry '%s' refused (%s).", libraryName_.c_str(),
                   std::string(name).c_str(), why);
  return false;
}

bool ZpNativeProcTable::addNodeFactory(char const* entryName, ZpNodeFactory factory) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!admit(entryName, factory != nullptr)) return false;
  nodeFactories_.emplace(entryName, factory);
  return true;
}

bool ZpNativeProcTable::addLanguageEntry(char const* entryName, ZpLanguageEntry entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!admit(entryName, entry != nullptr)) return false;
  languageEntries_.emplace(entryName, entry);
  return true;
}

ZpNodeFactory ZpNativeProcTable::findNodeFactory(std::string_view entryName) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = nodeFactories_.find(entryName);
  // The function pointer is copied out, so the caller uses it after the lock is released.
  return found == nodeFactories_.end() ? nullptr : found->second;
}

ZpLanguageEntry ZpNativeProcTable::findLanguageEntry(std::string_view entryName) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = languageEntries_.find(entryName);
  return found == languageEntries_.end() ? nullptr : found->second;
}

bool ZpNativeProcTable::contains(std::string_view entryName) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return nodeFactories_.find(entryName) != nodeFactories_.end() ||
         languageEntries_.find(entryName) != languageEntries_.end();
}

void ZpNativeProcTable::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
}

// closed_ is left as it is: a closed table stays closed, now empty.
void ZpNativeProcTable::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  nodeFactories_.clear();
  languageEntries_.clear();
}

// An unknown name is ignored. While the table is open, a removed name can be registered again, as
// either kind.
void ZpNativeProcTable::remove(std::string_view entryName) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto found = nodeFactories_.find(entryName); found != nodeFactories_.end()) nodeFactories_.erase(found);
  if (auto found = languageEntries_.find(entryName); found != languageEntries_.end()) languageEntries_.erase(found);
}
