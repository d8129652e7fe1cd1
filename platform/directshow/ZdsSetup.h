#pragma once
// Registration data of filters and the factory table of a filter server library.
#include "ZdsDirectShow.h"

struct AMOVIESETUP_MEDIATYPE {
    const CLSID* clsMajorType;
    const CLSID* clsMinorType;
};

struct AMOVIESETUP_PIN {
    const char16_t* strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    const CLSID* clsConnectsToFilter;
    const char16_t* strConnectsToPin;
    UINT nTypes;
    const AMOVIESETUP_MEDIATYPE* lpTypes;
};

struct AMOVIESETUP_FILTER {
    const CLSID* clsID;
    const char16_t* strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
};

class CUnknownObject;
// One class of a server: its name, class id, creator (null result when memory runs out),
// optional initialisation routine and registration data.
struct CFactoryTemplate {
    const char16_t* m_Name;
    const CLSID* m_ClsID;
    IUnknown* (*m_lpfnNew)(IUnknown* outer, HRESULT* result);
    void (*m_lpfnInit)(BOOL loading, const CLSID* clsid);
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;
};
