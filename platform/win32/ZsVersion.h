#pragma once
// The system version GetVersionExA reports: NT 5.0 unless a test sets another.
#include "ZsWin32Types.h"

class ZsVersion {
public:
    static void get(DWORD& major, DWORD& minor, DWORD& build, DWORD& platform);
    static void set(DWORD major, DWORD minor, DWORD build, DWORD platform);
    static void reset();
};
