#pragma once
// The view's specular tables, one per exponent for the life of the view. The cache owns
// each table's creation reference; materials and lights borrow them.
#include <vector>

#include "KelSpecularTable.h"

class KelSpecularTableCache {
public:
    KelSpecularTableCache() = default;
    ~KelSpecularTableCache();
    KelSpecularTableCache(const KelSpecularTableCache&) = delete;
    KelSpecularTableCache& operator=(const KelSpecularTableCache&) = delete;

    // Index of the first table of exactly this exponent, or -1.
    int find(float exponent) const;
    // Null outside the cache.
    KelSpecularTable* get(int index) const;
    void append(KelSpecularTable* table);
    int getCount() const { return int(tables_.size()); }

    // The table of this exponent, made and entered when missing. An exponent that is not a
    // number shares the table of 0, so that it cannot add a table per request.
    KelSpecularTable* getTable(float exponent);

private:
    std::vector<KelSpecularTable*> tables_;
};
