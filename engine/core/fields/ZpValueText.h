#pragma once

class ZpField;

// Reads a value written as VRML text into a field, the way the parser hands its
// tokens over: blanks, commas and brackets separate tokens, quoted strings lose their
// quotes and escapes. Node classes give their defaults this way.
class ZpValueText {
public:
  // Replaces field's value by the one in text. "" leaves the field as it is; for
  // node fields only "NULL" or an empty list are meaningful. Answers false, with
  // the field unchanged, for an unterminated string.
  static bool assign(ZpField& field, char const* text);
};
