/*
 * Opens a native library by name, collects the entry points it registers, and turns entry names
 * into native procs for a client. The constructor does all the loading: it marks the object as the
 * engine, or runs load and then registerProcs, so loadProc later only looks names up. procs_
 * exists only for a loaded library other than the engine, which is why loadProc tests loaded_
 * before it uses the table.
 */
#include "ZpWin32NativeLibrary.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "MFString.h"
#include "VbDict.h"
#include "VbString.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpBuiltinUrn.h"
#include "ZpExternProtoClient.h"
#include "ZpLog.h"
#include "ZpNativeProcTable.h"
#include "ZpVProto.h"
#include "ZpWin32NativeProc.h"
#include "ZptLibraryResolver.h"

namespace {

constexpr uint32_t libraryNotLoadedWarning = 0x8000059bu;
constexpr uint32_t procNotLoadedWarning = 0x8000059cu;
constexpr uint32_t libraryNameRefusedError = 0xc000059du;
constexpr uint32_t notANodeFactoryError = 0xc000059eu;
constexpr uint32_t registrationRefusedError = 0xc000059fu;

// Carries the name in and the answer out through the walk's single data pointer. procName is a
// view, so the caller's string must outlive the walk.
struct BuiltinEntrySearch {
  std::string_view procName;
  bool found = false;
};

// Looks at a prototype's first URL only. A fragment "#ZpBox" without a library part splits into
// "__default__" and "ZpBox", which matches the search for "createZpBox".
void matchBuiltinEntry(uintptr_t, void* value, void* data) {
  auto* search = static_cast<BuiltinEntrySearch*>(data);
  auto const* proto = static_cast<ZpVProto const*>(value);
  MFString const* urls = proto ? proto->getURL() : nullptr;
  if (search->found || urls == nullptr || urls->getNum() < 1) return;
  ZpBuiltinUrn const urn = ZpBuiltinUrn::split(urls->get1LocalValue(0).str());
  if (urn.form == ZpBuiltinUrn::Form::Valid && urn.hasName && urn.library == ZpWin32NativeLibrary::defaultName &&
      ZpBuiltinUrn::entryName(urn.name) == search->procName)
    search->found = true;
}

// Whether symbol is defined by module itself and not by a library it depends on
// (dlsym on a handle also searches those, the engine among them).
bool definedBy(void* module, void* symbol) {
  struct link_map* map = nullptr;
  Dl_info info{};
  if (symbol == nullptr || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return false;
  if (dladdr(symbol, &info) == 0) return false;
  // dladdr gives the base of the object that holds the symbol; it equals l_addr for a shared
  // object linked at address zero.
  return reinterpret_cast<uintptr_t>(info.dli_fbase) == static_cast<uintptr_t>(map->l_addr);
}

}  // namespace

// For the engine's name nothing is opened: module_ and procs_ stay null although loaded_ is true.
ZpWin32NativeLibrary::ZpWin32NativeLibrary(VbName const& name) : name_(name) {
  if (name_ == defaultName) {
    engine_ = true;
    loaded_ = true;
    return;
  }
  load();
  if (loaded_) registerProcs();
}

// Procs made by loadProc hold plain pointers into the module, so the library must outlive their
// last call.
ZpWin32NativeLibrary::~ZpWin32NativeLibrary() {
  // The table goes first: its functions live in the module.
  procs_.reset();
  if (module_ != nullptr) dlclose(module_);
}

void ZpWin32NativeLibrary::load() {
  char const* const name = name_.getString();
  if (!ZpBuiltinUrn::isPlainLibraryName(name)) {
    ZpLog::postError(libraryNameRefusedError, "Library name '%s' refused: native libraries are named without a path.",
                     name);
    return;
  }
  // Tells "no such file" from "found but not loadable": if one candidate exists and fails to open,
  // the warning reports ENOEXEC instead of ENOENT.
  int error = ENOENT;
  for (std::string const& path : ZptLibraryResolver::candidatePaths(name)) {
    if (access(path.c_str(), F_OK) != 0) continue;
    // RTLD_LOCAL: one library's symbols never satisfy another's.
    dlerror();
    // RTLD_NOW makes an unresolved function fail here, where the next candidate can be tried, and
    // not at its first call.
    module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ != nullptr) break;
    char const* why = dlerror();
    ZpLog::postTrace("dlopen %s: %s\n", path.c_str(), why ? why : "failed");
    error = ENOEXEC;
  }
  if (module_ == nullptr) {
    ZpLog::postWarn(libraryNotLoadedWarning, "Library '%s' could not be loaded, error %d.", name, error);
    return;
  }
  loaded_ = true;
}

void ZpWin32NativeLibrary::registerProcs() {
  // Created before the early return below, since procs() dereferences it for every loaded library.
  procs_ = std::make_unique<ZpNativeProcTable>(name_.getString());
  void* const symbol = dlsym(module_, ZpNativeLibraryRegistrar::entryPointName);
  // A library without one of its own (a script language module) offers no node
  // factories; one found in a library it depends on is not its own.
  if (!definedBy(module_, symbol)) return;
  auto const registerFunction = reinterpret_cast<ZpNativeLibraryRegisterFunction>(symbol);
  uint32_t const version = registerFunction(procs_.get());
  // Closed before the version is judged, so that nothing can be added once the entries are
  // cleared. loaded_ stays true after a mismatch.
  procs_->close();
  if (version != ZpNativeLibraryRegistrar::interfaceVersion) {
    procs_->clear();
    ZpLog::postError(registrationRefusedError,
                     "Native library '%s' registered for interface %u, not %u: its entries are refused.",
                     name_.getString(), static_cast<unsigned>(version),
                     static_cast<unsigned>(ZpNativeLibraryRegistrar::interfaceVersion));
  }
}

ZpNativeProcTable const& ZpWin32NativeLibrary::procs() const {
  return engine_ ? ZpNativeProcTable::engineTable() : *procs_;
}

// Walks the whole prototype dictionary; loadProc asks only after the engine's table had no factory
// of that name.
bool ZpWin32NativeLibrary::isBuiltinEntry(std::string_view procName) {
  auto* globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
  VbDict* const protos = globals ? globals->getProtoDict() : nullptr;
  if (protos == nullptr) return false;
  BuiltinEntrySearch search{procName};
  protos->applyToAll(&matchBuiltinEntry, &search);
  return search.found;
}

// Returns 1 once the client has its proc; on 0 the client was not touched.
uint32_t ZpWin32NativeLibrary::loadProc(VbString const& procName, uint32_t kind, ZpExternProtoClient* client) {
  if (!loaded_) {
    ZpLog::postWarn(procNotLoadedWarning, "Native proc '%s' could not be loaded, instance not loaded.",
                    procName.getString());
    return 0;
  }
  if (client == nullptr) return 0;
  std::string_view const entry = procName.str();
  ZpNativeProc* proc = nullptr;
  if (kind == ZpNodeProcKind) {
    if (ZpNodeFactory factory = procs().findNodeFactory(entry)) {
      proc = new ZpWin32NativeProc(factory);
    } else if (engine_ && isBuiltinEntry(entry)) {
      // A built-in type whose node class is not in the engine: generic nodes.
      proc = new ZpWin32NativeProc(static_cast<ZpNodeFactory>(nullptr));
    } else {
      ZpLog::postError(notANodeFactoryError, "Native proc '%s' refused: library '%s' registers no node factory of that name.",
                       procName.getString(), name_.getString());
      return 0;
    }
  } else if (kind == ZpLanguageProcKind) {
    ZpLanguageEntry languageEntry = procs().findLanguageEntry(entry);
    // A language module that registers nothing offers its entry as an export; a name
    // the library registered as a node factory is never taken for a language entry.
    if (languageEntry == nullptr && module_ != nullptr && !procs().contains(entry)) {
      void* const symbol = dlsym(module_, procName.getString());
      if (definedBy(module_, symbol)) languageEntry = reinterpret_cast<ZpLanguageEntry>(symbol);
    }
    // Not logged, unlike a node factory that is not found.
    if (languageEntry == nullptr) return 0;
    proc = new ZpWin32NativeProc(languageEntry);
  } else {
    return 0;
  }
  client->setNativeProc(proc);
  return 1;
}
