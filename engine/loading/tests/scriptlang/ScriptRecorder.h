#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// What the test JavaScript module saw: one line per call, "<instance>:<call> <details>",
// instances numbered from 1 in order of creation. Shared by the module and the tests
// (same compiler and library), reached through the module's testScriptRecorder export.
class ScriptRecorder {
public:
  void add(int instance, std::string const& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::to_string(instance) + ":" + call);
  }
  int newInstance() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ++instances_;
  }
  void offWorker() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++offWorker_;
  }

  std::vector<std::string> calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  // Calls made on a thread other than the scene's transaction thread.
  int offWorkerCalls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return offWorker_;
  }
  int instances() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return instances_;
  }
  int live() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_;
  }
  void born() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++live_;
  }
  void died() {
    std::lock_guard<std::mutex> lock(mutex_);
    --live_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
    instances_ = 0;
    offWorker_ = 0;
  }

private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  int instances_ = 0;
  int offWorker_ = 0;
  int live_ = 0;
};

// The module's export that hands the recorder to the tests.
using ScriptRecorderFunction = ScriptRecorder* (*)();
inline constexpr char const* kScriptRecorderExport = "testScriptRecorder";
