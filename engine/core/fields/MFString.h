#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "MField.h"
#include "MFieldEvents.h"
#include "VbString.h"

// A list of strings. Its elements are string objects, copied one by one; growth moves
// them into a new block.
class MFString final : public MField {
public:
  ~MFString() override;

  void destroy(ZpNodeAuditor* auditor) override;
  Type getType() const override { return ZpField::MFString; }
  size_t size() const override { return sizeof(MFString); }
  size_t elementSize() const override { return sizeof(VbString); }

  // Element i becomes the token's text.
  void setLocalValue(VbString const& token, int index) override;
  void takeLocalValue(VbString&& token, int index) override;
  void copyValue(ZpField const* source, ZpNodeAuditor* auditor) override;
  void setLocalNum(int n, ZpNodeAuditor* auditor) override;
  void genericCopyValue(ZpField const* source) override;
  int write1Value(FILE* file, int i, int indent, int step) const override;
  bool isEqual(ZpField const* other) const override;

  VbString const* getLocalValues() const { return data(); }
  VbString const& get1LocalValue(int i) const { return data()[i]; }
  void set1LocalValue(int i, VbString const& value);
  void setLocalValues(int first, int n, VbString const* values);
  // Appends the count strings that pack() put back to back into packed. Room for them all
  // is taken at once, so a long list read whole is moved nowhere. Strings beyond the size
  // limit are refused with a logged error.
  void appendTexts(std::string_view packed, size_t count);
  // Puts text at the end of packed as appendTexts reads it: its length, seven bits a byte
  // from the lowest with the top bit set on all but the last, then its bytes. A short
  // string costs one byte more than its text.
  static void pack(std::string& packed, std::string_view text) {
    size_t length = text.size();
    for (; length >= 0x80; length >>= 7) packed.push_back(static_cast<char>((length & 0x7f) | 0x80));
    packed.push_back(static_cast<char>(length));
    packed.append(text);
  }

  // The event side, as for the other value lists (MFieldOf).
  VbString const* getValues(ZpNodeData* data, short index, int32_t first, int32_t* count) {
    return Events::getValues(*this, data, index, first, count);
  }
  VbString const& get1Value(ZpNodeData* data, short index, int i) { return Events::get1Value(*this, data, index, i); }
  void set1Value(ZpNodeData* data, short index, int i, VbString const& v) {
    Events::set1Value(*this, data, index, i, v);
  }
  void set1JavaValue(ZpNodeData* data, short index, int i, VbString const& v) {
    Events::set1JavaValue(*this, data, index, i, v);
  }
  void setAllValues(ZpNodeData* data, short index, int n, VbString const* values) {
    Events::setAllValues(*this, data, index, n, values);
  }
  void setAllJavaValues(ZpNodeData* data, short index, int n, VbString const* values) {
    Events::setAllJavaValues(*this, data, index, n, values);
  }
  void setValues(ZpNodeData* data, short index, int first, int n, VbString const* values) {
    Events::setValues(*this, data, index, first, n, values);
  }

protected:
  using Events = MFieldEvents<MFString, VbString>;
  friend Events;

  void copyElements(MField const& source, int n, ZpNodeAuditor*) override { Events::copyElements(*this, source, n); }
  bool ensureSpace(int n) override;
  // Room for n strings, those held kept; none made.
  bool reserveSpace(int n);
  void constructElement(void* place) override;
  ZpField* constructAt(void* place) const override;

private:
  VbString* data() const { return static_cast<VbString*>(elements()); }
  void destroyStrings(Header* buffer) const;
};
