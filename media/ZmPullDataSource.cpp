/*
 * Keeps a single listener with its owner; setting another replaces it, whoever owned the first.
 */
#include "ZmPullDataSource.h"

#include <utility>

ZmPullDataSource::~ZmPullDataSource() = default;

void ZmPullDataSource::setAvailableListener(const void* owner, std::function<void()> listener) {
    std::lock_guard<std::mutex> guard(listenerMutex_);
    listenerOwner_ = owner;
    listener_ = std::move(listener);
}

void ZmPullDataSource::clearAvailableListener(const void* owner) {
    std::lock_guard<std::mutex> guard(listenerMutex_);
    // A listener that another owner has set since stays in place.
    if (listenerOwner_ != owner) return;
    listenerOwner_ = nullptr;
    listener_ = nullptr;
}

void ZmPullDataSource::tellAvailable() {
    // Called under the mutex, so that clearing outwaits a call under way.
    std::lock_guard<std::mutex> guard(listenerMutex_);
    // The mutex is not recursive, so the listener must not set or clear listeners here.
    if (listener_) listener_();
}
