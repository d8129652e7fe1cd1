/*
 * Keeps timers linked so that the head is the next one due. Insertion finds a place by due time,
 * lookup walks from the head by id, and a single removal relinks the neighbours without dropping a
 * reference.
 */
#include "ZmTimerList.h"

#include "ZmTimer.h"

ZmTimer* ZmTimerList::get(uint32_t id) const {
    for (ZmTimer* t = head_; t; t = t->next) {
        if (t->id == id) {
            return t;
        }
    }
    return nullptr;
}

void ZmTimerList::insert(ZmTimer* timer) {
    timer->prev = nullptr;
    timer->next = nullptr;
    if (!head_ || timer->due < head_->due) {
        timer->next = head_;
        if (head_) {
            head_->prev = timer;
        }
        head_ = timer;
        return;
    }
    ZmTimer* after = head_;
    // With dues 10, 20, 20 in the list, a new 20 passes both equals and lands last.
    while (after->next && after->next->due <= timer->due) {
        after = after->next;
    }
    timer->prev = after;
    timer->next = after->next;
    if (after->next) {
        after->next->prev = timer;
    }
    after->next = timer;
}

// Ignores due, so the caller must pass a timer due no earlier than the last.
void ZmTimerList::append(ZmTimer* timer) {
    timer->prev = nullptr;
    timer->next = nullptr;
    if (!head_) {
        head_ = timer;
        return;
    }
    ZmTimer* last = head_;
    while (last->next) {
        last = last->next;
    }
    last->next = timer;
    timer->prev = last;
}

void ZmTimerList::remove(uint32_t id) {
    if (ZmTimer* t = get(id)) {
        unlink(t);
    }
}

void ZmTimerList::removeAll() {
    ZmTimer* t = head_;
    head_ = nullptr;
    while (t) {
        // Read before unref, which may free the timer.
        ZmTimer* next = t->next;
        t->prev = nullptr;
        t->next = nullptr;
        t->unref();
        t = next;
    }
}

void ZmTimerList::unlink(ZmTimer* timer) {
    if (timer->prev) {
        timer->prev->next = timer->next;
    } else {
        head_ = timer->next;
    }
    if (timer->next) {
        timer->next->prev = timer->prev;
    }
    timer->prev = nullptr;
    timer->next = nullptr;
}
