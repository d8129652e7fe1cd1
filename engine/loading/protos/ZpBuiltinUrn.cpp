/*
 * Takes built-in URNs apart, puts them together, and turns one into a native proc for an
 * EXTERNPROTO client. resolve runs split first and goes to the library manager only for the Valid
 * form; the manager finds or loads the library, and its loadProc serves the client. The parsing
 * helpers keep no state of their own.
 */
#include "ZpBuiltinUrn.h"

#include "BuiltinUrn.h"
#include "VbName.h"
#include "VbString.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpExternProtoClient.h"
#include "ZpLog.h"
#include "ZpNativeLibrary.h"
#include "ZpNativeLibraryManager.h"
#include "ZpWin32NativeLibrary.h"

namespace {

constexpr uint32_t unrecognizedUrnWarning = 0x80000689u;
constexpr uint32_t libraryNameRefusedError = 0xc000059du;
constexpr std::string_view defaultLibrary = ZpWin32NativeLibrary::defaultName;

}  // namespace

bool ZpBuiltinUrn::hasPrefix(std::string_view url) {
  // substr clamps its length, so a url shorter than the prefix compares unequal instead of
  // throwing.
  return url.substr(0, std::string_view(kBuiltinUrnPrefix).size()) == kBuiltinUrnPrefix;
}

bool ZpBuiltinUrn::isPlainLibraryName(std::string_view library) {
  // An embedded NUL is refused because resolve passes the name on as a C string, which would end
  // there and name another library.
  return !library.empty() && library.find_first_of("/\\") == std::string_view::npos &&
         library.find("..") == std::string_view::npos && library.find('\0') == std::string_view::npos;
}

std::string ZpBuiltinUrn::entryName(std::string_view name) { return "create" + std::string(name); }

std::string ZpBuiltinUrn::make(std::string_view library, std::string_view name) {
  std::string urn = kBuiltinUrnPrefix;
  if (!library.empty() && library != defaultLibrary) urn.append("/").append(library);
  return urn.append("#").append(name);
}

ZpBuiltinUrn ZpBuiltinUrn::split(std::string_view url) {
  ZpBuiltinUrn urn;
  if (!hasPrefix(url)) return urn;
  std::string_view rest = url.substr(std::string_view(kBuiltinUrnPrefix).size());
  // The name is cut off before the library part is checked, so a slash after the '#' belongs to
  // the name: prefix + "/foo#a/b" gives library "foo" and name "a/b".
  if (size_t const hash = rest.find('#'); hash != std::string_view::npos) {
    urn.name = rest.substr(hash + 1);
    urn.hasName = true;
    rest = rest.substr(0, hash);
  }
  if (rest.empty()) {
    urn.library = defaultLibrary;
  } else if (rest.front() != '/') {
    urn.form = Form::Malformed;
    return urn;
  } else {
    urn.library = rest.substr(1);
    if (!isPlainLibraryName(urn.library)) {
      urn.form = Form::BadLibrary;
      return urn;
    }
  }
  urn.form = Form::Valid;
  return urn;
}

uint32_t ZpBuiltinUrn::resolve(VbString const& url, uint32_t kind, ZpExternProtoClient* client) {
  ZpBuiltinUrn const urn = split(url.str());
  switch (urn.form) {
    case Form::NotBuiltin:
      return 0;
    case Form::Malformed:
      ZpLog::postWarn(unrecognizedUrnWarning, "unrecognized urn format '%s'", url.getString());
      return 0;
    case Form::BadLibrary:
      // The library would be looked up by path: nothing is loaded or called.
      ZpLog::postError(libraryNameRefusedError, "Library name '%s' refused: native libraries are named without a path.",
                       urn.library.c_str());
      return 0;
    case Form::Valid:
      break;
  }
  if (client == nullptr) return 0;
  auto* globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
  ZpNativeLibraryManager* const manager = globals ? globals->getNativeLibraryManager() : nullptr;
  if (manager == nullptr) return 0;
  // hasName, not an empty name, decides the fallback: "#Foo" asks for "createFoo", a bare "#" asks
  // for "create", and only a URN without '#' uses the client's name.
  VbString const procName(entryName(urn.hasName ? std::string_view(urn.name) : client->getName().getString()));
  return manager->findOrCreate(VbName(urn.library.c_str()))->loadProc(procName, kind, client);
}
