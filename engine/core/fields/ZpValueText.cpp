/*
 * Splits a text into tokens and hands them to a field by position. The whole text is tokenized
 * before the field is touched, which is what keeps the field unchanged when a quoted string does
 * not end.
 */
#include "ZpValueText.h"

#include <string>
#include <vector>

#include "MField.h"
#include "VbString.h"
#include "ZpField.h"

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '[' || c == ']'; }

bool tokenize(char const* text, std::vector<std::string>& tokens) {
  for (char const* p = text; *p != '\0';) {
    if (isSeparator(*p)) {
      ++p;
    } else if (*p == '"') {
      std::string token;
      for (++p; *p != '"'; ++p) {
        if (*p == '\0') return false;
        // A backslash just before the end of the text is not skipped over, so the loop still meets
        // the terminator and answers false.
        if (*p == '\\' && p[1] != '\0') ++p;
        token += *p;
      }
      ++p;
      tokens.push_back(std::move(token));
    } else {
      char const* start = p;
      while (*p != '\0' && *p != '"' && !isSeparator(*p)) ++p;
      tokens.emplace_back(start, p);
    }
  }
  return true;
}

}  // namespace

bool ZpValueText::assign(ZpField& field, char const* text) {
  if (text == nullptr || *text == '\0') return true;
  std::vector<std::string> tokens;
  if (!tokenize(text, tokens)) return false;
  bool const isList = field.getType() >= ZpField::multiOffset;
  // Emptied first, so that a shorter new value leaves no old elements behind.
  if (isList) static_cast<MField&>(field).setLocalNum(0, nullptr);
  if (field.getType() == ZpField::SFNode || field.getType() == ZpField::MFNode) return true;
  for (size_t i = 0; i < tokens.size(); ++i) field.setLocalValue(VbString(tokens[i]), static_cast<int>(i));
  return true;
}
