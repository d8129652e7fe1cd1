#include "ZpLanguage.h"

// Out of line, so that the class's tables live in the engine and every module shares them.
ZpLanguage::~ZpLanguage() = default;
