#pragma once

#include "MField.h"
#include "VbString.h"

// A list of strings. Unlike the plain lists it grows to exactly the size asked for,
// and its elements are string objects, copied one by one.
class MFString final : public MField {
public:
  ~MFString() override;

  void destroy(ZpNodeAuditor* auditor) override;
  Type getType() const override { return ZpField::MFString; }
  size_t size() const override { return sizeof(MFString); }
  size_t elementSize() const override { return sizeof(VbString); }

  // Element i becomes the token's text.
  void setLocalValue(VbString const& token, int index) override;
  void copyValue(ZpField const* source, ZpNodeAuditor* auditor) override;
  void setLocalNum(int n, ZpNodeAuditor* auditor) override;
  void genericCopyValue(ZpField const* source) override;
  int write1Value(FILE* file, int i, int indent, int step) const override;
  bool isEqual(ZpField const* other) const override;

  VbString const* getLocalValues() const { return data(); }
  VbString const& get1LocalValue(int i) const { return data()[i]; }
  void set1LocalValue(int i, VbString const& value);
  void setLocalValues(int first, int n, VbString const* values);

protected:
  bool ensureSpace(int n) override;
  void constructElement(void* place) override;
  ZpField* constructAt(void* place) const override;

private:
  VbString* data() const { return static_cast<VbString*>(elements()); }
  void destroyStrings(Header* buffer) const;
};
