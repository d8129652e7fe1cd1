/*
 * Parses the built-in prototype text into the caller's dictionary, looking words up in the running
 * application's keyword and punctuation dictionaries.
 */
#include "ZpDefaultProtos.h"

#include <cstddef>
#include <string_view>

#include "ZpAppGlobals.h"
#include "ZpApp.h"
#include "ZpDefaultProtoReader.h"
#include "ZpLog.h"
#include "ZpResource.h"
#include "ZpStatus.h"

uint32_t loadDefaultProtos(VbDict* protoDict)
{
  // Works during start-up because the ZpHeadApp constructor publishes itself before createManagers
  // calls this.
  auto* globals = static_cast<ZpAppGlobals*>(getZpApp(ZpAppTypeGlobals));
  if (!protoDict || !globals) return ZP_FAILURE;
  size_t size = 0;
  char* text = ZpResource::findResource(ZpResource::kText, "PROTOS_FILE", &size);
  if (!text) {
    ZpLog::postFatal(1677, "Unable to get defaultProtos resource");
    return ZP_FAILURE;
  }
  ZpParserDictionaries dictionaries;
  dictionaries.protos = protoDict;
  dictionaries.keywords = globals->getKeywordDict();
  dictionaries.punctuation = globals->getPunctuationDict();
  uint32_t status = ZpDefaultProtoReader::read(std::string_view(text, size), dictionaries);
  // Freed only after read() returns, because the string_view merely points into this text.
  ZpResource::freeString(text);
  return status;
}
