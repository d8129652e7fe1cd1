#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Lines of the format database file and of the files it includes, in reading
// order. Handles "#include" lines itself and keeps the running line counter that
// messages quote.
class pxlDatabaseLineSource {
 public:
  static constexpr int kMaxPiece = 255;  // longer lines arrive in pieces
  static constexpr int kMaxOpen = 8;     // the database file and 7 nested includes

  // Takes the database file, which the caller still closes.
  explicit pxlDatabaseLineSource(std::FILE* database);
  ~pxlDatabaseLineSource();
  pxlDatabaseLineSource(const pxlDatabaseLineSource&) = delete;
  pxlDatabaseLineSource& operator=(const pxlDatabaseLineSource&) = delete;

  // The next line (with its newline when it has one) and its number; false at the
  // end of the database file.
  bool fetch(std::string& line, int& number);

 private:
  bool readPiece(std::FILE* f, std::string& piece) const;
  void include(const std::string& line);

  std::vector<std::FILE*> files_;  // [0] is the database file (not owned)
  int counter_;
  bool previousEndedLine_;  // the previous piece ended with a newline
  bool fetchedAny_;
  int keepNumberAtDepth_;   // the first line of a just-opened include keeps the number
};
