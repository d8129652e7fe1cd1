/*
 * Runs one Script node's JavaScript in a Duktape heap of its own, under limits of memory and time.
 * Compiling makes the heap, loads the shared prelude and keeps the script's top level unrun; the
 * first initialize or event then defines the declared fields and runs it once. Script functions
 * run through call, which sets the deadline, reports a failure and, at the outermost level,
 * flushes the queued outputs to the scene. The allocator hooks and the interpreter's timeout check
 * set flags for time and memory, from which report picks the message and decides whether the
 * script is stopped. Totals shared by the scene's scripts are kept in world_.
 */
#include "ZjsLanguage.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "SField.h"
#include "VbName.h"
#include "VbTime.h"
#include "ZjsFieldValues.h"
#include "ZjsHeapProbe.h"
#include "ZjsNatives.h"
#include "ZjsProtectedCall.h"
#include "ZjsWorldScripts.h"
#include "ZpCallDeadline.h"
#include "ZpField.h"
#include "ZpEnvSetting.h"
#include "ZpLog.h"
#include "ZpLoopTimer.h"
#include "ZpNode.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeData.h"
#include "ZpSceneAPI.h"
#include "ZpSceneManager.h"
#include "ZpSizeSetting.h"

extern char const zjsPreludeText[];

namespace {

constexpr uint32_t syntaxError = 0xc0000700u;
constexpr uint32_t scriptError = 0xc0000701u;
constexpr uint32_t overrunError = 0xc0000702u;
constexpr uint32_t memoryError = 0xc0000703u;
constexpr uint32_t missingFunctionWarning = 0x80000704u;
constexpr uint32_t directOutputWarning = 0x80000705u;
constexpr uint32_t heapError = 0xc0000706u;

// Totals over the heaps of all instances in the process; bytes_ holds the share of one instance.
std::atomic<int64_t> heapCount{0};
std::atomic<int64_t> heapBytes{0};

// The file name the world's script is compiled under, so that its functions can be told
// from the prelude's.
constexpr char scriptFile[] = "world script";

// Each block carries its size in front, so the heap's bytes can be counted.
constexpr size_t headerSize = alignof(std::max_align_t);

// The whole text has to be a number: "2.5" gives 2.5, while "5s", "0" and "inf" give a warning and
// 5. Unset or empty gives 5 without a warning.
double budgetSeconds() {
  char const* text = std::getenv("HALVORN_SCRIPT_TIMEOUT");
  if (text == nullptr || *text == '\0') return 5.0;
  char* end = nullptr;
  double const seconds = std::strtod(text, &end);
  if (end != text && *end == '\0' && seconds > 0 && std::isfinite(seconds)) return seconds;
  ZpEnvSetting::warnBad("HALVORN_SCRIPT_TIMEOUT", text, "is not a number of seconds above 0", "5 s");
  return 5.0;
}

size_t memoryCap() {
  char const* text = std::getenv("HALVORN_SCRIPT_MEMORY");
  constexpr size_t fallback = size_t{256} << 20;
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  errno = 0;
  unsigned long long const bytes = std::strtoull(text, &end, 10);
  // strtoull skips leading spaces and accepts a minus sign, turning "-1" into a huge number, so
  // the first character must be a digit. errno catches a number too large for the type.
  if (std::isdigit(static_cast<unsigned char>(text[0])) && *end == '\0' && errno == 0 && bytes > 0)
    return static_cast<size_t>(bytes);
  ZpEnvSetting::warnBad("HALVORN_SCRIPT_MEMORY", text, "is not a number of bytes above 0", "268435456");
  return fallback;
}

void* heapAlloc(void* udata, duk_size_t size) { return static_cast<ZjsLanguage*>(udata)->allocate(size); }
void* heapRealloc(void* udata, void* block, duk_size_t size) {
  return static_cast<ZjsLanguage*>(udata)->reallocate(block, size);
}
void heapFree(void* udata, void* block) { static_cast<ZjsLanguage*>(udata)->deallocate(block); }

void heapFatal(void*, char const* message) {
  // Only reached for an error outside every protected call: nothing can continue.
  ZpLog::postFatal(heapError, "JavaScript heap failed: %s", message != nullptr ? message : "");
  // Duktape requires that a fatal handler does not return.
  std::abort();
}

// The prelude compiled once per process, loaded into each heap as bytecode.
std::string const& preludeBytecode() {
  static std::once_flag once;
  static std::string bytecode;
  // The block runs once, so after a failure the bytecode stays empty for the life of the process
  // and compile refuses each script.
  std::call_once(once, [] {
    duk_context* scratch = duk_create_heap_default();
    if (scratch == nullptr) return;
    duk_push_string(scratch, "prelude");
    // Evaluating the text yields a function, and that function is what gets dumped. Each heap can
    // then call it with its own natives.
    if (duk_pcompile_string_filename(scratch, DUK_COMPILE_EVAL, zjsPreludeText) == 0 &&
        duk_pcall(scratch, 0) == DUK_EXEC_SUCCESS && duk_is_function(scratch, -1)) {
      duk_dump_function(scratch);
      duk_size_t size = 0;
      void* data = duk_get_buffer(scratch, -1, &size);
      // The bytes belong to the scratch heap and go with it, so they are copied out before it is
      // destroyed.
      bytecode.assign(static_cast<char const*>(data), size);
    } else {
      ZpLog::postError(heapError, "JavaScript prelude failed: %s", duk_safe_to_string(scratch, -1));
    }
    duk_destroy_heap(scratch);
  });
  return bytecode;
}

// An error object reads as its name and message, another object thrown as its message
// when it has one, anything else as its string.
duk_ret_t thrownText(duk_context* ctx, void*) {
  if (duk_is_object(ctx, -1) && !duk_is_error(ctx, -1)) {
    duk_get_prop_string(ctx, -1, "message");
    if (duk_is_string(ctx, -1)) return 1;
    duk_pop(ctx);
  }
  // This may run a toString the script defined, which can throw or loop. The caller therefore
  // needs a protected call with the deadline still open.
  duk_to_string(ctx, -1);
  return 1;
}

// Duktape replaces the thrown value with what this handler returns. Returning 1 hands back the
// argument on top of the stack, so the value passes through unchanged.
duk_ret_t noteThrown(duk_context* ctx) {
  ZjsLanguage::of(ctx)->noteThrow();
  return 1;
}

// The script's global function name to call with no arguments; nothing to call when it has
// none.
auto globalFunction(char const* name) {
  // Gives a prepare step for call: 0 is the number of arguments, -1 makes call skip the function.
  // The name is kept as a bare pointer and must outlive the step.
  return [name](duk_context* c) -> duk_idx_t {
    duk_get_global_string(c, name);
    return duk_is_function(c, -1) ? 0 : -1;
  };
}

}  // namespace

// Duktape asks this from time to time while it runs bytecode, and a 1 raises an error in the
// script. The scratch heap that compiles the prelude has null user data and so no time limit.
extern "C" int zjsExecTimeoutCheck(void* udata) {
  return udata != nullptr && static_cast<ZjsLanguage*>(udata)->timeIsUp() ? 1 : 0;
}

ZjsLanguage::ZjsLanguage(ZpSceneAPI* sceneAPI)
    : ZpLanguage(sceneAPI), cap_(memoryCap()), budget_(budgetSeconds()), world_(ZjsWorldScripts::join(sceneAPI)) {}

ZjsLanguage::~ZjsLanguage() {
  // The heap goes first, because freeing its blocks still reports to world_ through deallocate.
  destroyHeap();
  ZjsWorldScripts::leave(world_);
}

int64_t ZjsLanguage::liveHeaps() { return heapCount.load(); }
int64_t ZjsLanguage::liveBytes() { return heapBytes.load(); }

// The allocator's user data is the instance given to duk_create_heap, so a native function that
// has just a context finds its owner here.
ZjsLanguage* ZjsLanguage::of(duk_context* ctx) {
  duk_memory_functions functions{};
  duk_get_memory_functions(ctx, &functions);
  return static_cast<ZjsLanguage*>(functions.udata);
}

// On null the heap collects its garbage and tries again before it raises an error. All limits are
// checked before malloc, so a refused request leaves the counts untouched.
void* ZjsLanguage::allocate(size_t size) {
  if (size == 0) return nullptr;
  if (lateForAllocation(size)) return nullptr;
  // Testing the size alone first keeps a huge request from wrapping the sum. With a cap of 1000
  // and 900 held, 100 more bytes pass and 101 are refused.
  if (capped_ && (size > cap_ || bytes_ + size > cap_)) {
    noteOverrun();
    return nullptr;
  }
  if (capped_ && !world_->mayHold(size)) {
    worldOverrun_ = true;
    noteOverrun();
    return nullptr;
  }
  // The header is as large as the strictest basic alignment, so the address after it is aligned as
  // well as malloc's own.
  auto* block = static_cast<char*>(std::malloc(size + headerSize));
  if (block == nullptr) {
    outOfMemory_ = true;
    return nullptr;
  }
  std::memcpy(block, &size, sizeof size);
  bytes_ += size;
  heapBytes += static_cast<int64_t>(size);
  world_->held(static_cast<int64_t>(size));
  return block + headerSize;
}

void ZjsLanguage::deallocate(void* block) {
  if (block == nullptr) return;
  char* const start = static_cast<char*>(block) - headerSize;
  size_t size = 0;
  std::memcpy(&size, start, sizeof size);
  bytes_ -= size;
  heapBytes -= static_cast<int64_t>(size);
  world_->held(-static_cast<int64_t>(size));
  std::free(start);
}

// On failure the old block stays valid and counted, since the header and the totals change after
// realloc has succeeded.
void* ZjsLanguage::reallocate(void* block, size_t size) {
  if (block == nullptr) return allocate(size);
  if (size == 0) {
    deallocate(block);
    return nullptr;
  }
  char* const start = static_cast<char*>(block) - headerSize;
  size_t old = 0;
  std::memcpy(&old, start, sizeof old);
  // Shrinking is let through even when the time is up or the cap is reached, as it can help a full
  // heap. For growth the limits count just the difference: from 100 to 160 bytes needs room for
  // 60.
  if (size > old && lateForAllocation(size)) return nullptr;
  if (capped_ && size > old && (size - old > cap_ || bytes_ + (size - old) > cap_)) {
    noteOverrun();
    return nullptr;
  }
  if (capped_ && size > old && !world_->mayHold(size - old)) {
    worldOverrun_ = true;
    noteOverrun();
    return nullptr;
  }
  auto* moved = static_cast<char*>(std::realloc(start, size + headerSize));
  if (moved == nullptr) {
    outOfMemory_ = true;
    return nullptr;
  }
  std::memcpy(moved, &size, sizeof size);
  bytes_ = bytes_ - old + size;
  heapBytes += static_cast<int64_t>(size) - static_cast<int64_t>(old);
  world_->held(static_cast<int64_t>(size) - static_cast<int64_t>(old));
  return moved + headerSize;
}

// Once set, timedOut_ keeps this true until the call ends, so a script that catches the timeout
// error gets another at the next check. Outside a call there is no deadline to compare with.
bool ZjsLanguage::timeIsUp() {
  if (!inCall_) return false;
  if (!timedOut_ && (std::chrono::steady_clock::now() > deadline_ || stepTimeIsUp())) noteTimeout();
  return timedOut_;
}

bool ZjsLanguage::stepTimeIsUp() {
  if (!stepTimed_ || stepCut_) return stepCut_;
  // The time this call has used so far is the thread's clock now less its reading when the call
  // began. The world adds that to the step's total only when call hands it to spent.
  stepCut_ = world_->stepSpentBy(step_, ZjsWorldScripts::threadSeconds() - callStarted_);
  return stepCut_;
}

// The interpreter's own check comes between bytecode instructions, so a built-in that works long
// inside one instruction is caught here, through the memory it asks for.
bool ZjsLanguage::lateForAllocation(size_t size) {
  if (!inCall_) return false;
  if (timedOut_) return true;
  // The clock is read for every large block and every sixteenth small one.
  if (size < 4096 && (++allocations_ & 15u) != 0) return false;
  if (std::chrono::steady_clock::now() <= deadline_ && !stepTimeIsUp()) return false;
  noteTimeout();
  return true;
}

void ZjsLanguage::noteTimeout() {
  timedOut_ = true;
  // The line is taken now because the script's activations are unwound by the time report runs.
  timeoutLine_ = currentLine();
  // The failed allocation may be caught; the next instruction ends the call for good.
  zjsInterruptSoon(ctx_);
}

int ZjsLanguage::currentLine() {
  // ctx_ is still null while duk_create_heap makes its first allocations, so there is no running
  // code to ask.
  int const line = ctx_ != nullptr ? zjsCurrentLine(ctx_, scriptFile) : 0;
  return line > 0 ? line + getBaseLineNo() : 0;
}

void ZjsLanguage::noteOverrun() {
  // The first refusal sets the line. The heap retries after a collection, and a later refusal may
  // come from another place.
  if (!outOfMemory_) memoryLine_ = currentLine();
  outOfMemory_ = true;
}

// The latest throw wins, so a value that is caught and thrown again is reported where it was last
// thrown.
void ZjsLanguage::noteThrow() { thrownLine_ = currentLine(); }

void ZjsLanguage::destroyHeap() {
  if (ctx_ != nullptr) {
    duk_destroy_heap(ctx_);
    ctx_ = nullptr;
    --heapCount;
  }
  // Node references are let go after the heap, whose objects may still carry pointers to those
  // nodes. A second call finds no heap and does no harm to the count.
  holder_.releaseAll();
}

ZpNode* ZjsLanguage::scriptNode() const { return data_ != nullptr ? data_->getNode() : nullptr; }

void ZjsLanguage::release() { delete this; }

// Returns 1 when the script is ready to start and 0 when it is refused. Each failure after the
// heap is made destroys it again, and ensureStarted then finds compiled_ false and stops the
// script.
uint32_t ZjsLanguage::compile(char const* source, int32_t length) {
  std::string const& prelude = preludeBytecode();
  if (prelude.empty()) return 0;
  // A heap more would pass what all the scene's scripts may hold: the script is not run.
  // An empty heap takes about 300 KB; one started with less room would be refused its
  // first blocks, each after a collection of the heap, and thousands of such scripts would
  // take minutes to fail.
  constexpr size_t kHeapRoom = size_t{1} << 20;
  if (!world_->mayHold(kHeapRoom)) {
    worldOverrun_ = true;
    reportWorldHeap(getName().getString());
    return 0;
  }
  // The heap's own making is not held to the cap: an allocation it is refused there ends
  // the process, as no protected call can be open yet.
  capped_ = false;
  ctx_ = duk_create_heap(&heapAlloc, &heapRealloc, &heapFree, this, &heapFatal);
  capped_ = true;
  if (ctx_ == nullptr) {
    ZpLog::postError(memoryError, "Script '%s': no memory for its JavaScript heap", getName().getString());
    return 0;
  }
  ++heapCount;
  // Setting the heap up allocates in it: a heap too small for the prelude or the script
  // fails here, in a protected call (outside one, an error ends the process).
  if (source == nullptr || length < 0) length = 0;
  bool preluded = false;
  bool const made = ZjsProtectedCall::run(ctx_, [&](duk_context* c) -> duk_ret_t {
    // The prelude makes the field objects, Browser and the natives' script side.
    void* const buffer = duk_push_fixed_buffer(c, prelude.size());
    std::memcpy(buffer, prelude.data(), prelude.size());
    duk_load_function(c);
    // The prelude's function takes the natives and returns the helper object, kept as "H". "P" is
    // the array in which queueNodeEvent parks values until flush. Hidden symbols keep both apart
    // from the script's ordinary global names.
    ZjsNatives::push(c);
    duk_call(c, 1);
    duk_put_global_string(c, DUK_HIDDEN_SYMBOL("H"));
    duk_push_array(c);
    duk_put_global_string(c, DUK_HIDDEN_SYMBOL("P"));
    // Every thrown value notes where the script stood.
    duk_get_global_string(c, "Duktape");
    duk_push_c_function(c, &noteThrown, 1);
    duk_put_prop_string(c, -2, "errThrow");
    duk_pop(c);
    // Tells the two kinds of failure apart: an error before this point is the prelude's, one after
    // it comes from compiling the script.
    preluded = true;
    duk_push_string(c, scriptFile);
    duk_compile_lstring_filename(c, 0, length > 0 ? source : "", static_cast<duk_size_t>(length));
    // The compiled top level waits here, uncalled, until runTopLevel.
    duk_put_global_string(c, DUK_HIDDEN_SYMBOL("main"));
    return 0;
  });
  // Memory is looked at first, since a refused allocation also arrives as an ordinary error and
  // would otherwise be logged as a prelude or syntax error.
  if (!made && outOfMemory_ && worldOverrun_) {
    reportWorldHeap(getName().getString());
    destroyHeap();
    return 0;
  }
  if (!made && outOfMemory_) {
    ZpLog::postError(memoryError, "Script '%s': its memory limit of %zu bytes is too small to set it up",
                     getName().getString(), cap_);
    destroyHeap();
    return 0;
  }
  if (!made && !preluded) {
    ZpLog::postError(heapError, "Script '%s': JavaScript prelude failed: %s", getName().getString(),
                     duk_safe_to_string(ctx_, -1));
    destroyHeap();
    return 0;
  }
  if (!made) {
    std::string text;
    int line = 0;
    (void)ZjsProtectedCall::run(ctx_, [&](duk_context* c) -> duk_ret_t {
      text = duk_safe_to_string(c, -1);
      line = lineOf(-1);
      return 0;
    });
    // Each protected run leaves one value on the stack, its result or its error. This removes the
    // result of the reading; the pop further down removes the syntax error itself.
    duk_pop(ctx_);
    // The message carries a line counted within the script's text alone. It is cut off because the
    // log line names the shifted one.
    auto const at = text.find(" (line ");
    if (at != std::string::npos) text.erase(at);
    ZpLog::postError(syntaxError, "Syntax error in Script '%s' at %s: %s", getName().getString(),
                     lineText(line).c_str(), text.c_str());
    duk_pop(ctx_);
    destroyHeap();
    return 0;
  }
  duk_pop(ctx_);
  compiled_ = true;
  return 1;
}

// Notes the index alone; the value is read when the script starts, so a change made before then is
// seen. The order of the calls is the order in which the fields are defined.
void ZjsLanguage::addField(ZpNodeData* data, unsigned short index) {
  data_ = data;
  declared_.push_back({index, false});
}

void ZjsLanguage::addEventOut(ZpNodeData* data, unsigned short index) {
  data_ = data;
  declared_.push_back({index, true});
}

bool ZjsLanguage::ensureStarted() {
  if (started_) return !stopped_;
  // Set before any script code runs, so a call that comes back in here during the start does not
  // define the fields or run the top level a second time.
  started_ = true;
  if (!compiled_ || ctx_ == nullptr) {
    stopped_ = true;
    return false;
  }
  if (data_ != nullptr) {
    // Each field has a protected run and a time budget of its own, so one that fails is logged and
    // the rest are still defined.
    for (Declared const& d : declared_) {
      ZpField* const field = data_->getField(static_cast<int>(d.index));
      if (field == nullptr) continue;
      field->pullValues(data_, static_cast<short>(d.index));
      // A large value may not fit the script's heap.
      bool const set = budgeted([&](duk_context* c) -> duk_ret_t {
        duk_get_global_string(c, DUK_HIDDEN_SYMBOL("H"));
        duk_get_prop_string(c, -1, "defField");
        // duk_call_method wants the function below its this value. The swap turns helper object,
        // function into function, helper object.
        duk_swap_top(c, -2);
        duk_push_int(c, d.index);
        duk_push_string(c, data_->getFieldName(d.index).getString());
        duk_push_int(c, field->getType());
        ZjsFieldValues::push(c, field->pullFromRoutes(data_, static_cast<short>(d.index)));
        duk_push_boolean(c, d.eventOut);
        duk_call_method(c, 5);
        return 0;
      });
      if (!set)
        ZpLog::postError(scriptError, "Script '%s': field '%s' not set up: %s", getName().getString(),
                         data_->getFieldName(d.index).getString(), duk_safe_to_string(ctx_, -1));
      duk_pop(ctx_);
    }
  }
  return runTopLevel();
}

bool ZjsLanguage::runTopLevel() {
  bool const ok = call([](duk_context* c) -> duk_idx_t {
    duk_get_global_string(c, DUK_HIDDEN_SYMBOL("main"));
    return 0;
  });
  // The top level runs once, whether it succeeds or throws, so its code is let go here and the
  // heap can collect it.
  duk_push_undefined(ctx_);
  duk_put_global_string(ctx_, DUK_HIDDEN_SYMBOL("main"));
  // Skipped for its step's time, the script never starts.
  if (skipped_) stopped_ = true;
  // After an ordinary error this is false for the present start, but stopped_ stays false. Later
  // events are therefore still delivered to the functions the script has.
  return ok && !stopped_;
}

void ZjsLanguage::initialize() {
  if (!ensureStarted()) return;
  // The script has started: its shutdown is owed from here on.
  initialized_ = true;
  // One whose initialize threw is owed no shutdown.
  initialized_ = call(globalFunction("initialize"));
  // A script whose initialize was passed over for the step's time is stopped for good instead of
  // running on uninitialized.
  if (skipped_) stopped_ = true;
}

void ZjsLanguage::shutdown() {
  if (!initialized_ || stopped_ || ctx_ == nullptr) return;
  // Cleared before the call, so shutdown runs at most once even if the script's own code leads
  // back here.
  initialized_ = false;
  call(globalFunction("shutdown"));
}

void ZjsLanguage::eventsProcessed() {
  // Unlike processEvents this does not start the script: one that has not started yet has no
  // events to follow up.
  if (!started_ || stopped_ || ctx_ == nullptr) return;
  call(globalFunction("eventsProcessed"));
}

void ZjsLanguage::processEvents(ZpNodeData* data, VbArray<uint16_t>* eventInIndexes) {
  if (data == nullptr || eventInIndexes == nullptr) return;
  if (data_ == nullptr) data_ = data;
  if (!ensureStarted()) return;
  ZpSceneAPI* const api = getSceneAPI();
  VbTime const* const now = api != nullptr ? api->getEventTime() : nullptr;
  // The events of one batch share this time stamp; it is 0 when the scene gives no event time.
  double const timestamp = now != nullptr ? now->getValue() : 0.0;
  for (uint16_t index : *eventInIndexes) {
    // An earlier event of the same batch may have run the script over a limit.
    if (stopped_) return;
    ZpField* const field = data->getField(static_cast<int>(index));
    if (field == nullptr) continue;
    char const* const name = data->getFieldName(index).getString();
    // A routed value may still sit in its source.
    field->pullValues(data, static_cast<short>(index));
    bool missing = false;
    call([&](duk_context* c) -> duk_idx_t {
      duk_get_global_string(c, name);
      if (!duk_is_function(c, -1)) {
        missing = true;
        return -1;
      }
      ZpField::Type const type = field->getType();
      switch (type) {
        case ZpField::SFBool:
        case ZpField::SFFloat:
        case ZpField::SFInt32:
        case ZpField::SFTime:
        case ZpField::SFString: ZjsFieldValues::push(c, field); break;
        // The remaining types go through the prelude's helper, which gets the type number and the
        // plain value. Its result takes the place of the value as the first argument.
        default:
          duk_get_global_string(c, DUK_HIDDEN_SYMBOL("H"));
          duk_get_prop_string(c, -1, "inn");
          duk_swap_top(c, -2);
          duk_push_int(c, type);
          ZjsFieldValues::push(c, field);
          duk_call_method(c, 2);
      }
      duk_push_number(c, timestamp);
      return 2;
    });
    // The set remembers the index, so each eventIn without a function is warned about once and not
    // at every event.
    if (missing && missingWarned_.insert(index).second)
      warnAboutScript(missingFunctionWarning, "No function for eventIn '" + std::string(name) + "'");
  }
}

// Runs body under the time budget, without the step accounting, report and flush that call adds.
// The result or error stays on the stack for the caller to read and pop. Inside a running call it
// sets no new deadline, so the outer one goes on counting.
template <typename Body>
bool ZjsLanguage::budgeted(Body const& body) {
  bool const outer = !inCall_;
  bool const late = timedOut_;
  if (outer) {
    auto const budget = std::chrono::duration<double>(budget_);
    deadline_ = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(budget);
    inCall_ = true;
    timedOut_ = false;
  }
  bool const ok = ZjsProtectedCall::run(ctx_, body);
  if (outer) {
    inCall_ = false;
    // The flag was cleared to give body a full budget. An earlier timeout is put back so that it
    // is not forgotten.
    timedOut_ = timedOut_ || late;
  }
  return ok;
}

// prepare pushes the function and its arguments and returns their number, or a negative number
// when there is nothing to call, which counts as success. False means that the world refused the
// call or that it threw. The value stack ends as it began.
template <typename Prepare>
bool ZjsLanguage::call(Prepare const& prepare) {
  // A call made while another is running shares the outer one's deadline and step accounting, so
  // nesting cannot win the script more time.
  bool const outer = !inCall_;
  if (outer) {
    // The calls of one step of world time share what all the scene's scripts may take in it.
    ZpSceneAPI* const api = getSceneAPI();
    VbTime const* const now = api != nullptr ? api->getEventTime() : nullptr;
    step_ = now != nullptr ? *now : VbTime();
    if (!world_->mayCall(step_, getName().getString())) {
      skipped_ = true;
      return false;
    }
    stepTimed_ = true;
    stepCut_ = false;
    callStarted_ = ZjsWorldScripts::threadSeconds();
    auto const budget = std::chrono::duration<double>(budget_);
    deadline_ = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(budget);
    inCall_ = true;
  }
  // An outer call may already have noted a throw. Its line is set aside so that a nested failure
  // does not replace it.
  int const outerThrow = thrownLine_;
  thrownLine_ = 0;
  bool ok = false;
  {
    // The engine's work the call starts (a parse, a build, a node's text) ends with the budget.
    std::optional<ZpCallDeadline> budget;
    if (outer) budget.emplace(deadline_);
    ok = ZjsProtectedCall::run(ctx_, [&](duk_context* c) -> duk_ret_t {
      duk_idx_t const nargs = prepare(c);
      if (nargs < 0) return 0;
      duk_call(c, nargs);
      return 1;
    });
  }
  // Still within the budget: a thrown object's own text is script code too.
  if (!ok) report();
  thrownLine_ = outerThrow;
  if (outer) {
    // Closed before flush, which opens a budget of its own and whose deliveries may start new
    // outermost calls of this script.
    inCall_ = false;
    stepTimed_ = false;
    world_->spent(step_, ZjsWorldScripts::threadSeconds() - callStarted_);
  }
  duk_pop(ctx_);
  // Outputs set in nested calls wait for the outermost one, so other nodes see them after the
  // script's code has returned.
  if (outer) flush();
  return ok;
}

int ZjsLanguage::lineOf(duk_idx_t error) {
  int line = 0;
  if (duk_is_object(ctx_, error)) {
    duk_get_prop_string(ctx_, error, "lineNumber");
    line = duk_is_number(ctx_, -1) ? duk_get_int(ctx_, -1) : 0;
    duk_pop(ctx_);
  }
  if (line == 0) {
    std::string const text = duk_safe_to_string(ctx_, error);
    auto const at = text.find("(line ");
    if (at != std::string::npos) line = std::atoi(text.c_str() + at + 6);
  }
  return line + getBaseLineNo();
}

// Expects the thrown value on top of the stack and leaves it there. A timeout or refused
// allocation also ends as a thrown error, so the flags are tested first, time before memory. Those
// overruns stop the script for good; a plain error is logged and later calls go on.
void ZjsLanguage::report() {
  bool const late = timedOut_;
  char const* const name = getName().getString();
  int line = late ? timeoutLine_ : outOfMemory_ ? memoryLine_ : thrownLine_;
  // Nothing of the script's own code was running: the Script node's line stands for it.
  std::string where;
  if (line == 0) {
    ZpNode const* const node = scriptNode();
    line = node != nullptr ? static_cast<int>(node->getOriginLine()) : getBaseLineNo();
    where = " in a built-in function";
  }
  if (late && stepCut_) {
    stopped_ = true;
    ZpLog::postError(overrunError,
                     "Script '%s' ran past the %g s of processor time all scripts may take in one step of world time "
                     "(%s) at %s%s and was stopped",
                     name, world_->getSecondBound(), ZjsWorldScripts::kTimeSetting, lineText(line).c_str(),
                     where.c_str());
    return;
  }
  if (late) {
    stopped_ = true;
    ZpLog::postError(overrunError, "Script '%s' ran longer than %g s at %s%s and was stopped", name, budget_,
                     lineText(line).c_str(), where.c_str());
    return;
  }
  if (outOfMemory_ && worldOverrun_) {
    stopped_ = true;
    reportWorldHeap(name);
    return;
  }
  if (outOfMemory_) {
    stopped_ = true;
    ZpLog::postError(memoryError, "Script '%s' went over its memory limit of %zu bytes at %s%s and was stopped",
                     name, cap_, lineText(line).c_str(), where.c_str());
    return;
  }
  std::string text = "Error";
  // The safe call consumes its argument, while the caller still has to pop the original, so a copy
  // is converted. If the conversion itself throws, the text stays "Error".
  duk_dup(ctx_, -1);
  if (duk_safe_call(ctx_, &thrownText, nullptr, 1, 1) == DUK_EXEC_SUCCESS && duk_is_string(ctx_, -1))
    text = duk_get_string(ctx_, -1);
  duk_pop(ctx_);
  auto const at = text.find(" (line ");
  if (at != std::string::npos) text.erase(at);
  logOnce("Error in Script '" + std::string(name) + "' at " + lineText(line) + where + ": " + text);
}

void ZjsLanguage::reportWorldHeap(char const* name) {
  // One message stands for the whole world: scripts refused after the first are stopped without a
  // line of their own.
  if (!world_->firstHeapRefusal()) return;
  char bound[32];
  ZpLog::postError(memoryError, "The scripts of the world would hold more than %s bytes together (%s): Script '%s' "
                   "and the scripts that ask for more after it are stopped",
                   ZpSizeSetting::text(world_->getByteBound(), bound), ZjsWorldScripts::kBytesSetting, name);
}

void ZjsLanguage::logOnce(std::string const& message) {
  // The text includes the line, so an error repeated at every event is logged once, while the same
  // error at another line is logged again.
  if (logged_.insert(message).second) ZpLog::postError(scriptError, "%s", message.c_str());
}

// Stores no value: flush reads the eventOut's value when it runs, so several assignments in one
// call send one event with the last value. A null node marks the script's own field.
void ZjsLanguage::markEventOut(unsigned short index) {
  for (Pending const& p : pending_)
    if (p.node == nullptr && p.index == index) return;
  pending_.push_back({nullptr, index});
}

void ZjsLanguage::queueNodeEvent(ZpNode* node, unsigned short index, duk_idx_t value) {
  // A relative index such as -1 would name another value once the array is pushed, so it is made
  // absolute first.
  value = duk_normalize_index(ctx_, value);
  size_t slot = 0;
  for (; slot < pending_.size(); ++slot)
    if (pending_[slot].node == node && pending_[slot].index == index) break;
  if (slot == pending_.size()) {
    // One reference per slot keeps the node alive until flush, which gives it back. A further
    // value for the same node and field reuses the slot and replaces the waiting one.
    node->ref();
    pending_.push_back({node, index});
  }
  duk_get_global_string(ctx_, DUK_HIDDEN_SYMBOL("P"));
  duk_dup(ctx_, value);
  // The slot number is the place both in pending_ and in the array "P". flush relies on the two
  // staying in step.
  duk_put_prop_index(ctx_, -2, static_cast<duk_uarridx_t>(slot));
  duk_pop(ctx_);
}

void ZjsLanguage::holdNode(ZpNode* node) {
  ZpNode* const self = scriptNode();
  // The script lives no longer than its own node: no reference needed there.
  if (node == nullptr || node == self) return;
  holder_.hold(node);
  // A node above the script closes a loop through this reference, which no build walk
  // met: the loop timer frees it once nothing else reaches it.
  if (self != nullptr && self->findRoot(node) != 0) {
    if (ZpLoopTimer* const loops = ZpLoopTimer::of(dynamic_cast<ZpSceneManager*>(getSceneAPI())))
      loops->addNode(node);
  }
}

// Has the prelude's helper drop what it keeps for this node. An error raised there is ignored: the
// protected call leaves a result or an error, and the pop takes either.
void ZjsLanguage::forgetNode(ZpNode* node) {
  if (ctx_ == nullptr) return;
  duk_get_global_string(ctx_, DUK_HIDDEN_SYMBOL("H"));
  duk_get_prop_string(ctx_, -1, "forget");
  duk_swap_top(ctx_, -2);
  duk_push_pointer(ctx_, node);
  (void)duk_pcall_method(ctx_, 1);
  duk_pop(ctx_);
}

void ZjsLanguage::print(char const* text) {
  ZpLog::postLog(0x40000707u, "Script '%s': %s", getName().getString(), text);
}

void ZjsLanguage::warnDirectOutput() {
  // The field is read again at each direct change until the warning is given, so a directOutput
  // that turns FALSE later is still noticed.
  if (warnedDirect_ || data_ == nullptr) return;
  ZpField* const field = data_->getField(VbString("directOutput"));
  if (field == nullptr || field->getType() != ZpField::SFBool) return;
  bool const value = static_cast<SField<bool>*>(field)->getLocalValue();
  if (value) return;
  warnedDirect_ = true;
  warnAboutScript(directOutputWarning, "The script changes other nodes directly without directOutput TRUE; the "
                                       "changes are made");
}

// The text names the script itself when its node has no origin line. Otherwise atWork stands for
// the node and has to stay in scope while the warning is posted.
void ZjsLanguage::warnAboutScript(uint32_t code, std::string const& text) const {
  ZpNode const* const node = data_ != nullptr ? data_->getNode() : nullptr;
  if (node == nullptr || node->getOriginLine() == 0) {
    ZpLog::postWarn(code, "Script '%s': %s", getName().getString(), text.c_str());
    return;
  }
  ZpNodeAtWork const atWork(node);
  ZpLog::postWarn(code, "%s", text.c_str());
}

// Works in three stages: take over the queue, read the values out of the heap into fields of the
// engine's own, then deliver them. No value is delivered until reading has ended, so a delivery
// that runs this script again finds an empty queue.
void ZjsLanguage::flush() {
  if (pending_.empty() || ctx_ == nullptr) return;
  // Values are taken out first: delivering them may run this script again.
  struct Ready {
    ZpNode* node;
    unsigned short index;
    ZpField* value;
  };
  std::vector<Pending> const pending = std::move(pending_);
  pending_.clear();
  std::vector<Ready> ready;
  ready.reserve(pending.size());
  for (Pending const& p : pending) {
    ZpNodeData* const data = p.node != nullptr ? p.node->getNodeData() : data_;
    ZpField* const target = data != nullptr ? data->getField(static_cast<int>(p.index)) : nullptr;
    // An entry whose field cannot be found gets a null value. It keeps its place, so that slots
    // still match the array and its node reference is still given back.
    ready.push_back({p.node, p.index, target != nullptr ? ZpField::create(target->getType()) : nullptr});
  }
  // Reading a value may run the script's own code (a conversion it defined on an object it
  // put in a value's place): within a budget, and a value whose reading raised is dropped.
  size_t done = 0;
  bool const read = budgeted([&](duk_context* c) -> duk_ret_t {
    // The helper object lands at this index and the array of queued values at the next one.
    duk_idx_t const helpers = duk_get_top(c);
    duk_get_global_string(c, DUK_HIDDEN_SYMBOL("H"));
    duk_get_global_string(c, DUK_HIDDEN_SYMBOL("P"));
    for (; done < ready.size(); ++done) {
      Ready& r = ready[done];
      if (r.value == nullptr) continue;
      // Each value has a protected run of its own, so a conversion that throws costs that one
      // value and the loop goes on.
      bool const stored = ZjsProtectedCall::run(c, [&](duk_context* d) -> duk_ret_t {
        if (r.node == nullptr) {
          duk_get_prop_string(d, helpers, "value");
          duk_dup(d, helpers);
          duk_push_int(d, r.index);
          duk_push_int(d, r.value->getType());
          duk_call_method(d, 2);
        } else {
          duk_get_prop_index(d, helpers + 1, static_cast<duk_uarridx_t>(done));
        }
        ZjsFieldValues::store(d, -1, r.value, nullptr);
        return 0;
      });
      if (!stored) {
        // Once an overrun has stopped the script, the values after it may fail as well; they are
        // dropped without another report.
        if (!stopped_) report();
        r.value->destroy(nullptr);
        delete r.value;
        r.value = nullptr;
      }
      duk_pop(c);
    }
    // Emptied in place: a new array might not fit a full heap.
    duk_push_uint(c, 0);
    // Setting the length to 0 removes the elements, so the heap no longer keeps the sent values
    // alive.
    duk_put_prop_string(c, helpers + 1, "length");
    return 0;
  });
  duk_pop(ctx_);
  // Values never read are not sent as their defaults.
  for (size_t slot = read ? ready.size() : done; slot < ready.size(); ++slot) {
    if (ready[slot].value == nullptr) continue;
    ready[slot].value->destroy(nullptr);
    delete ready[slot].value;
    ready[slot].value = nullptr;
  }
  for (Ready const& r : ready) {
    if (r.value != nullptr) {
      if (r.node == nullptr) {
        if (data_ != nullptr) {
          ZpField* const target = data_->getField(static_cast<int>(r.index));
          target->copyValue(r.value, scriptNode());
          target->setSFValue(data_, static_cast<short>(r.index));
        }
      } else if (ZpNodeData* const data = r.node->getNodeData()) {
        ZpField* const target = data->getField(static_cast<int>(r.index));
        // The node hears of the change while its field still holds the old value; the container is
        // told once the new one is in place.
        r.node->eventInAboutToChange(static_cast<short>(r.index));
        target->copyValue(r.value, r.node);
        target->tellContainer(data, static_cast<short>(r.index));
      }
      r.value->destroy(nullptr);
      delete r.value;
    }
    // Matches the reference taken in queueNodeEvent, also for entries whose value was dropped.
    if (r.node != nullptr) r.node->unref();
  }
}
