#pragma once
// The library's factory table and the filters' registration records.
#include "ZdsSetup.h"

class ZcModule;

extern const CFactoryTemplate g_Templates[];
extern const int g_cTemplates;
extern const AMOVIESETUP_FILTER g_AudioSetup;
extern const AMOVIESETUP_FILTER g_VideoSetup;

// The library's lock count, for DllCanUnloadNow.
ZcModule& ZmAMModule();
