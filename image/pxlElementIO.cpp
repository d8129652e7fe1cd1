/*
 * Reads and writes single samples as double when the sample type is known only at run time. Each
 * entry point switches on the type to pick one instance of a small template, which forwards to the
 * load or store of that type. Both switches cover the same nine types, so a type added to one
 * belongs in the other too.
 */
#include "detail/pxlElementIO.h"

namespace pxl_detail {

namespace {

// Type is a template argument, so the switch in loadAsDouble is the only run-time choice; the byte
// pointer cast leaves all scaling of index to load.
template <int Type>
double loadOne(const void* base, int64_t index) {
  return double(load<Type>(static_cast<const unsigned char*>(base), index));
}

template <int Type>
void storeOne(void* base, int64_t index, double v) {
  store<Type>(static_cast<unsigned char*>(base), index, v);
}

}  // namespace

// Returns false for a type outside the switch and leaves out unwritten, so check the result before
// using the value.
bool loadAsDouble(int type, const void* base, int64_t index, double& out) {
  switch (type) {
    case pxlDataBit: out = loadOne<pxlDataBit>(base, index); return true;
    case pxlDataUChar: out = loadOne<pxlDataUChar>(base, index); return true;
    case pxlDataChar: out = loadOne<pxlDataChar>(base, index); return true;
    case pxlDataUShort: out = loadOne<pxlDataUShort>(base, index); return true;
    case pxlDataShort: out = loadOne<pxlDataShort>(base, index); return true;
    case pxlDataUInt: out = loadOne<pxlDataUInt>(base, index); return true;
    case pxlDataInt: out = loadOne<pxlDataInt>(base, index); return true;
    case pxlDataFloat: out = loadOne<pxlDataFloat>(base, index); return true;
    case pxlDataDouble: out = loadOne<pxlDataDouble>(base, index); return true;
  }
  return false;
}

// An unlisted type returns false with the buffer untouched. The index is passed on unchecked, so
// the caller must keep it within the buffer.
bool storeDouble(int type, void* base, int64_t index, double value) {
  switch (type) {
    case pxlDataBit: storeOne<pxlDataBit>(base, index, value); return true;
    case pxlDataUChar: storeOne<pxlDataUChar>(base, index, value); return true;
    case pxlDataChar: storeOne<pxlDataChar>(base, index, value); return true;
    case pxlDataUShort: storeOne<pxlDataUShort>(base, index, value); return true;
    case pxlDataShort: storeOne<pxlDataShort>(base, index, value); return true;
    case pxlDataUInt: storeOne<pxlDataUInt>(base, index, value); return true;
    case pxlDataInt: storeOne<pxlDataInt>(base, index, value); return true;
    case pxlDataFloat: storeOne<pxlDataFloat>(base, index, value); return true;
    case pxlDataDouble: storeOne<pxlDataDouble>(base, index, value); return true;
  }
  return false;
}

}  // namespace pxl_detail
