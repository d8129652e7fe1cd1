/*
 * Fills the dictionaries in a fixed order, keywords, punctuation, then built-in prototypes, and
 * stops at the first failure, whose status stays in status_. Destruction drops the reference each
 * prototype entry holds.
 */
#include "ZpParseOnlyContext.h"

#include "ZpBuiltinProtos.h"
#include "ZpDefaultProtoReader.h"
#include "ZpKeywordTables.h"
#include "ZpStatus.h"
#include "ZpVProto.h"

ZpParseOnlyContext::ZpParseOnlyContext(bool builtins) {
  status_ = initKeywords(&keywords_);
  if (zpSucceeded(status_)) status_ = initPunctuation(&punctuation_);
  if (zpSucceeded(status_) && builtins) status_ = ZpDefaultProtoReader::read(ZpBuiltinProtos::text(), dictionaries());
}

ZpParseOnlyContext::~ZpParseOnlyContext() {
  protos_.applyToAll([](uintptr_t, void* proto, void*) { static_cast<ZpVProto*>(proto)->unref(); }, nullptr);
  protos_.clear();
}
