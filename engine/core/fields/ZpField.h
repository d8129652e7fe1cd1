#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ZpFieldText.h"

class VbDict;
class VbName;
class VbString;
class ZpNodeAuditor;
class ZpNodeData;
class ZpRouteList;
class ZpSceneManager;

// One value a node carries (a field, eventIn, eventOut or exposedField). A field
// object holds only the value: where it came from, routes and observers are kept by
// the owning node's route list and reached through the node data and field index.
class ZpField {
public:
  // Each multi-valued code is its single-valued code plus 11.
  enum Type : int32_t {
    SFBool = 0,
    SFColor = 1,
    SFFloat = 2,
    SFImage = 3,
    SFInt32 = 4,
    SFNode = 5,
    SFRotation = 6,
    SFString = 7,
    SFTime = 8,
    SFVec2f = 9,
    SFVec3f = 10,
    MFBool = 11,
    MFColor = 12,
    MFFloat = 13,
    MFImage = 14,
    MFInt32 = 15,
    MFNode = 16,
    MFRotation = 17,
    MFString = 18,
    MFTime = 19,
    MFVec2f = 20,
    MFVec3f = 21,
  };
  static constexpr int32_t typeCount = 22;
  static constexpr int32_t multiOffset = 11;

  enum Class : int32_t { Field = 0, EventIn = 1, EventOut = 2, ExposedField = 3 };

  // A prototype's field descriptor word: type in bits 0-5, class in bits 6-8.
  static constexpr uint32_t makeDescriptor(Type type, Class cls) {
    return (static_cast<uint32_t>(type) & 0x3fu) | ((static_cast<uint32_t>(cls) & 0x7u) << 6);
  }
  static constexpr Type descriptorType(uint32_t descriptor) { return static_cast<Type>(descriptor & 0x3fu); }
  static constexpr Class descriptorClass(uint32_t descriptor) {
    return static_cast<Class>((descriptor >> 6) & 0x7u);
  }

  ZpField() = default;
  // Fields hold counted node references; copies go through copyValue.
  ZpField(ZpField const&) = delete;
  ZpField& operator=(ZpField const&) = delete;
  virtual ~ZpField();

  // Releases what the value owns (strings, pixels, buffers, node references) and
  // leaves the field empty; `auditor` is the holder removed from released nodes.
  virtual void destroy(ZpNodeAuditor* auditor) = 0;
  virtual Type getType() const = 0;
  // What a node-data layout reserves for this field object.
  virtual size_t size() const = 0;
  // Stores token number `index` of a value read from text; no event.
  virtual void setLocalValue(VbString const& token, int index) = 0;
  // The same, free to take token's text: a string field keeps it without a copy.
  virtual void takeLocalValue(VbString&& token, int index) { setLocalValue(token, index); }
  // Makes this value equal to that of `source`, a field of the same type; node
  // references are taken with `auditor` as holder. No event. A source of another
  // type is refused with a logged error.
  virtual void copyValue(ZpField const* source, ZpNodeAuditor* auditor) = 0;
  // Like copyValue; node-valued fields store copies of the source's nodes.
  virtual void cloneValue(ZpField const* source, ZpNodeAuditor* auditor, VbDict*& clones,
                          ZpSceneManager* sceneManager);
  // Writes the value in VRML text form and answers its width (list wrapping uses it).
  virtual int writeValue(FILE* file, int indent, int step) const = 0;
  // Same type and same value (nodes compared by identity).
  virtual bool isEqual(ZpField const* other) const = 0;
  // Brings the value up to date from its route source before it is read or edited.
  virtual void pullValues(ZpNodeData* data, short index) = 0;

  // The event side. Each operation names this field as field index of the node whose
  // field block is data; the event state (where the value comes from, whether it is
  // being pushed, observers) lives in that node's route list, and without one most of
  // them only touch the value.
  //
  // Unless the value was set or read since its last event, copies the current value
  // from the route that fired last (or from the node that computes it).
  void getSFValue(ZpNodeData* data, short index);
  // The same for a caller that copies the value itself: answers the field to copy from
  // (this one when there is nothing to copy), which is always a field of this type, and
  // leaves the value reading as set.
  ZpField* pullSFSource(ZpNodeData* data, short index);
  // The caller has just stored a new value: it is now the field's own, and goes out
  // along the field's routes.
  void setSFValue(ZpNodeData* data, short index);
  // Hands an incoming event to the owning node; when the node accepts it (answers 1)
  // the value is the field's own and goes on along its routes.
  uint32_t tellContainer(ZpNodeData* data, short index);
  // Brackets an in-place change by the field's own node: nothing is pushed from the
  // field until endEditing, which pushes once (unless the field was already being
  // pushed when the edit began).
  void beginEditing(ZpNodeData* data, short index);
  void endEditing(ZpNodeData* data, short index);
  // For eventOuts computed only when read: marks the value as the node's to compute
  // (eventOutPulled) and pushes.
  void setEvaluateFromNode(ZpNodeData* data, short index);
  // Starts (observed 1) or stops reporting every push of the field to the scene's
  // observers; makes the route list when the node has none.
  void setJavaFlag(ZpNodeData* data, short index, short observed);
  // The field object that holds the current value: this one, or a route source's.
  ZpField* pullFromRoutes(ZpNodeData* data, short index);

  // Writes one field line: indentation, name, blank, value, newline.
  void write(FILE* file, int indent, int step, VbName const& name) const;

  // Constructs at `place` (size() bytes, aligned to max_align_t) a field of this
  // field's class holding a copy of this value, with `auditor` as node holder.
  ZpField* copyConstructAt(void* place, ZpNodeAuditor* auditor) const;
  // Ends a field made by copyConstructAt: destroy(auditor), then the destructor.
  static void destroyAt(ZpField* field, ZpNodeAuditor* auditor);

  // A new heap field holding the type's default, or null for MFBool, MFImage and
  // codes outside the table. The caller deletes it.
  static ZpField* create(Type type);
  // The type's name, "" for codes outside the table.
  static char const* getTypeString(Type type);

protected:
  // Placement-constructs an empty field of the same class at `place`.
  virtual ZpField* constructAt(void* place) const = 0;
  // Logs the refusal of a copy between fields of different types; answers whether
  // the source may be copied.
  bool checkSource(ZpField const* source) const;
  // The route list of data when it covers field index, else null.
  static ZpRouteList* routesFor(ZpNodeData* data, short index);

private:
  // pullFromRoutes once the route list that covers the field is known.
  ZpField* pullThrough(ZpRouteList* list, ZpNodeData* data, short index);
};

// The shared default field of a type: made on first request, kept until
// destroyFieldPrototypes(); null for MFBool, MFImage and codes outside the table.
// Never stored into.
ZpField const* getFieldPrototype(ZpField::Type type);
void destroyFieldPrototypes();
