/*
 * Keeps the observer list and calls its members with observersMutex_ held for the whole round. An
 * observer must not add or remove observers from its callback, as that would lock the same mutex
 * twice.
 */
#include "ZmTimeSource.h"

#include <algorithm>

#include "ZmTimeSourceObserver.h"

ZmTimeSource::~ZmTimeSource() = default;

void ZmTimeSource::addObserver(ZmTimeSourceObserver* observer) {
    if (!observer) {
        return;
    }
    std::lock_guard<std::mutex> guard(observersMutex_);
    observers_.push_back(observer);
}

void ZmTimeSource::removeObserver(ZmTimeSourceObserver* observer) {
    std::lock_guard<std::mutex> guard(observersMutex_);
    // Drops every registration of the observer, duplicates included; an unknown one changes
    // nothing.
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void ZmTimeSource::notifyObservers() {
    // Called under the list's mutex so that removeObserver cannot return while a call to the
    // removed observer is still running.
    std::lock_guard<std::mutex> guard(observersMutex_);
    for (ZmTimeSourceObserver* observer : observers_) {
        observer->timeSourceChanged();
    }
}

void ZmTimeSource::notifyObserversMoving(double seconds) {
    std::lock_guard<std::mutex> guard(observersMutex_);
    // Two passes: observers whose hearsMovesLast is false hear first, then the rest, in
    // registration order within each pass.
    for (bool last : {false, true}) {
        for (ZmTimeSourceObserver* observer : observers_) {
            if (observer->hearsMovesLast() == last) {
                observer->timeSourceMoving(seconds);
            }
        }
    }
}
