#pragma once
// Index lists as the face and line sets keep them: their own copy of what they are given,
// or a loan of a list its owner keeps.
#include <memory>
#include <span>
#include <vector>

#include "KelIndexLoan.h"

// Copies length entries of list into target; null or a length below 1 empties it. When
// memory runs out the list is left empty and a warning names the owner.
void kelCopyIndexList(std::vector<int>& target, const int* list, int length, const char* owner);

class KelIndexList {
public:
    // A copy of list, as kelCopyIndexList; any loan is let go.
    void copy(const int* list, int length, const char* owner);
    // Reads through loan from now on (null: an empty list); any copy is freed.
    void share(std::shared_ptr<const KelIndexLoan> loan);
    std::span<const int> values() const { return loan_ ? loan_->values() : std::span<const int>(own_); }
    // Neither a loan nor values of its own.
    bool holdsNothing() const { return !loan_ && own_.empty(); }

private:
    std::vector<int> own_;
    std::shared_ptr<const KelIndexLoan> loan_;
};
