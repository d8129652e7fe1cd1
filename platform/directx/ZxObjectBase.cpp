/*
 * Gives each object its serial, log label and place in the live count, and formats arguments for
 * the log.
 */
#include "ZxObjectBase.h"

#include <cstdarg>
#include <cstdio>

ZxObjectBase::ZxObjectBase(const char* kind)
    : mSerial(ZxMachine::nextSerial()), mLabel(std::string(kind) + "#" + std::to_string(mSerial)) {
    // Paired with the destructor's objectGone(), so the live count follows construction and
    // destruction exactly.
    ZxMachine::objectMade();
}

ZxObjectBase::~ZxObjectBase() { ZxMachine::objectGone(); }

std::string ZxObjectBase::describe(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // Text beyond 255 characters is cut off.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string ZxObjectBase::describe(const RECT* rect) {
    if (!rect) return "all";
    return describe("(%d,%d)-(%d,%d)", rect->left, rect->top, rect->right, rect->bottom);
}
