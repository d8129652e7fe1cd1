#pragma once

#include <string>

class ZpField;

// Fields of floats (SFFloat, SFColor, SFRotation, SFVec2f, SFVec3f and their lists) whose
// numbers a node can use: a number written within reach of a double but beyond a float's
// range reads as infinite, which no node can draw or move by.
class ZpFiniteValues {
public:
  // False when a number of field is infinite or not a number; true for every other
  // field type.
  static bool allFinite(ZpField const& field);
  // The value of a field of floats as a message shows it: "0 0 10", "[ ]",
  // "[ 0.25 1.6 0.75 ]", "[ 1 0 0, 0 1 0 ]"; "" for other field types.
  static std::string text(ZpField const& field);
};
