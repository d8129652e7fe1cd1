/*
 * Converts field values to and from Duktape stack values, with one switch on the field type in
 * each direction. Colours, vectors and rotations become arrays of numbers, an image one flat
 * array, a node a pointer or null, and list fields arrays of such values. push adds exactly one
 * value to the stack, while store leaves the stack as deep as it found it. The casts rely on
 * getType() alone, so cast, element type and tuple length have to agree in both switches.
 */
#include "ZjsFieldValues.h"

#include <cstdint>

#include "MFNode.h"
#include "MFString.h"
#include "MFieldOf.h"
#include "SFNode.h"
#include "SField.h"
#include "VbColor.h"
#include "VbImage.h"
#include "VbString.h"
#include "VbTime.h"
#include "ZptRotation.h"
#include "ZptVec2f.h"
#include "ZptVec3f.h"

namespace {

// Leaves one array of N numbers on the stack. Each put takes the number just pushed off again, so
// the array is on top once more when the loop ends.
template <typename T, int N>
void pushTuple(duk_context* ctx, T const& value) {
  duk_idx_t const array = duk_push_array(ctx);
  for (int i = 0; i < N; ++i) {
    duk_push_number(ctx, value[i]);
    duk_put_prop_index(ctx, array, static_cast<duk_uarridx_t>(i));
  }
}

// The value passed in doubles as the fallback: it comes back unchanged when the script value is
// not an array. Elements past N are ignored, and a missing one reads as undefined, which converts
// to NaN.
template <typename T, int N>
T readTuple(duk_context* ctx, duk_idx_t idx, T value) {
  if (!duk_is_array(ctx, idx)) return value;
  for (int i = 0; i < N; ++i) {
    duk_get_prop_index(ctx, idx, static_cast<duk_uarridx_t>(i));
    value[i] = static_cast<float>(duk_to_number(ctx, -1));
    duk_pop(ctx);
  }
  return value;
}

// Passes the length along, so a zero byte inside the string does not cut it short.
void pushString(duk_context* ctx, VbString const& s) {
  duk_push_lstring(ctx, s.getString(), static_cast<duk_size_t>(s.getLength()));
}

// The safe conversion gives a string even when the value's own toString throws. The text belongs
// to the Duktape value, so the VbString is built before the caller pops it.
VbString readString(duk_context* ctx, duk_idx_t idx) {
  duk_size_t length = 0;
  char const* text = duk_safe_to_lstring(ctx, idx, &length);
  return VbString(text, static_cast<int32_t>(length));
}

// The script value is just the address; no reference to the node is taken here.
void pushNode(duk_context* ctx, ZpNode* node) {
  if (node == nullptr)
    duk_push_null(ctx);
  else
    duk_push_pointer(ctx, node);
}

// Whatever is not a pointer reads as no node, including the null that pushNode makes for an empty
// field.
ZpNode* readNode(duk_context* ctx, duk_idx_t idx) {
  return duk_is_pointer(ctx, idx) ? static_cast<ZpNode*>(duk_get_pointer(ctx, idx)) : nullptr;
}

template <typename T, int N>
void pushTupleList(duk_context* ctx, ZpField const* field) {
  auto const* list = static_cast<MFieldOf<T> const*>(field);
  duk_idx_t const array = duk_push_array(ctx);
  for (int i = 0; i < list->getNum(); ++i) {
    // pushTuple leaves its array on top, and the put below moves it into slot i of the outer
    // array, giving for example [[1, 0, 0], [0, 1, 0]].
    pushTuple<T, N>(ctx, list->get1LocalValue(i));
    duk_put_prop_index(ctx, array, static_cast<duk_uarridx_t>(i));
  }
}

// Replaces the whole list; a value that is not an array counts as length 0 and empties it. idx
// must be absolute, because each fetched element is pushed above it. read gets the element at -1
// and has to leave it on the stack for the pop that follows.
template <typename T, typename Read>
void storeList(duk_context* ctx, duk_idx_t idx, ZpField* field, Read read) {
  auto* list = static_cast<MFieldOf<T>*>(field);
  duk_size_t const n = duk_is_array(ctx, idx) ? duk_get_length(ctx, idx) : 0;
  list->setLocalNum(static_cast<int>(n), nullptr);
  for (duk_size_t i = 0; i < n; ++i) {
    duk_get_prop_index(ctx, idx, static_cast<duk_uarridx_t>(i));
    list->set1LocalValue(static_cast<int>(i), read(ctx, -1));
    duk_pop(ctx);
  }
}

template <typename T>
void pushScalarList(duk_context* ctx, ZpField const* field) {
  auto const* list = static_cast<MFieldOf<T> const*>(field);
  duk_idx_t const array = duk_push_array(ctx);
  for (int i = 0; i < list->getNum(); ++i) {
    // VbTime has to be unwrapped with getValue(); the other element types convert directly, and a
    // double holds each int32_t exactly.
    if constexpr (std::is_same_v<T, VbTime>)
      duk_push_number(ctx, list->get1LocalValue(i).getValue());
    else
      duk_push_number(ctx, static_cast<double>(list->get1LocalValue(i)));
    duk_put_prop_index(ctx, array, static_cast<duk_uarridx_t>(i));
  }
}

}  // namespace

void ZjsFieldValues::push(duk_context* ctx, ZpField const* field) {
  switch (field->getType()) {
    case ZpField::SFBool: duk_push_boolean(ctx, static_cast<SField<bool> const*>(field)->getLocalValue()); return;
    case ZpField::SFFloat: duk_push_number(ctx, static_cast<SField<float> const*>(field)->getLocalValue()); return;
    case ZpField::SFInt32: duk_push_number(ctx, static_cast<SField<int32_t> const*>(field)->getLocalValue()); return;
    case ZpField::SFTime:
      duk_push_number(ctx, static_cast<SField<VbTime> const*>(field)->getLocalValue().getValue());
      return;
    case ZpField::SFString: pushString(ctx, static_cast<SField<VbString> const*>(field)->getLocalValue()); return;
    case ZpField::SFColor: pushTuple<VbColor, 3>(ctx, static_cast<SField<VbColor> const*>(field)->getLocalValue()); return;
    case ZpField::SFVec2f: pushTuple<ZptVec2f, 2>(ctx, static_cast<SField<ZptVec2f> const*>(field)->getLocalValue()); return;
    case ZpField::SFVec3f: pushTuple<ZptVec3f, 3>(ctx, static_cast<SField<ZptVec3f> const*>(field)->getLocalValue()); return;
    case ZpField::SFRotation:
      pushTuple<ZptRotation, 4>(ctx, static_cast<SField<ZptRotation> const*>(field)->getLocalValue());
      return;
    case ZpField::SFImage: {
      VbImage const& image = static_cast<SField<VbImage> const*>(field)->getLocalValue();
      // Width, height and components come first, then one number per pixel: a 2 x 1 image with 3
      // components becomes [2, 1, 3, p0, p1].
      duk_idx_t const array = duk_push_array(ctx);
      duk_uarridx_t at = 0;
      for (int32_t v : {image.getWidth(), image.getHeight(), image.getComponents()}) {
        duk_push_int(ctx, v);
        duk_put_prop_index(ctx, array, at++);
      }
      for (int32_t i = 0; i < image.getNumPixels(); ++i) {
        // Goes through int32_t, so a pixel with its top bit set appears negative: 0xFF0000FF is
        // pushed as -16776961. store reads it back with duk_to_uint32, which restores the same
        // bits.
        duk_push_number(ctx, static_cast<double>(static_cast<int32_t>(image.getPixel(i))));
        duk_put_prop_index(ctx, array, at++);
      }
      return;
    }
    case ZpField::SFNode: pushNode(ctx, static_cast<SFNode const*>(field)->getLocalValue()); return;
    case ZpField::MFColor: pushTupleList<VbColor, 3>(ctx, field); return;
    case ZpField::MFVec2f: pushTupleList<ZptVec2f, 2>(ctx, field); return;
    case ZpField::MFVec3f: pushTupleList<ZptVec3f, 3>(ctx, field); return;
    case ZpField::MFRotation: pushTupleList<ZptRotation, 4>(ctx, field); return;
    case ZpField::MFFloat: pushScalarList<float>(ctx, field); return;
    case ZpField::MFInt32: pushScalarList<int32_t>(ctx, field); return;
    case ZpField::MFTime: pushScalarList<VbTime>(ctx, field); return;
    case ZpField::MFString: {
      auto const* list = static_cast<MFString const*>(field);
      duk_idx_t const array = duk_push_array(ctx);
      for (int i = 0; i < list->getNum(); ++i) {
        pushString(ctx, list->get1LocalValue(i));
        duk_put_prop_index(ctx, array, static_cast<duk_uarridx_t>(i));
      }
      return;
    }
    case ZpField::MFNode: {
      auto const* list = static_cast<MFNode const*>(field);
      duk_idx_t const array = duk_push_array(ctx);
      for (int i = 0; i < list->getNum(); ++i) {
        pushNode(ctx, list->get1LocalValue(i));
        duk_put_prop_index(ctx, array, static_cast<duk_uarridx_t>(i));
      }
      return;
    }
    // Still pushes a value, so the caller can pop one whatever the type was.
    default: duk_push_undefined(ctx); return;
  }
}

void ZjsFieldValues::store(duk_context* ctx, duk_idx_t idx, ZpField* field, ZpNodeAuditor* holder) {
  // A negative index counts from the top and would shift with each push below; -1 would then name
  // the fetched element instead of the array.
  idx = duk_normalize_index(ctx, idx);
  switch (field->getType()) {
    case ZpField::SFBool: static_cast<SField<bool>*>(field)->setLocalValue(duk_to_boolean(ctx, idx) != 0); return;
    case ZpField::SFFloat:
      static_cast<SField<float>*>(field)->setLocalValue(static_cast<float>(duk_to_number(ctx, idx)));
      return;
    case ZpField::SFInt32:
      // Follows the JavaScript int32 rules: 4294967295 wraps to -1, and NaN gives 0.
      static_cast<SField<int32_t>*>(field)->setLocalValue(static_cast<int32_t>(duk_to_int32(ctx, idx)));
      return;
    case ZpField::SFTime: static_cast<SField<VbTime>*>(field)->setLocalValue(VbTime(duk_to_number(ctx, idx))); return;
    case ZpField::SFString: static_cast<SField<VbString>*>(field)->setLocalValue(readString(ctx, idx)); return;
    case ZpField::SFColor: {
      auto* f = static_cast<SField<VbColor>*>(field);
      // The current value is the fallback, so assigning something other than an array keeps the
      // colour as it was. The vector and rotation cases below work the same way.
      f->setLocalValue(readTuple<VbColor, 3>(ctx, idx, f->getLocalValue()));
      return;
    }
    case ZpField::SFVec2f: {
      auto* f = static_cast<SField<ZptVec2f>*>(field);
      f->setLocalValue(readTuple<ZptVec2f, 2>(ctx, idx, f->getLocalValue()));
      return;
    }
    case ZpField::SFVec3f: {
      auto* f = static_cast<SField<ZptVec3f>*>(field);
      f->setLocalValue(readTuple<ZptVec3f, 3>(ctx, idx, f->getLocalValue()));
      return;
    }
    case ZpField::SFRotation: {
      auto* f = static_cast<SField<ZptRotation>*>(field);
      f->setLocalValue(readTuple<ZptRotation, 4>(ctx, idx, f->getLocalValue()));
      return;
    }
    case ZpField::SFImage: {
      // Stays default-constructed when the value is no array, has fewer than three elements or
      // carries sizes that setValue refuses; it is stored even then and replaces the old image.
      VbImage image;
      if (duk_is_array(ctx, idx) && duk_get_length(ctx, idx) >= 3) {
        int32_t size[3];
        for (duk_uarridx_t i = 0; i < 3; ++i) {
          duk_get_prop_index(ctx, idx, i);
          size[i] = duk_to_int32(ctx, -1);
          duk_pop(ctx);
        }
        // The size must be set before the loop, which takes its pixel count from the image and not
        // from the array's length.
        if (image.setValue(size[0], size[1], size[2])) {
          for (int32_t i = 0; i < image.getNumPixels(); ++i) {
            // Pixels follow the three size elements, so pixel 0 is element 3. Where the array is
            // too short the element is undefined and the pixel becomes 0.
            duk_get_prop_index(ctx, idx, static_cast<duk_uarridx_t>(i + 3));
            image.setPixel(i, duk_to_uint32(ctx, -1));
            duk_pop(ctx);
          }
        }
      }
      static_cast<SField<VbImage>*>(field)->setLocalValue(image);
      return;
    }
    // Node fields are the ones that pass holder on; the other types have no use for it.
    case ZpField::SFNode: static_cast<SFNode*>(field)->setLocalValue(readNode(ctx, idx), holder); return;
    case ZpField::MFColor:
      // Here the fallback is a fixed value, not the old entry: a list element that is not an array
      // becomes 0, 0, 0.
      storeList<VbColor>(ctx, idx, field, [](duk_context* c, duk_idx_t i) { return readTuple<VbColor, 3>(c, i, VbColor(0, 0, 0)); });
      return;
    case ZpField::MFVec2f:
      storeList<ZptVec2f>(ctx, idx, field, [](duk_context* c, duk_idx_t i) { return readTuple<ZptVec2f, 2>(c, i, ZptVec2f(0, 0)); });
      return;
    case ZpField::MFVec3f:
      storeList<ZptVec3f>(ctx, idx, field,
                          [](duk_context* c, duk_idx_t i) { return readTuple<ZptVec3f, 3>(c, i, ZptVec3f(0, 0, 0)); });
      return;
    case ZpField::MFRotation:
      storeList<ZptRotation>(ctx, idx, field, [](duk_context* c, duk_idx_t i) {
        // An element that is not an array becomes 0, 0, 1, 0, a turn of zero about the z axis.
        return readTuple<ZptRotation, 4>(c, i, ZptRotation(0, 0, 1, 0));
      });
      return;
    case ZpField::MFFloat:
      storeList<float>(ctx, idx, field, [](duk_context* c, duk_idx_t i) { return static_cast<float>(duk_to_number(c, i)); });
      return;
    case ZpField::MFInt32:
      storeList<int32_t>(ctx, idx, field, [](duk_context* c, duk_idx_t i) { return static_cast<int32_t>(duk_to_int32(c, i)); });
      return;
    case ZpField::MFTime:
      storeList<VbTime>(ctx, idx, field, [](duk_context* c, duk_idx_t i) { return VbTime(duk_to_number(c, i)); });
      return;
    case ZpField::MFString: {
      // The same steps as storeList, but on MFString itself and with readString for each element.
      auto* list = static_cast<MFString*>(field);
      duk_size_t const n = duk_is_array(ctx, idx) ? duk_get_length(ctx, idx) : 0;
      list->setLocalNum(static_cast<int>(n), nullptr);
      for (duk_size_t i = 0; i < n; ++i) {
        duk_get_prop_index(ctx, idx, static_cast<duk_uarridx_t>(i));
        list->set1LocalValue(static_cast<int>(i), readString(ctx, -1));
        duk_pop(ctx);
      }
      return;
    }
    case ZpField::MFNode: {
      auto* list = static_cast<MFNode*>(field);
      duk_size_t const n = duk_is_array(ctx, idx) ? duk_get_length(ctx, idx) : 0;
      // Both the resize and each assignment get holder, unlike the other lists, which pass nullptr
      // or nothing.
      list->setLocalNum(static_cast<int>(n), holder);
      for (duk_size_t i = 0; i < n; ++i) {
        duk_get_prop_index(ctx, idx, static_cast<duk_uarridx_t>(i));
        list->set1LocalValue(static_cast<int>(i), readNode(ctx, -1), holder);
        duk_pop(ctx);
      }
      return;
    }
    // A type without a case leaves the field untouched, matching the undefined that push gives for
    // it.
    default: return;
  }
}
