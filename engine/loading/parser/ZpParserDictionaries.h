#pragma once

class VbDict;

// The three process-wide dictionaries a parser borrows: built-in prototypes
// (interned type name -> ZpVProto*), keywords and punctuation (interned text ->
// token code). A parser only reads them.
struct ZpParserDictionaries {
  VbDict* protos = nullptr;
  VbDict* keywords = nullptr;
  VbDict* punctuation = nullptr;
};
