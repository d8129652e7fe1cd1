/*
 * Feeds the scanner the database text line by line, following #include lines through a stack of
 * open files. fetch() reads from the top file, drops it at its end and continues with the one
 * below, while include() pushes a new one. A single counter numbers the lines across the files;
 * previousEndedLine_, fetchedAny_ and keepNumberAtDepth_ decide when it moves.
 */
#include "detail/pxlDatabaseLineSource.h"

#include <cerrno>
#include <cstring>

#include "pxlError.h"
#include "pxlStatus.h"

pxlDatabaseLineSource::pxlDatabaseLineSource(std::FILE* database)
    : counter_(1), previousEndedLine_(true), fetchedAny_(false), keepNumberAtDepth_(0) {
  files_.push_back(database);
}

pxlDatabaseLineSource::~pxlDatabaseLineSource() {
  // Index 0 is the caller's file and stays open.
  for (size_t i = 1; i < files_.size(); ++i) std::fclose(files_[i]);
}

bool pxlDatabaseLineSource::readPiece(std::FILE* f, std::string& piece) const {
  piece.clear();
  int c;
  // A line longer than kMaxPiece comes out in several pieces; a piece without a newline tells
  // fetch() that the line goes on.
  while (int(piece.size()) < kMaxPiece && (c = std::getc(f)) != EOF) {
    piece.push_back(char(c));
    if (c == '\n') break;
  }
  return !piece.empty();
}

void pxlDatabaseLineSource::include(const std::string& line) {
  // The path is the first run after the word that holds none of the delimiters,
  // so it may stand bare, in angle brackets or in either kind of quotes.
  static const char kDelimiters[] = " \t<>'\"\n";
  const size_t begin = line.find_first_not_of(kDelimiters, std::strlen("#include"));
  if (begin == std::string::npos) {
    pxlError(pxlSevWarning, "Malformed include statement in format database");
    return;
  }
  const size_t end = line.find_first_of(kDelimiters, begin);
  const std::string path = line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  if (int(files_.size()) >= kMaxOpen) {
    pxlError(pxlSevWarning, "Include files nested too deep in format database");
    return;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    char text[256];
    pxlStatusToString(pxlSystemStatus(errno, pxlDatabaseOpenFailed), text, sizeof text);
    pxlError(pxlSevError, "Couldn't open file format database include file: %s\n\t%s", path.c_str(), text);
    return;
  }
  files_.push_back(f);
  keepNumberAtDepth_ = int(files_.size());
}

bool pxlDatabaseLineSource::fetch(std::string& line, int& number) {
  for (;;) {
    std::FILE* top = files_.back();
    if (!readPiece(top, line)) {
      if (files_.size() == 1) return false;
      std::fclose(top);
      files_.pop_back();
      keepNumberAtDepth_ = 0;  // an empty include gave no first line
      continue;
    }
    const bool fromNewInclude = keepNumberAtDepth_ == int(files_.size());
    keepNumberAtDepth_ = 0;
    if (fetchedAny_ && previousEndedLine_ && !fromNewInclude) ++counter_;
    const bool startsLine = previousEndedLine_ || fromNewInclude;
    fetchedAny_ = true;
    previousEndedLine_ = line.back() == '\n';
    // An #include counts only at the start of a line and with its newline read; otherwise it
    // passes on as ordinary text.
    if (startsLine && previousEndedLine_ && line.compare(0, 8, "#include") == 0) {
      include(line);
      continue;
    }
    number = counter_;
    return true;
  }
}
