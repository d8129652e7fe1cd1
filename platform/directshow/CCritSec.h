#pragma once
// The base classes' lock: recursive, since a filter's calls re-enter through its pins.
#include <mutex>

class CCritSec : public std::recursive_mutex {};
using CAutoLock = std::lock_guard<std::recursive_mutex>;
