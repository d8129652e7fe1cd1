/*
 * Formats printf-style reports and passes each one to a single process-wide handler. pxlError
 * builds the text in a local buffer, takes a copy of the handler and its client data through
 * currentHandler, and calls the copy after the lock is released, so a handler may itself report an
 * error or install another handler without deadlock. The stock handlers filter by severity and
 * write through writeReport.
 */
#include "pxlError.h"

#include <atomic>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <mutex>

#include "detail/pxlDebugOutput.h"

namespace {

// The engine calls the library from two threads, so the handler pair is guarded;
// handlers themselves run outside the lock.
std::mutex gHandlerMutex;
// Starts non-null, so the environment is consulted only after a null handler has been set.
pxlErrorHandler gHandler = pxlRobustErrorHandler;
void* gClientData = nullptr;

enum InfoSwitch { kUndecided, kOff, kOn };
std::atomic<int> gInfoSwitch{kUndecided};

// Only presence counts: a variable set to 0 still counts as set.
bool envSet(const char* name) { return std::getenv(name) != nullptr; }

pxlErrorHandler chooseFromEnvironment() {
  if (envSet("PXL_SILENT")) return pxlSilentErrorHandler;
  if (envSet("PXL_ROBUST")) return pxlRobustErrorHandler;
  return pxlNaiveErrorHandler;
}

// Copies both values under one lock, so a handler is not paired with another's client data. A
// choice made from the environment is stored and stays until the handler is set again.
void currentHandler(pxlErrorHandler& handler, void*& clientData) {
  std::lock_guard<std::mutex> lock(gHandlerMutex);
  if (!gHandler) {
    gHandler = chooseFromEnvironment();
    gClientData = nullptr;
  }
  handler = gHandler;
  clientData = gClientData;
}

bool infoEnabled() {
  int state = gInfoSwitch.load();
  if (state == kUndecided) {
    const int decided = envSet("PXL_DEBUG") || envSet("PL_DEBUG") ? kOn : kOff;
    // Decided once; a racing thread that got there first wins.
    gInfoSwitch.compare_exchange_strong(state, decided);
    // A successful exchange leaves state at kUndecided, so without this reload the first caller
    // would not see its own decision.
    state = gInfoSwitch.load();
  }
  return state == kOn;
}

void writeReport(int severity, const char* message) {
  // Holds any message from pxlError, which has at most 255 characters; a much longer one passed
  // straight to a handler is cut and loses its newline.
  char line[512];
  std::snprintf(line, sizeof line, "PXL %s: %s\n", pxlSeverityName(severity), message ? message : "");
  pxlDebugOutput(line);
}

// Messages are formatted in the "C" numeric locale whatever the user's locale is.
locale_t cLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return loc;
}

}  // namespace

const char* pxlSeverityName(int severity) {
  switch (severity) {
    case pxlSevError: return "Error";
    case pxlSevFatal: return "Fatal error";
    case pxlSevWarning: return "Warning";
    case pxlSevInfo: return "Info";
  }
  return "(unrecognized severity)";
}

void pxlError(int severity, const char* format, ...) {
  char message[256];
  message[0] = '\0';
  if (format) {
    locale_t c = cLocale();
    // uselocale affects the calling thread only. If the "C" locale could not be created, the text
    // is formatted in the current one.
    locale_t previous = c ? uselocale(c) : locale_t(0);
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);  // longer texts are cut at 255
    va_end(args);
    // Restored before the handler runs, so the handler sees the caller's locale.
    if (c) uselocale(previous);
  }
  pxlErrorHandler handler;
  void* clientData;
  currentHandler(handler, clientData);
  handler(clientData, severity, message, nullptr);
}

void pxlSetErrorHandler(pxlErrorHandler handler, void* clientData) {
  std::lock_guard<std::mutex> lock(gHandlerMutex);
  gHandler = handler;
  gClientData = clientData;
}

void pxlGetErrorHandler(pxlErrorHandler* handler, void** clientData) {
  pxlErrorHandler h;
  void* data;
  currentHandler(h, data);
  if (handler) *handler = h;
  if (clientData) *clientData = data;
}

void pxlNaiveErrorHandler(void*, int severity, const char* message, char*) {
  if (severity == pxlSevInfo && !infoEnabled()) return;
  writeReport(severity, message);
}

void pxlRobustErrorHandler(void*, int severity, const char* message, char*) {
  if (severity == pxlSevInfo && !infoEnabled()) return;
  writeReport(severity, message);
}

void pxlSilentErrorHandler(void*, int severity, const char* message, char*) {
  if (severity == pxlSevFatal) writeReport(severity, message);
}
