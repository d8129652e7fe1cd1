/*
 * Parses a text of node prototypes in one go and, only if the whole text is accepted, publishes
 * its file-scope prototypes and the Script keyword in the caller's dictionaries. Each failed parse
 * is logged as fatal and returns before that publishing step.
 */
#include "ZpDefaultProtoReader.h"

#include <memory>

#include "VbDict.h"
#include "ZpKeywordTables.h"
#include "ZpLog.h"
#include "ZpParserScope.h"
#include "ZpStatus.h"
#include "ZpVProto.h"
#include "ZpVrmlError.h"
#include "ZpVrmlParser.h"

namespace {

constexpr char scriptKeyword[] = "Script";

void enterProto(uintptr_t name, void* proto, void* target) {
  auto* dict = static_cast<VbDict*>(target);
  void* old = nullptr;
  // The dictionary holds one reference per entry, so a replaced prototype gives up its reference
  // here.
  if (dict->find(name, old)) static_cast<ZpVProto*>(old)->unref();
  static_cast<ZpVProto*>(proto)->ref();
  dict->enter(name, proto);
}

}  // namespace

uint32_t ZpDefaultProtoReader::read(std::string_view text, ZpParserDictionaries const& dictionaries) {
  if (dictionaries.protos == nullptr || dictionaries.keywords == nullptr) return ZP_FAILURE;
  auto parser = std::make_unique<ZpVrmlParser>(nullptr, dictionaries);
  int32_t result = parser->parse(text.data(), static_cast<long>(text.size()), 0);
  // A null buffer with length -1 marks the end of input; only this second result tells complete
  // text from text that stops midway.
  if (result == ZpVrmlNeedMore || result == ZpVrmlAccepted) result = parser->parse(nullptr, -1, 0);
  if (result == ZpVrmlNeedMore) {
    ZpLog::postFatal(1225, "Incomplete parse of defaultProtos");
    return ZP_FAILURE;
  }
  if (result == ZpVrmlInternalError) {
    parser->dumpStateStack();
    parser->reportError(result);
    ZpLog::postFatal(1226, "Internal error parsing defaultProtos");
    return ZP_FAILURE;
  }
  if (result != ZpVrmlAccepted) {
    parser->reportError(result);
    ZpLog::postFatal(1227, "Error parsing defaultProtos");
    return ZP_FAILURE;
  }
  // Entered after the parse, so this call reads the text without having added the keyword.
  dictionaries.keywords->enter(VbNameEntry::insert(scriptKeyword),
                               reinterpret_cast<void*>(static_cast<uintptr_t>(ZpTokenScript)));
  // The parser dies on return; the reference enterProto takes keeps each prototype for the
  // dictionary.
  parser->getFileScope()->getProtoDict().applyToAll(enterProto, dictionaries.protos);
  return ZP_SUCCESS;
}
