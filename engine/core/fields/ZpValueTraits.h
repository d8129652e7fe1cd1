#pragma once

#include <cstdint>
#include <cstdio>

#include "VbColor.h"
#include "VbImage.h"
#include "VbString.h"
#include "VbTime.h"
#include "ZpField.h"
#include "ZptRotation.h"
#include "ZptVec2f.h"
#include "ZptVec3f.h"

// What the field classes need to know about one value type: its type codes, its
// defaults, how text tokens fill it and how it is written. SField<T> and
// MFieldOf<T> are written once against these.
template <typename T>
struct ZpValueTraits;

// Values made of a fixed number of floats share reading, writing and comparison.
template <typename T, int N>
struct ZpFloatTupleTraits {
  static constexpr int components = N;
  static void setComponent(T& value, int component, VbString const& token) {
    value[component] = ZpFieldText::parseFloat(token.getString());
  }
  // "%g" per component, one blank between; a rotation puts two before its angle.
  static int write(FILE* file, T const& value) {
    int width = 0;
    for (int i = 0; i < N; ++i) {
      if (i > 0) {
        std::fputc(' ', file);
        ++width;
        if (N == 4 && i == 3) {
          std::fputc(' ', file);
          ++width;
        }
      }
      width += ZpFieldText::writeG(file, value[i]);
    }
    return width;
  }
  static bool equal(T const& a, T const& b) { return a == b; }
  // A single-valued field takes the first N tokens and ignores the rest.
  static void setToken(T& value, int index, VbString const& token) {
    if (index >= 0 && index < N) setComponent(value, index, token);
  }
};

template <>
struct ZpValueTraits<bool> {
  static constexpr ZpField::Type sfType = ZpField::SFBool;
  static bool sfDefault() { return false; }
  // Only the exact word TRUE is true; a negative index counts as the first token.
  static void setToken(bool& value, int index, VbString const& token) {
    if (index <= 0) value = token == "TRUE";
  }
  static int write(FILE* file, bool value) {
    std::fputs(value ? "TRUE" : "FALSE", file);
    return 0;
  }
  static bool equal(bool a, bool b) { return a == b; }
};

template <>
struct ZpValueTraits<float> {
  static constexpr ZpField::Type sfType = ZpField::SFFloat;
  static constexpr ZpField::Type mfType = ZpField::MFFloat;
  static constexpr int components = 1;
  static float sfDefault() { return 0.0f; }
  static float mfDefault() { return 0.0f; }
  static void setComponent(float& value, int, VbString const& token) {
    value = ZpFieldText::parseFloat(token.getString());
  }
  static void setToken(float& value, int index, VbString const& token) {
    if (index == 0) setComponent(value, 0, token);
  }
  static int write(FILE* file, float value) { return ZpFieldText::writeG(file, value); }
  static bool equal(float a, float b) { return a == b; }
};

template <>
struct ZpValueTraits<int32_t> {
  static constexpr ZpField::Type sfType = ZpField::SFInt32;
  static constexpr ZpField::Type mfType = ZpField::MFInt32;
  static constexpr int components = 1;
  static int32_t sfDefault() { return 0; }
  static int32_t mfDefault() { return 0; }
  static void setComponent(int32_t& value, int, VbString const& token) { value = parseInt32(token); }
  static void setToken(int32_t& value, int index, VbString const& token) {
    if (index == 0) setComponent(value, 0, token);
  }
  static int write(FILE* file, int32_t value) { return ZpFieldText::writeInt(file, value); }
  static bool equal(int32_t a, int32_t b) { return a == b; }
};

template <>
struct ZpValueTraits<VbColor> : ZpFloatTupleTraits<VbColor, 3> {
  static constexpr ZpField::Type sfType = ZpField::SFColor;
  static constexpr ZpField::Type mfType = ZpField::MFColor;
  static VbColor sfDefault() { return VbColor(0.0f, 0.0f, 0.0f); }
  static VbColor mfDefault() { return VbColor(0.0f, 0.0f, 0.0f); }
};

template <>
struct ZpValueTraits<ZptVec3f> : ZpFloatTupleTraits<ZptVec3f, 3> {
  static constexpr ZpField::Type sfType = ZpField::SFVec3f;
  static constexpr ZpField::Type mfType = ZpField::MFVec3f;
  static ZptVec3f sfDefault() { return ZptVec3f(0.0f, 0.0f, 0.0f); }
  static ZptVec3f mfDefault() { return ZptVec3f(0.0f, 0.0f, 0.0f); }
};

template <>
struct ZpValueTraits<ZptVec2f> : ZpFloatTupleTraits<ZptVec2f, 2> {
  static constexpr ZpField::Type sfType = ZpField::SFVec2f;
  static constexpr ZpField::Type mfType = ZpField::MFVec2f;
  static ZptVec2f sfDefault() { return ZptVec2f(0.0f, 0.0f); }
  static ZptVec2f mfDefault() { return ZptVec2f(0.0f, 0.0f); }
};

template <>
struct ZpValueTraits<ZptRotation> : ZpFloatTupleTraits<ZptRotation, 4> {
  static constexpr ZpField::Type sfType = ZpField::SFRotation;
  static constexpr ZpField::Type mfType = ZpField::MFRotation;
  static ZptRotation sfDefault() { return ZptRotation(0.0f, 0.0f, 1.0f, 0.0f); }
  static ZptRotation mfDefault() { return ZptRotation(0.0f, 0.0f, 1.0f, 0.0f); }
};

template <>
struct ZpValueTraits<VbTime> {
  static constexpr ZpField::Type sfType = ZpField::SFTime;
  static constexpr ZpField::Type mfType = ZpField::MFTime;
  static constexpr int components = 1;
  // A time field that was never set reads as -1 second; list elements start at 0.
  static VbTime sfDefault() { return VbTime(-1.0); }
  static VbTime mfDefault() { return VbTime(); }
  static void setComponent(VbTime& value, int, VbString const& token) {
    value.setValue(ZpFieldText::parseDouble(token.getString()));
  }
  static void setToken(VbTime& value, int index, VbString const& token) {
    if (index == 0) setComponent(value, 0, token);
  }
  static int write(FILE* file, VbTime const& value) { return ZpFieldText::writeG(file, value.getValue()); }
  static bool equal(VbTime const& a, VbTime const& b) { return a == b; }
};

template <>
struct ZpValueTraits<VbString> {
  static constexpr ZpField::Type sfType = ZpField::SFString;
  static constexpr ZpField::Type mfType = ZpField::MFString;
  static constexpr int components = 1;
  static VbString sfDefault() { return VbString(); }
  static VbString mfDefault() { return VbString(); }
  // The lexer has already removed the quotes and resolved the escapes.
  static void setComponent(VbString& value, int, VbString const& token) { value = token; }
  static void setToken(VbString& value, int index, VbString const& token) {
    if (index == 0) value = token;
  }
  // Strings count as width 0 in list wrapping.
  static int write(FILE* file, VbString const& value) {
    ZpFieldText::writeQuoted(file, value.getString(), static_cast<size_t>(value.getLength()));
    return 0;
  }
  static bool equal(VbString const& a, VbString const& b) { return a == b; }
};

template <>
struct ZpValueTraits<VbImage> {
  static constexpr ZpField::Type sfType = ZpField::SFImage;
  static VbImage sfDefault() { return VbImage(); }
  // Width, height, components, then one pixel word per token.
  static void setToken(VbImage& value, int index, VbString const& token);
  // A width, height or components token as setToken reads it.
  static int32_t sizeOf(VbString const& token);
  // Width, height and components, then the pixels as hexadecimal words, one image
  // row per line below the field, so that what is written reads back as the same image.
  static int write(FILE* file, VbImage const& value, int indent, int step);
  static bool equal(VbImage const& a, VbImage const& b) { return a == b; }
};
