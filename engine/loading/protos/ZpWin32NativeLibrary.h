#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "VbName.h"
#include "ZpNativeLibrary.h"

class ZpNativeProcTable;

// A native library loaded by name from the player's library folders (HALVORN_LIBRARY_PATH,
// then beside the engine; never the system's search, since the name may
// come from a world). "__default__" is the engine itself. A library that could not be
// loaded keeps its object, so it is not tried again.
//
// Entries are resolved only through what the library registered (see
// ZpNativeLibraryRegistrar): node procs from its node factories, language procs from
// its language entries or, for a library that registers none, the export of that
// name, since language entries are named by the engine and never by a world.
class ZpWin32NativeLibrary : public ZpNativeLibrary {
public:
  static constexpr char const* defaultName = "__default__";

  // Loads the library; a failure is logged here, once.
  explicit ZpWin32NativeLibrary(VbName const& name);
  // Unloads the library (never the engine).
  ~ZpWin32NativeLibrary() override;

  using ZpNativeLibrary::loadProc;
  uint32_t loadProc(VbString const& procName, uint32_t kind, ZpExternProtoClient* client) override;

  VbName const& getName() const { return name_; }
  bool isLoaded() const { return loaded_; }
  bool isEngine() const { return engine_; }

private:
  void load();
  void registerProcs();
  ZpNativeProcTable const& procs() const;
  // An engine entry that a built-in prototype's URN names.
  static bool isBuiltinEntry(std::string_view procName);

  VbName name_;
  bool engine_ = false;
  bool loaded_ = false;
  void* module_ = nullptr;
  std::unique_ptr<ZpNativeProcTable> procs_;
};
