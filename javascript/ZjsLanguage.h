#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ZjsNodeHolder.h"
#include "VbTime.h"
#include "ZpLanguage.h"
#include "duktape.h"

class ZjsWorldScripts;
class ZpNode;
class ZpNodeData;

// One Script node's JavaScript: a heap of its own with a counted, capped allocator and a
// wall-clock budget per call. The script's fields and eventOuts are globals; eventOuts
// and other nodes' eventIns assigned in a call go out when the call ends, once each with
// the last value, in order of first assignment.
class ZjsLanguage : public ZpLanguage {
public:
  explicit ZjsLanguage(ZpSceneAPI* sceneAPI);
  ~ZjsLanguage() override;

  void release() override;
  void initialize() override;
  void shutdown() override;
  void processEvents(ZpNodeData* data, VbArray<uint16_t>* eventInIndexes) override;
  void eventsProcessed() override;
  void addField(ZpNodeData* data, unsigned short index) override;
  void addEventOut(ZpNodeData* data, unsigned short index) override;
  uint32_t compile(char const* source, int32_t length) override;

  // Module-wide counts of live heaps and of the bytes they hold.
  static int64_t liveHeaps();
  static int64_t liveBytes();

  // For the heap's hooks and natives.
  void* allocate(size_t size);
  void* reallocate(void* block, size_t size);
  void deallocate(void* block);
  bool timeIsUp();
  // Bytes the heap may still take.
  size_t room() const { return cap_ > bytes_ ? cap_ - bytes_ : 0; }
  // When the running call must end; what text the call parses stops there too.
  std::chrono::steady_clock::time_point deadline() const { return deadline_; }
  // A value is being thrown: where the script stands is kept for its report.
  void noteThrow();
  static ZjsLanguage* of(duk_context* ctx);

  // Natives (see the prelude).
  void markEventOut(unsigned short index);
  void holdNode(ZpNode* node);
  // The script's objects for node stop working (it was let go of).
  void forgetNode(ZpNode* node);
  void queueNodeEvent(ZpNode* node, unsigned short index, duk_idx_t value);
  void print(char const* text);
  void warnDirectOutput();
  // A warning about this script: it ends by naming the Script node, its file and line
  // (or, for a Script read from no file, names the script in front).
  void warnAboutScript(uint32_t code, std::string const& text) const;
  ZpNodeData* data() const { return data_; }
  ZpNode* scriptNode() const;
  duk_context* context() const { return ctx_; }

private:
  struct Declared {
    unsigned short index;
    bool eventOut;
  };
  struct Pending {
    ZpNode* node;  // null: the script's own eventOut
    unsigned short index;
  };

  bool ensureStarted();
  bool runTopLevel();
  // Runs what prepare pushes (a function and its arguments; prepare returns their count,
  // or -1 when there is nothing to call) within the call budget, looking up and making
  // included: a global the script defined with a getter, a list method it replaced, may
  // raise or run on. Reports its failure and sends what it set; true when it ended normally.
  template <typename Prepare>
  bool call(Prepare const& prepare);
  // Runs body in a protected call within the call budget, one of its own when no call is
  // running; leaves body's one value or the error. True when it ended normally.
  template <typename Body>
  bool budgeted(Body const& body);
  void flush();
  void report();
  // An allocation after the deadline fails, so natives that allocate as they go stop.
  bool lateForAllocation(size_t size);
  void noteTimeout();
  // Whether the running call has spent what its step had left of all the scripts' time.
  bool stepTimeIsUp();
  void noteOverrun();
  // The line of the world's text the script's code stands at now; 0 outside it.
  int currentLine();
  int lineOf(duk_idx_t error);
  void logOnce(std::string const& message);
  // The heap bound of all the scene's scripts stopped or refused this one: said once.
  void reportWorldHeap(char const* name);
  void destroyHeap();

  duk_context* ctx_ = nullptr;
  ZpNodeData* data_ = nullptr;
  std::string source_;
  bool compiled_ = false;
  bool started_ = false;
  bool initialized_ = false;
  bool stopped_ = false;
  bool timedOut_ = false;
  bool outOfMemory_ = false;
  bool warnedDirect_ = false;
  std::chrono::steady_clock::time_point deadline_{};
  bool inCall_ = false;
  unsigned allocations_ = 0;
  int timeoutLine_ = 0;
  int memoryLine_ = 0;
  int thrownLine_ = 0;
  size_t bytes_ = 0;
  size_t cap_ = 0;
  bool capped_ = true;
  // The heap was refused for the bound of all the scene's scripts, not its own.
  bool worldOverrun_ = false;
  double budget_ = 5.0;
  // The step of world time of the running call, the thread's processor time when it began,
  // and whether the step's time for all scripts ended it.
  VbTime step_;
  double callStarted_ = 0.0;
  bool stepTimed_ = false;
  bool stepCut_ = false;
  // A call was skipped for its step's time: one that would have started the script leaves
  // it unstarted for good.
  bool skipped_ = false;
  // What all the scene's scripts take together.
  ZjsWorldScripts* world_ = nullptr;
  std::vector<Declared> declared_;
  std::vector<Pending> pending_;
  std::set<std::string> logged_;
  std::set<unsigned short> missingWarned_;
  ZjsNodeHolder holder_{this};
};
