/*
 * Unpacks a requesting stream into its kind and client for the virtual loadProc.
 */
#include "ZpNativeLibrary.h"

#include "ZpExternProtoStream.h"

ZpNativeLibrary::~ZpNativeLibrary() = default;

uint32_t ZpNativeLibrary::loadProc(VbString const& procName, ZpExternProtoStream* requester) {
  if (requester == nullptr) return 0;
  return loadProc(procName, requester->getKind(), requester->getClient());
}
