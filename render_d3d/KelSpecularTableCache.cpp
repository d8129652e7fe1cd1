/*
 * Keeps one specular table per distinct exponent: getTable searches linearly and builds a table
 * only on a miss, so repeated requests return the same pointer.
 */
#include "KelSpecularTableCache.h"

#include <cmath>

KelSpecularTableCache::~KelSpecularTableCache() {
    // Drops only the cache's own reference.
    for (KelSpecularTable* table : tables_) table->release();
    tables_.clear();
}

int KelSpecularTableCache::find(float exponent) const {
    for (size_t i = 0; i < tables_.size(); ++i)
        if (tables_[i]->getExponent() == exponent) return int(i);
    return -1;
}

KelSpecularTable* KelSpecularTableCache::get(int index) const {
    if (index < 0 || index >= int(tables_.size())) return nullptr;
    return tables_[size_t(index)];
}

void KelSpecularTableCache::append(KelSpecularTable* table) { tables_.push_back(table); }

KelSpecularTable* KelSpecularTableCache::getTable(float exponent) {
    // NaN compares unequal to everything, itself included, so find would miss it on each request.
    if (std::isnan(exponent)) exponent = 0.0f;
    int index = find(exponent);
    if (index >= 0) return tables_[size_t(index)];
    auto* table = new KelSpecularTable(exponent);
    append(table);
    return table;
}
