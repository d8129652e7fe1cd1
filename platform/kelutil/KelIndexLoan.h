#pragma once
// An index list read where its owner keeps it, in place of a copy: the engine lends a face
// set the lists of a node's fields this way. The owner revokes the loan before the values
// move or go away, and a holder then reads an empty list until it is given another. Holders
// share the loan, so one that outlives the owner's values reads nothing rather than freed
// memory.
#include <span>

class KelIndexLoan {
public:
    explicit KelIndexLoan(std::span<const int> values) : values_(values) {}
    KelIndexLoan(const KelIndexLoan&) = delete;
    KelIndexLoan& operator=(const KelIndexLoan&) = delete;

    std::span<const int> values() const { return values_; }
    void revoke() { values_ = {}; }

private:
    std::span<const int> values_;
};
