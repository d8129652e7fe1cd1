#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "ZpNativeLibraryRegistrar.h"

// The entry points one native library registered, by entry name: node factories and
// language entries in separate tables, so that a name found as the one can never be
// called as the other. The engine's own table (engineTable) is filled by its node
// classes as the engine library loads.
class ZpNativeProcTable final : public ZpNativeLibraryRegistrar {
public:
  // libraryName only labels log messages.
  explicit ZpNativeProcTable(std::string libraryName);
  ~ZpNativeProcTable() = default;
  ZpNativeProcTable(ZpNativeProcTable const&) = delete;
  ZpNativeProcTable& operator=(ZpNativeProcTable const&) = delete;

  // The engine library's table; lives as long as the process.
  static ZpNativeProcTable& engineTable();

  bool addNodeFactory(char const* entryName, ZpNodeFactory factory) override;
  bool addLanguageEntry(char const* entryName, ZpLanguageEntry entry) override;

  // Null when entryName is not registered as that kind.
  ZpNodeFactory findNodeFactory(std::string_view entryName) const;
  ZpLanguageEntry findLanguageEntry(std::string_view entryName) const;
  // Whether entryName is registered as either kind.
  bool contains(std::string_view entryName) const;

  // Refuses every later registration (a library may keep the registrar pointer).
  void close();
  // Forgets every entry (a library registered for another interface version).
  void clear();
  // Removes one entry of either kind; for tests that register temporary factories.
  void remove(std::string_view entryName);

  // "create" followed by at least one letter, digit or underscore.
  static bool isEntryName(std::string_view entryName);

private:
  bool admit(char const* entryName, bool hasFunction);

  std::string libraryName_;
  mutable std::mutex mutex_;
  bool closed_ = false;
  std::map<std::string, ZpNodeFactory, std::less<>> nodeFactories_;
  std::map<std::string, ZpLanguageEntry, std::less<>> languageEntries_;
};
