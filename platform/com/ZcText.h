#pragma once
// Text between automation strings and the "ANSI code page" (UTF-8), through the system
// layer's conversions.
#include <string>

#include "ZcVariant.h"

class ZcText {
public:
    // The first length characters (-1: up to the zero); "" for null.
    static std::string narrow(const OLECHAR* text, int length = -1);
    // A BSTR's whole text, zeros inside it included.
    static std::string narrowBstr(BSTR text);
    static std::u16string widen(const char* text);
    // A new BSTR of the text; null only when memory runs out.
    static BSTR allocate(const char* text);
};
