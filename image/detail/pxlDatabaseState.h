#pragma once

#include <mutex>

class pxlNameDict;

// The process-wide format database: the dictionary (null until the first lookup
// and after pxlShutdown), the largest header any match expression needs, and the
// lock that serialises first reads, lookups, plug-in loads and shutdown. The lock
// is recursive because a plug-in's format registers itself, through a lookup, while
// the loading thread holds it.
namespace pxlDatabaseState {

std::recursive_mutex& mutex();

// The dictionary, created and filled from the database file on first use. Callers
// hold the lock.
pxlNameDict* dictionary();

// The dictionary if it exists, without reading anything.
pxlNameDict* existing();

// Header bytes a magic lookup by descriptor reads.
int headerLength();

// Deletes the (emptied) dictionary and resets the reading state.
void forget();

}  // namespace pxlDatabaseState
