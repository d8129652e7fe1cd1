/*
 * Defines result codes as compile-time constants, built from their unsigned bit patterns, together
 * with the conversion of system error codes into the same form.
 */
#pragma once
// HRESULT codes of the object model and of automation. S_OK, E_FAIL, SUCCEEDED and FAILED
// come with the system layer's types.
#include "ZsWin32Types.h"

using SCODE = HRESULT;

// Codes from 0x80000000 up do not fit a signed 32-bit number. The cast keeps the bits and makes
// the value negative, which is what marks a failure.
constexpr HRESULT zcResult(uint32_t code) { return static_cast<HRESULT>(code); }
// A system error code as an HRESULT (0 stays S_OK).
constexpr HRESULT HRESULT_FROM_WIN32(uint32_t error) {
    // Keeps the low 16 bits and sets the failure bit and facility 7 above them: error 5 becomes
    // 0x80070005, the same value as E_ACCESSDENIED.
    return error == 0 ? S_OK : static_cast<HRESULT>((error & 0xFFFFu) | 0x80070000u);
}

// Counts as success, so SUCCEEDED cannot tell it from S_OK; a yes or no answer needs an exact
// comparison.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_UNEXPECTED = zcResult(0x8000FFFFu);
inline constexpr HRESULT E_NOTIMPL = zcResult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = zcResult(0x80004002u);
inline constexpr HRESULT E_POINTER = zcResult(0x80004003u);
inline constexpr HRESULT E_ABORT = zcResult(0x80004004u);
inline constexpr HRESULT E_ACCESSDENIED = zcResult(0x80070005u);
inline constexpr HRESULT E_HANDLE = zcResult(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = zcResult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = zcResult(0x80070057u);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = zcResult(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = zcResult(0x80040111u);
inline constexpr HRESULT REGDB_E_READREGDB = zcResult(0x80040150u);
inline constexpr HRESULT REGDB_E_WRITEREGDB = zcResult(0x80040151u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = zcResult(0x80040154u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = zcResult(0x800401F0u);
inline constexpr HRESULT CO_E_CLASSSTRING = zcResult(0x800401F3u);
inline constexpr HRESULT CO_E_ERRORINDLL = zcResult(0x800401F9u);
inline constexpr HRESULT CO_E_OBJNOTREG = zcResult(0x800401FBu);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = zcResult(0x80040200u);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = zcResult(0x80040202u);
// Has the same value as CONNECT_E_NOCONNECTION. Such codes have a meaning only together with the
// call that returned them, and one switch cannot list both.
inline constexpr HRESULT SELFREG_E_TYPELIB = zcResult(0x80040200u);
inline constexpr HRESULT SELFREG_E_CLASS = zcResult(0x80040201u);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = zcResult(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = zcResult(0x80020003u);
// Also placed in a VT_ERROR variant to mark an optional argument that was left out.
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = zcResult(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = zcResult(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = zcResult(0x80020006u);
inline constexpr HRESULT DISP_E_NONAMEDARGS = zcResult(0x80020007u);
inline constexpr HRESULT DISP_E_BADVARTYPE = zcResult(0x80020008u);
inline constexpr HRESULT DISP_E_EXCEPTION = zcResult(0x80020009u);
inline constexpr HRESULT DISP_E_OVERFLOW = zcResult(0x8002000Au);
inline constexpr HRESULT DISP_E_BADINDEX = zcResult(0x8002000Bu);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = zcResult(0x8002000Eu);
