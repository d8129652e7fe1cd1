#pragma once

#include <cstdint>

class VbString;
class ZpExternProtoClient;
class ZpExternProtoStream;

// What an entry point is asked for: node types or script languages.
enum ZpNativeProcKind : uint32_t {
  ZpNodeProcKind = 0,
  ZpLanguageProcKind = 1,
};

// A library of native entry points, loaded by name once per process and kept by the
// native-library manager until the application ends.
class ZpNativeLibrary {
public:
  ZpNativeLibrary() = default;
  ZpNativeLibrary(ZpNativeLibrary const&) = delete;
  ZpNativeLibrary& operator=(ZpNativeLibrary const&) = delete;
  virtual ~ZpNativeLibrary();

  // Makes a proc of kind for the entry procName and hands it to client's
  // setNativeProc: 1; 0 (nothing handed over) when the library is not loaded or has
  // no such entry of that kind.
  virtual uint32_t loadProc(VbString const& procName, uint32_t kind, ZpExternProtoClient* client) = 0;
  // The same for the kind and client of requester.
  uint32_t loadProc(VbString const& procName, ZpExternProtoStream* requester);
};
