/*
 * Parses one input twice, each time with a new parser over the same dictionaries, and compares the
 * results, line numbers and top-level node counts. A difference aborts the run.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "AuditedMFNode.h"
#include "ZpNode.h"
#include "ZpParseOnlyContext.h"
#include "ZpVrmlError.h"
#include "ZpVrmlParser.h"

// Feeds the input to the parser whole and again in chunks whose size the input's
// length picks; both parses must end alike. Every outcome is written out as VRML, so
// a damaged tree shows up too.
namespace {

struct Outcome {
  int32_t result;
  int32_t line;
  int nodes;
};

Outcome parse(ZpParserDictionaries const& dictionaries, uint8_t const* data, size_t size, size_t chunk,
              std::FILE* sink) {
  ZpVrmlParser parser(nullptr, dictionaries);
  int32_t result = ZpVrmlNeedMore;
  for (size_t at = 0; at < size; at += chunk) {
    size_t const n = size - at < chunk ? size - at : chunk;
    result = parser.parse(reinterpret_cast<char const*>(data) + at, static_cast<long>(n), 0);
    // Accepted does not end the loop, as later chunks may still change the result; any other
    // result but NeedMore does.
    if (result != ZpVrmlNeedMore && result != ZpVrmlAccepted) break;
  }
  // A null chunk of length -1 marks the end of input. Empty input skips the loop and comes
  // straight here.
  if (result == ZpVrmlNeedMore || result == ZpVrmlAccepted) result = parser.parse(nullptr, -1, 0);
  // Recorded before the error report and the writing, so neither can affect the comparison.
  Outcome const outcome{result, parser.getLineNumber(), parser.getTopLevelNodes().getNum()};
  if (result != ZpVrmlAccepted) parser.reportError(result);
  AuditedMFNode const& nodes = parser.getTopLevelNodes();
  for (int i = 0; i < nodes.getNum(); ++i) nodes.get1LocalValue(i)->write(sink, 0, 4);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  static ZpParseOnlyContext* const context = new ZpParseOnlyContext(true);
  static std::FILE* const sink = std::fopen("/dev/null", "w");
  ZpParserDictionaries const dictionaries = context->dictionaries();
  Outcome const whole = parse(dictionaries, data, size, size == 0 ? 1 : size, sink);
  // Chunks are 1 to 61 bytes, never 0, which would stall the loop: 130 bytes give 9, so fourteen
  // full chunks and one of 4.
  Outcome const cut = parse(dictionaries, data, size, size % 61 + 1, sink);
  if (whole.result != cut.result || whole.line != cut.line || whole.nodes != cut.nodes) {
    std::fprintf(stderr, "whole: %d line %d nodes %d; in chunks of %zu: %d line %d nodes %d\n", whole.result,
                 whole.line, whole.nodes, size % 61 + 1, cut.result, cut.line, cut.nodes);
    std::abort();
  }
  return 0;
}
