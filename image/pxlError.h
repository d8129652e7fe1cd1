#pragma once

// Reporting through one replaceable, process-wide error handler. Nothing here ends
// the process: even a fatal error is only a label.

enum pxlSeverity : int {
  pxlSevError = 0,
  pxlSevFatal = 1,
  pxlSevWarning = 2,
  pxlSevInfo = 3,
};

// reserved is always null when the library calls a handler.
using pxlErrorHandler = void (*)(void* clientData, int severity, const char* message, char* reserved);

// Formats the message printf-style (at most 255 characters are kept) and hands it
// to the current handler, choosing one from the environment when none is set.
void pxlError(int severity, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A null handler makes the next use choose one again from the environment.
void pxlSetErrorHandler(pxlErrorHandler handler, void* clientData);

// When no handler is set, installs pxlSilentErrorHandler if PXL_SILENT is set, else
// pxlRobustErrorHandler if PXL_ROBUST is set, else pxlNaiveErrorHandler.
void pxlGetErrorHandler(pxlErrorHandler* handler, void** clientData);

// Stock handlers: "PXL <severity>: <message>" on the debugger output (standard
// error here). Information reports appear only when PXL_DEBUG or PL_DEBUG was set
// at the first one; the silent handler passes fatal errors only.
void pxlNaiveErrorHandler(void* clientData, int severity, const char* message, char* reserved);
void pxlRobustErrorHandler(void* clientData, int severity, const char* message, char* reserved);
void pxlSilentErrorHandler(void* clientData, int severity, const char* message, char* reserved);

// Display name of a severity; "(unrecognized severity)" for other values.
const char* pxlSeverityName(int severity);
