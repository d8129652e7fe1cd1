/*
 * Fills an index list by copying or by borrowing, keeping at most one of the two sources in place.
 */
#include "KelIndexList.h"

#include <new>

#include "ZpLog.h"

void kelCopyIndexList(std::vector<int>& target, const int* list, int length, const char* owner) {
    target.clear();
    if (!list || length < 1) return;
    try {
        target.assign(list, list + length);
    } catch (const std::bad_alloc&) {
        ZpLog::postWarn(0x80000001u, "%s: no memory for an index list of %d entries; list left empty", owner, length);
    }
}

void KelIndexList::copy(const int* list, int length, const char* owner) {
    // A loan left in place would hide the copy from values().
    loan_.reset();
    kelCopyIndexList(own_, list, length, owner);
}

void KelIndexList::share(std::shared_ptr<const KelIndexLoan> loan) {
    // Swapping frees the storage, which clear would keep.
    std::vector<int>().swap(own_);
    loan_ = std::move(loan);
}
