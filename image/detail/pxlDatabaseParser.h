#pragma once

#include "detail/pxlDatabaseScanner.h"

class pxlDatabaseEntry;
class pxlMatchNode;
class pxlNameDict;

// Reads the clauses of the format database file into entries of the dictionary.
// Stops at the first error, which it reports with the line and a caret; entries
// made before it stay.
class pxlDatabaseParser {
 public:
  // Nesting that would take the parse deeper than this many states is refused.
  static constexpr int kMaxDepth = 10000;

  pxlDatabaseParser(pxlDatabaseScanner& scanner, pxlNameDict* dict) : scanner_(scanner), dict_(dict) {}

  // True when the whole file parsed.
  bool parse();

 private:
  using Token = pxlDatabaseScanner::Token;

  void advance() { token_ = scanner_.next(); }
  bool fail(const char* what);
  bool parseAttributes(pxlDatabaseEntry* entry);
  bool parseSuffixes(pxlDatabaseEntry* entry);
  pxlMatchNode* parseExpression();
  pxlMatchNode* parseComparison();
  pxlMatchNode* parseNumberOperand();
  pxlMatchNode* parseStringOperand();
  bool parseOffsetArguments(int count, int values[2]);

  pxlDatabaseScanner& scanner_;
  pxlNameDict* dict_;
  Token token_;
};
