#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "ZpParseOnlyContext.h"
#include "ZpVrmlError.h"
#include "ZpVrmlLexer.h"
#include "ZpVrmlParser.h"
#include "ZpVrmlTokenSink.h"

// Parse speed on a large generated world: nested Transforms around big
// IndexedFaceSets, interpolators and routes. HALVORN_BENCH_WORLD names a world to
// read instead; otherwise a 20 MB one is generated once per run.
namespace {

constexpr size_t chunkSize = 256000;  // what the host hands over per write

std::string const& world() {
  static std::string const text = [] {
    std::string path;
    if (char const* given = std::getenv("HALVORN_BENCH_WORLD")) {
      path = given;
    } else {
      char name[] = "/tmp/parser_bench_XXXXXX";
      int const fd = mkstemp(name);
      if (fd >= 0) close(fd);
      path = name;
      std::string const command =
          std::string("python3 '") + HALVORN_WORLD_GENERATOR + "' --size-mb 20 '" + path + "'";
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not generate the world\n");
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    if (std::getenv("HALVORN_BENCH_WORLD") == nullptr) std::remove(path.c_str());
    return data.str();
  }();
  return text;
}

ZpParseOnlyContext& context() {
  static ZpParseOnlyContext builtins(true);
  return builtins;
}

// The whole parse: lexer, grammar and the placeholder nodes with their values.
void BM_ParseWorld(benchmark::State& state) {
  std::string const& text = world();
  if (text.empty()) {
    state.SkipWithError("no world");
    return;
  }
  for (auto _ : state) {
    ZpVrmlParser parser(nullptr, context().dictionaries());
    int32_t result = ZpVrmlNeedMore;
    for (size_t at = 0; at < text.size() && result == ZpVrmlNeedMore; at += chunkSize) {
      size_t const n = std::min(chunkSize, text.size() - at);
      result = parser.parse(text.data() + at, static_cast<long>(n), 0);
    }
    if (result == ZpVrmlNeedMore) result = parser.parse(nullptr, -1, 0);
    if (result != ZpVrmlAccepted) {
      state.SkipWithError("parse failed");
      parser.reportError(result);
      return;
    }
    benchmark::DoNotOptimize(parser.getTopLevelNodes().getNum());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseWorld)->Unit(benchmark::kMillisecond)->UseRealTime();

class CountingSink : public ZpVrmlTokenSink {
public:
  int32_t step(int32_t token, bool&) override {
    ++count;
    return token == 174 ? ZpVrmlAccepted : ZpVrmlNeedMore;
  }
  int64_t count = 0;
};

// The lexer alone, for the share of the parse it takes.
void BM_LexWorld(benchmark::State& state) {
  std::string const& text = world();
  ZpParserDictionaries const dictionaries = context().dictionaries();
  for (auto _ : state) {
    ZpVrmlLexer lexer(dictionaries.keywords, dictionaries.punctuation);
    CountingSink sink;
    for (size_t at = 0; at < text.size(); at += chunkSize) {
      size_t const n = std::min(chunkSize, text.size() - at);
      lexer.lex(text.data() + at, n, sink);
    }
    lexer.finish(sink);
    benchmark::DoNotOptimize(sink.count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LexWorld)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
