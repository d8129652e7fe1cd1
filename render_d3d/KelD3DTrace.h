#pragma once
// Diagnostics of the render back-end: traces to the debugger output, result names, and the
// warning hook (silent unless a test captures it).
#include <functional>
#include <string>

#include "ZxDirectXTypes.h"

// Writes "D3D: " + text + "\r\n" to the debugger output when level is above the threshold.
void traceD3D(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Nothing for result 0; otherwise the result's name, then the caller's text, at level 2.
void traceD3DError(HRESULT result, const char* format, ...) __attribute__((format(printf, 2, 3)));
// traceD3DError with the "File = ..., Line = ..." text every caller gives.
void traceD3DFailure(HRESULT result, const char* module, long line);
// The result's name into buffer (at most size - 1 characters and a null); 0 when buffer is
// null or size is not positive, else 1.
int errorName(HRESULT result, char* buffer, int size);

// Receives the layer's warnings and discards them.
void warnD3D(const char* text);
// While set, every warning goes to it; null ends the capture.
void setD3DWarningCapture(std::function<void(const std::string&)> capture);
