#pragma once
// A time base's timers, doubly linked in ascending due order. It frees nothing except in
// removeAll; callers hold the time base's lock.
#include <cstdint>

class ZmTimer;

class ZmTimerList {
public:
    ZmTimerList() = default;
    ZmTimerList(const ZmTimerList&) = delete;
    ZmTimerList& operator=(const ZmTimerList&) = delete;

    bool isEmpty() const { return head_ == nullptr; }
    ZmTimer* getFirst() const { return head_; }
    ZmTimer* get(uint32_t id) const;
    // In due order; after every timer due at the same time, so equal times keep the order
    // they were inserted in.
    void insert(ZmTimer* timer);
    void append(ZmTimer* timer);
    // Unlinks the first timer with that id and clears its links; frees nothing.
    void remove(uint32_t id);
    // Drops the list's reference of every timer and empties the list.
    void removeAll();

private:
    void unlink(ZmTimer* timer);

    ZmTimer* head_ = nullptr;
};
