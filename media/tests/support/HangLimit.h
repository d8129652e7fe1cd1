#pragma once
// Waiting in threaded tests: conditions are awaited up to a limit far beyond any real wait,
// so a hang fails the test instead of blocking the suite. Nothing here waits for time to
// pass; only the condition ends a wait.
#include <chrono>
#include <functional>
#include <thread>

inline constexpr auto kHangLimit = std::chrono::seconds(20);

// Polls condition, yielding between looks, until it holds; false at the limit.
bool waitUntil(const std::function<bool()>& condition);

// Runs action on a thread of its own; false when it has not returned by the limit (the
// thread is then left behind, detached).
bool finishesWithinLimit(std::function<void()> action);
