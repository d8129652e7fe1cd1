#pragma once

#include <string>
#include <vector>

#include "pxlSetLocalErrorHandler.h"

// Collects what the library reports while the object lives.
class ErrorLog {
 public:
  struct Report {
    int severity;
    std::string message;
  };

  ErrorLog();

  const std::vector<Report>& reports() const { return reports_; }
  std::vector<std::string> messages(int severity) const;
  bool contains(const std::string& part) const;
  size_t size() const { return reports_.size(); }
  void clear() { reports_.clear(); }
  // Every report, one per line, for failure output.
  std::string dump() const;

 private:
  static void collect(void* self, int severity, const char* message, char*);

  std::vector<Report> reports_;
  pxlSetLocalErrorHandler handler_;
};
