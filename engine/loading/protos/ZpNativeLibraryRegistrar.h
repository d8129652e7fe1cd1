#pragma once

#include <cstdint>

class ZpNode;
class ZpNodeData;
class ZpSceneManager;
class ZpVProto;

// A node factory: makes a node of proto's type on data (the createZp<Name> form).
using ZpNodeFactory = ZpNode* (*)(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager);
// A script language entry: (argument, 1) makes a language instance, (instance, 0)
// releases one.
using ZpLanguageEntry = void* (*)(void* argument, int32_t create);

// What a native library hands its entry points to. Worlds name a library and an entry
// ("create" + a name), so the engine never looks an entry up among a library's
// exports: it calls only what the library registered here, and only as the kind it
// was registered as. Node factories and language entries are kept apart; a name may
// be one or the other, never both.
//
// A native library exports exactly one function of its own, under entryPointName:
//
//   extern "C" uint32_t registerZpNativeLibrary(ZpNativeLibraryRegistrar* registrar)
//   {
//     registrar->addNodeFactory("createFoo", &createFoo);
//     return ZpNativeLibraryRegistrar::interfaceVersion;
//   }
//
// It is called once, when the library is loaded; the registrar is valid only during
// that call. Answering another version discards everything the library registered.
class ZpNativeLibraryRegistrar {
public:
  static constexpr uint32_t interfaceVersion = 1;
  static constexpr char const* entryPointName = "registerZpNativeLibrary";

  // False (and logged) for a name that is not "create" followed by letters, digits or
  // underscores, a name already registered, or a null function.
  virtual bool addNodeFactory(char const* entryName, ZpNodeFactory factory) = 0;
  virtual bool addLanguageEntry(char const* entryName, ZpLanguageEntry entry) = 0;

protected:
  ZpNativeLibraryRegistrar() = default;
  ZpNativeLibraryRegistrar(ZpNativeLibraryRegistrar const&) = default;
  ZpNativeLibraryRegistrar& operator=(ZpNativeLibraryRegistrar const&) = default;
  ~ZpNativeLibraryRegistrar() = default;
};

// The type of a library's registration function.
using ZpNativeLibraryRegisterFunction = uint32_t (*)(ZpNativeLibraryRegistrar* registrar);
