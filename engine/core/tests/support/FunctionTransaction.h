#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ZpStatus.h"
#include "ZpTransaction.h"

// A transaction whose work is a function; optionally abortable like an input event.
class FunctionTransaction : public ZpTransaction {
public:
  explicit FunctionTransaction(std::function<uint32_t()> work, bool abortable = false)
      : work_(std::move(work)), abortable_(abortable) {}
  uint32_t execute() override { return work_(); }
  bool isAbortable() const override { return abortable_; }

private:
  std::function<uint32_t()> work_;
  bool abortable_;
};

// The order in which transactions ran, shared between the worker and the test.
class RunLog {
public:
  void add(std::string const& name) {
    std::lock_guard<std::mutex> guard(mutex_);
    names_.push_back(name);
  }
  std::vector<std::string> names() {
    std::lock_guard<std::mutex> guard(mutex_);
    return names_;
  }

private:
  std::mutex mutex_;
  std::vector<std::string> names_;
};

// Holds one reference to a heap transaction for a test's scope, as a submitter does: the
// worker may still be dropping its own reference after a waiter has woken.
template <class T>
class Held {
public:
  explicit Held(T* object) : object_(object) { object_->ref(); }
  ~Held() { object_->unref(); }
  Held(Held const&) = delete;
  Held& operator=(Held const&) = delete;
  T* get() const { return object_; }
  T* operator->() const { return object_; }

private:
  T* object_;
};

using HeldTransaction = Held<FunctionTransaction>;

inline FunctionTransaction* work(std::function<uint32_t()> body, bool abortable = false) {
  return new FunctionTransaction(std::move(body), abortable);
}
