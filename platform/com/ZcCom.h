#pragma once
// The object-model calls: apartments, creating objects by class identifier or ProgID
// through HKEY_CLASSES_ROOT, task memory, identifiers as text, strings, tagged values and
// error information. The apartment is the calling thread and nothing is marshalled.
#include <cstddef>

#include "ZcDispatch.h"
#include "ZcUnknown.h"
#include "ZcVariant.h"

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC | CLSCTX_LOCAL_SERVER;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD REGCLS_SINGLEUSE = 0;
inline constexpr DWORD REGCLS_MULTIPLEUSE = 1;

// ---- apartments and objects ------------------------------------------------------------
// Counted per thread: S_OK for the first, S_FALSE for the others.
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD flags);
// The thread's last call frees the servers that can unload.
void CoUninitialize();
// Classes registered with CoRegisterClassObject first, then the InprocServer32 of
// HKEY_CLASSES_ROOT\CLSID\{id}: an absolute path to an existing file.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID serverInfo, REFIID iid, LPVOID* out);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* out);
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD context, DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);
// Unloads the servers whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

LPVOID CoTaskMemAlloc(size_t size);
LPVOID CoTaskMemRealloc(LPVOID memory, size_t size);
void CoTaskMemFree(LPVOID memory);

// ---- identifiers -----------------------------------------------------------------------
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": the characters written with the zero (39), or 0
// when size is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int size);
// The braced form (either case), or a ProgID.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
// HKEY_CLASSES_ROOT\<progid>\CLSID, else the ProgID its CurVer names.
HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);

// ---- strings ---------------------------------------------------------------------------
BSTR SysAllocString(const OLECHAR* text);
// A null text gives length zeroed characters.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
BSTR SysAllocStringByteLen(const char* bytes, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);
int lstrlenW(LPCWSTR text);

// ---- tagged values ---------------------------------------------------------------------
void VariantInit(VARIANTARG* value);
HRESULT VariantClear(VARIANTARG* value);
HRESULT VariantCopy(VARIANTARG* target, const VARIANTARG* source);
// Numbers read and write in the "C" locale whatever the process's locale.
HRESULT VariantChangeType(VARIANTARG* target, const VARIANTARG* source, uint16_t flags, VARTYPE type);

// ---- error information -----------------------------------------------------------------
HRESULT CreateErrorInfo(ICreateErrorInfo** out);
// Replaces the calling thread's error information (null clears it).
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Hands the thread's error information to the caller and clears it; S_FALSE when none.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** out);

// ---- in-process servers ----------------------------------------------------------------
// The entries a server library exports, looked up by name.
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out);
extern "C" HRESULT DllCanUnloadNow();
extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();
using ZcGetClassObjectProc = HRESULT (*)(REFCLSID clsid, REFIID iid, LPVOID* out);
using ZcCanUnloadNowProc = HRESULT (*)();
using ZcRegisterServerProc = HRESULT (*)();
