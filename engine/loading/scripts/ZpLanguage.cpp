#include "ZpLanguage.h"

// Out of line, so that the class's tables live in the engine and every module shares them.
ZpLanguage::~ZpLanguage() = default;

std::string ZpLanguage::lineText(int32_t line) const {
  std::string text = "line " + std::to_string(line);
  if (!sourceFile_.isEmpty()) text += " of '" + sourceFile_.str() + "'";
  return text;
}
