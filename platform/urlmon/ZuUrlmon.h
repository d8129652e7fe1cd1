#pragma once
// URL monikers: asynchronous downloads of http:, https: and file: URLs into a stream, with
// their notifications delivered on the thread that started the binding; bind hosts and
// hyperlink navigation through the container's services.
#include "ZcCom.h"
#include "ZcOleControl.h"
#include "ZcStorage.h"
#include "ZuNavigationHost.h"

inline constexpr IID IID_IBinding{0x79EAC9C0, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
inline constexpr IID IID_IBindStatusCallback{0x79EAC9C1, 0xBAF9, 0x11CE,
                                             {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
inline constexpr IID IID_IBindHost{0xFC4801A1, 0x2BA9, 0x11CF, {0xA2, 0x29, 0x00, 0xAA, 0x00, 0x3D, 0x73, 0x52}};
inline constexpr GUID SID_IBindHost = IID_IBindHost;

using CLIPFORMAT = WORD;

// Results of URL bindings.
inline constexpr HRESULT MK_S_ASYNCHRONOUS = zcResult(0x000401E8u);
inline constexpr HRESULT INET_E_INVALID_URL = zcResult(0x800C0002u);
inline constexpr HRESULT INET_E_CANNOT_CONNECT = zcResult(0x800C0004u);
inline constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = zcResult(0x800C0005u);
inline constexpr HRESULT INET_E_OBJECT_NOT_FOUND = zcResult(0x800C0006u);
inline constexpr HRESULT INET_E_DATA_NOT_AVAILABLE = zcResult(0x800C0007u);
inline constexpr HRESULT INET_E_DOWNLOAD_FAILURE = zcResult(0x800C0008u);
inline constexpr HRESULT INET_E_CONNECTION_TIMEOUT = zcResult(0x800C000Bu);
inline constexpr HRESULT INET_E_UNKNOWN_PROTOCOL = zcResult(0x800C000Du);
inline constexpr HRESULT INET_E_SECURITY_PROBLEM = zcResult(0x800C000Eu);
inline constexpr HRESULT INET_E_REDIRECT_FAILED = zcResult(0x800C0014u);
inline constexpr HRESULT E_PENDING = zcResult(0x8000000Au);

// Bind flags (GetBindInfo).
inline constexpr DWORD BINDF_ASYNCHRONOUS = 0x01;
inline constexpr DWORD BINDF_ASYNCSTORAGE = 0x02;
inline constexpr DWORD BINDF_NOPROGRESSIVERENDERING = 0x04;
inline constexpr DWORD BINDF_OFFLINEOPERATION = 0x08;
inline constexpr DWORD BINDF_GETNEWESTVERSION = 0x10;
// The binding logs nothing of its own: the caller reports a failure, with the stop's text.
inline constexpr DWORD BINDF_SILENTOPERATION = 0x1000;
inline constexpr DWORD BINDVERB_GET = 0;

// OnDataAvailable flags.
inline constexpr DWORD BSCF_FIRSTDATANOTIFICATION = 0x01;
inline constexpr DWORD BSCF_INTERMEDIATEDATANOTIFICATION = 0x02;
inline constexpr DWORD BSCF_LASTDATANOTIFICATION = 0x04;
inline constexpr DWORD BSCF_DATAFULLYAVAILABLE = 0x08;

inline constexpr DWORD TYMED_NULL = 0;
inline constexpr DWORD TYMED_ISTREAM = 4;

struct FORMATETC {
    CLIPFORMAT cfFormat;
    void* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};

struct STGMEDIUM {
    DWORD tymed;
    union {
        void* hGlobal;
        LPOLESTR lpszFileName;
        IStream* pstm;
    };
    IUnknown* pUnkForRelease;
};

struct BINDINFO {
    ULONG cbSize;
    LPWSTR szExtraInfo;
    STGMEDIUM stgmedData;
    DWORD grfBindInfoF;
    DWORD dwBindVerb;
    LPWSTR szCustomVerb;
    DWORD cbstgmedData;
};

class IBinding : public IUnknown {
public:
    virtual HRESULT Abort() = 0;
    virtual HRESULT Suspend() = 0;
    virtual HRESULT Resume() = 0;
    virtual HRESULT SetPriority(LONG priority) = 0;
    virtual HRESULT GetPriority(LONG* priority) = 0;
    virtual HRESULT GetBindResult(CLSID* protocol, DWORD* result, LPOLESTR* text, DWORD* reserved) = 0;
};

class IBindStatusCallback : public IUnknown {
public:
    virtual HRESULT OnStartBinding(DWORD reserved, IBinding* binding) = 0;
    virtual HRESULT GetPriority(LONG* priority) = 0;
    virtual HRESULT OnLowResource(DWORD reserved) = 0;
    virtual HRESULT OnProgress(ULONG progress, ULONG progressMax, ULONG statusCode, LPCWSTR statusText) = 0;
    virtual HRESULT OnStopBinding(HRESULT result, LPCWSTR error) = 0;
    virtual HRESULT GetBindInfo(DWORD* flags, BINDINFO* info) = 0;
    virtual HRESULT OnDataAvailable(DWORD flags, DWORD size, FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT OnObjectAvailable(REFIID iid, IUnknown* object) = 0;
};

class IBindHost : public IUnknown {
public:
    virtual HRESULT CreateMoniker(LPOLESTR name, IBindCtx* context, IMoniker** moniker, DWORD reserved) = 0;
    virtual HRESULT MonikerBindToStorage(IMoniker* moniker, IBindCtx* context, IBindStatusCallback* callback,
                                         REFIID iid, void** out) = 0;
    virtual HRESULT MonikerBindToObject(IMoniker* moniker, IBindCtx* context, IBindStatusCallback* callback,
                                        REFIID iid, void** out) = 0;
};

// S_OK when the text begins with a scheme (a letter, then letters, digits, "+", "-" or
// ".", then ":", at least two characters before the colon); S_FALSE for anything else, a
// path included.
HRESULT IsValidURL(IBindCtx* context, LPCWSTR url, DWORD reserved);
// A moniker for url, resolved against left's display name when left is given and url has
// no scheme. The URL is not checked until it is bound.
HRESULT CreateURLMoniker(IMoniker* left, LPCWSTR url, IMoniker** moniker);
// The callback that a binding through context will notify; previous, when asked for,
// receives the one it replaces (or null).
HRESULT RegisterBindStatusCallback(IBindCtx* context, IBindStatusCallback* callback,
                                   IBindStatusCallback** previous, DWORD reserved);
HRESULT RevokeBindStatusCallback(IBindCtx* context, IBindStatusCallback* callback);
// Asks site (through IServiceProvider) for the container's navigation service and hands it
// the link; E_NOINTERFACE when no container offers one.
HRESULT HlinkSimpleNavigateToString(LPCWSTR target, LPCWSTR location, LPCWSTR frame, IUnknown* site,
                                    IBindCtx* context, IBindStatusCallback* callback, DWORD flags,
                                    DWORD reserved);
