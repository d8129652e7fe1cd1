// A trivial SFFloat eventIn called through the language's processEvents, beside the same
// function called from C in a bare heap of the same interpreter.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "SField.h"
#include "VbArray.h"
#include "ZjsLanguage.h"
#include "ZpApp.h"
#include "ZpAppGlobals.h"
#include "ZpHeadApp.h"
#include "ZpNodeData.h"
#include "ZpScript.h"
#include "ScriptTestSupport.h"
#include "duktape.h"

namespace {

// Both benchmarks run this same text. The handler only stores its first argument, so the cost of
// the call itself dominates.
constexpr char source[] = "var x = 0; function set_fraction(v, t) { x = v; }";

void BM_ProcessEvents(benchmark::State& state) {
  std::string const config = (std::filesystem::temp_directory_path() / "hv-js-bench").string();
  std::filesystem::create_directories(config);
  // Set before the application starts, so that a start-up that reads the variable finds the
  // temporary directory.
  setenv("HALVORN_CONFIG", config.c_str(), 1);
  ZpHeadApp::startApplication(nullptr);
  ZpScript* node = scripttest::makeScript(nullptr, "Script { eventIn SFFloat set_fraction url \"vrmlscript:\" }");
  if (node == nullptr) {
    state.SkipWithError("no Script node");
    return;
  }
  ZpNodeData* const data = node->getNodeData();
  // The index is looked up once, and the one-element list built from it serves every iteration, so
  // neither is timed.
  unsigned short const index = data->getFieldIndex(VbString("set_fraction"), 0, 0);
  auto* language = new ZjsLanguage(nullptr);
  language->compile(source, static_cast<int32_t>(sizeof source - 1));
  language->initialize();
  VbArray<uint16_t> indexes;
  indexes.append(index);
  // The cast relies on set_fraction being declared SFFloat in the Script node above.
  auto* field = static_cast<SField<float>*>(data->getField(static_cast<int>(index)));
  float v = 0;
  for (auto _ : state) {
    // The new value is stored in the field first, then processEvents is told by index which field
    // has an event. The step of 0.001 makes each value differ from the one before.
    field->setLocalValue(v);
    v += 0.001f;
    language->processEvents(data, &indexes);
  }
  state.SetItemsProcessed(state.iterations());
  language->shutdown();
  language->release();
  node->unref();
  if (auto* app = static_cast<ZpApp*>(getZpApp(ZpAppTypeApp))) app->terminateApplication();
}
// The fixed count, the same as for the bare interpreter, takes v to about 1000 in both.
BENCHMARK(BM_ProcessEvents)->Iterations(1000000)->Unit(benchmark::kMillisecond);

void BM_BareInterpreter(benchmark::State& state) {
  duk_context* ctx = duk_create_heap_default();
  duk_eval_string_noresult(ctx, source);
  double v = 0;
  for (auto _ : state) {
    // The function is looked up by name on each pass, so that lookup is part of the measured time.
    duk_get_global_string(ctx, "set_fraction");
    duk_push_number(ctx, v);
    duk_push_number(ctx, 1000.0);
    v += 0.001;
    duk_pcall(ctx, 2);
    // duk_pcall replaces the function and its two arguments with one value, a result or an error;
    // without this pop the stack would grow on every iteration.
    duk_pop(ctx);
  }
  state.SetItemsProcessed(state.iterations());
  duk_destroy_heap(ctx);
}
BENCHMARK(BM_BareInterpreter)->Iterations(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
