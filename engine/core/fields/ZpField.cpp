/*
 * Supplies the type-independent side of a field: writing it as a named line, copying it into
 * storage the caller provides, and ending such a copy, all through the concrete class's virtual
 * calls.
 */
#include "ZpField.h"

#include "VbName.h"
#include "ZpLog.h"

ZpField::~ZpField() = default;

// A plain copy unless a class overrides it; the clone dictionary and scene manager go unused.
void ZpField::cloneValue(ZpField const* source, ZpNodeAuditor* auditor, VbDict*&, ZpSceneManager*) {
  copyValue(source, auditor);
}

void ZpField::write(FILE* file, int indent, int step, VbName const& name) const {
  ZpFieldText::writeBlanks(file, indent * step);
  std::fputs(name.getString(), file);
  std::fputc(' ', file);
  writeValue(file, indent, step);
  std::fputc('\n', file);
}

ZpField* ZpField::copyConstructAt(void* place, ZpNodeAuditor* auditor) const {
  ZpField* field = constructAt(place);
  field->copyValue(this, auditor);
  return field;
}

// destroy comes first because it needs the live object; the storage itself is not freed.
void ZpField::destroyAt(ZpField* field, ZpNodeAuditor* auditor) {
  if (field == nullptr) return;
  field->destroy(auditor);
  field->~ZpField();
}

bool ZpField::checkSource(ZpField const* source) const {
  if (source != nullptr && source->getType() == getType()) return true;
  // A mismatched copy would reinterpret one value layout as another.
  ZpLog::postError(0xc0000710u, "%s value cannot be copied from %s", getTypeString(getType()),
                   source != nullptr ? getTypeString(source->getType()) : "nothing");
  return false;
}
