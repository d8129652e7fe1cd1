/*
 * Gathers library messages through a local error handler whose data pointer is the ErrorLog
 * itself; the static collect appends to reports_, and the queries scan it in order of arrival.
 */
#include "support/pxlErrorLog.h"

ErrorLog::ErrorLog() : handler_(&ErrorLog::collect, this) {}

void ErrorLog::collect(void* self, int severity, const char* message, char*) {
  // A null message is kept as an empty string, since std::string cannot be built from null.
  static_cast<ErrorLog*>(self)->reports_.push_back({severity, message ? message : ""});
}

std::vector<std::string> ErrorLog::messages(int severity) const {
  std::vector<std::string> out;
  for (const Report& r : reports_)
    if (r.severity == severity) out.push_back(r.message);
  return out;
}

bool ErrorLog::contains(const std::string& part) const {
  for (const Report& r : reports_)
    if (r.message.find(part) != std::string::npos) return true;
  return false;
}

std::string ErrorLog::dump() const {
  std::string s;
  for (const Report& r : reports_) s += std::to_string(r.severity) + ": " + r.message + "\n";
  return s;
}
