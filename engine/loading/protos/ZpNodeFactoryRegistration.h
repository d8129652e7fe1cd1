#pragma once

#include "ZpNativeLibraryRegistrar.h"

// Enters one of the engine's node factories into the engine's table, from a static
// object in the node class's source file, so that built-in URNs can resolve to it:
//
//   ZpNodeFactoryRegistration const registerBox{"createZpBox", &ZpBox::create};
//
// Only registered factories are ever called for a URN; the engine's exported symbols
// are not looked up.
class ZpNodeFactoryRegistration {
public:
  ZpNodeFactoryRegistration(char const* entryName, ZpNodeFactory factory);
  ZpNodeFactoryRegistration(ZpNodeFactoryRegistration const&) = delete;
  ZpNodeFactoryRegistration& operator=(ZpNodeFactoryRegistration const&) = delete;

  // False when the table refused the entry (logged).
  bool isRegistered() const { return registered_; }

private:
  bool registered_;
};
