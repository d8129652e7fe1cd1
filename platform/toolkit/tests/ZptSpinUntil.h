#pragma once
// Lets other threads reach a blocking point that the toolkit reports (waiter counts), without
// sleeping for a guessed time. Gives up after a generous bound so a fault fails, not hangs.
#include <chrono>
#include <thread>

template <class Pred>
bool ZptSpinUntil(Pred pred) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::yield();
    }
    return true;
}
