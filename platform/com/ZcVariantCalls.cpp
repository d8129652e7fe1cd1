// Tagged values: initialising, clearing, copying and converting.
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "ZcCom.h"

namespace {

// Accepts the types these calls can hold, by value or with VT_BYREF; VT_BYREF with no type behind
// it is refused.
bool isSupported(VARTYPE type) {
    switch (type & VT_TYPEMASK) {
        case VT_EMPTY:
            return !(type & VT_BYREF);
        case VT_I2:
        case VT_I4:
        case VT_UI4:
        case VT_R4:
        case VT_R8:
        case VT_BOOL:
        case VT_BSTR:
        case VT_UNKNOWN:
        case VT_DISPATCH:
        case VT_ERROR:
            // The switch looked only at the low 12 bits, so leftover flag bits are caught here:
            // 0x4003 passes, while 0x2003 keeps 0x2000 and is refused.
            return (type & ~(VT_TYPEMASK | VT_BYREF)) == 0;
        default:
            return false;
    }
}

// The value a by-reference variant points at, as a by-value view that owns nothing.
VARIANT plainView(const VARIANT& v) {
    // For a by-value source this is a shallow copy that shares its string or object, so the result
    // must not go to VariantClear. A reference is read at once and must point at a live value of
    // the tagged type.
    VARIANT plain = v;
    if (!(v.vt & VT_BYREF)) return plain;
    plain.vt = v.vt & VT_TYPEMASK;
    switch (plain.vt) {
        case VT_I2: plain.iVal = *v.piVal; break;
        case VT_I4: plain.lVal = *v.plVal; break;
        case VT_UI4: plain.ulVal = *v.pulVal; break;
        case VT_R4: plain.fltVal = *v.pfltVal; break;
        case VT_R8: plain.dblVal = *v.pdblVal; break;
        case VT_BOOL: plain.boolVal = *v.pboolVal; break;
        case VT_ERROR: plain.scode = *v.pscode; break;
        case VT_BSTR: plain.bstrVal = *v.pbstrVal; break;
        case VT_UNKNOWN: plain.punkVal = *v.ppunkVal; break;
        case VT_DISPATCH: plain.pdispVal = *v.ppdispVal; break;
    }
    return plain;
}

// Narrows the text and trims spaces and tabs at both ends. A character above 0x7F or a zero inside
// the text makes it fail; a null, empty or blank string succeeds with "", so callers must test for
// that themselves.
bool asciiText(BSTR text, std::string& out) {
    UINT length = SysStringLen(text);
    out.clear();
    for (UINT i = 0; i < length; ++i) {
        if (text[i] == 0 || text[i] > 0x7F) return false;
        out += static_cast<char>(text[i]);
    }
    size_t first = out.find_first_not_of(" \t");
    if (first == std::string::npos) {
        out.clear();
        return true;
    }
    out = out.substr(first, out.find_last_not_of(" \t") - first + 1);
    return true;
}

// Only a is lowered, so b must already be in lower case.
bool sameNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

// Decimal text in the "C" form: optional sign, digits with an optional point, exponent.
HRESULT parseNumber(BSTR text, double& out) {
    std::string s;
    if (!asciiText(text, s) || s.empty()) return DISP_E_TYPEMISMATCH;
    // The sign is taken off here because from_chars accepts no plus. Requiring a digit or point
    // next turns away "--5", "inf" and "nan", which from_chars would otherwise read.
    size_t start = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (start >= s.size() || !(std::isdigit(static_cast<unsigned char>(s[start])) || s[start] == '.'))
        return DISP_E_TYPEMISMATCH;
    double value = 0;
    auto [end, error] = std::from_chars(s.data() + start, s.data() + s.size(), value);
    // Checked before the range error, so trailing characters decide first: "12abc" and "1e999x"
    // are mismatches, while "1e999" is an overflow.
    if (end != s.data() + s.size()) return DISP_E_TYPEMISMATCH;
    if (error == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
    if (error != std::errc()) return DISP_E_TYPEMISMATCH;
    out = s[0] == '-' ? -value : value;
    return S_OK;
}

// Expects the by-value view from plainView, since a by-reference tag would end in the default.
// True counts as -1, its stored value.
HRESULT toNumber(const VARIANT& v, double& out) {
    switch (v.vt) {
        case VT_EMPTY: out = 0; return S_OK;
        case VT_I2: out = v.iVal; return S_OK;
        case VT_I4: out = v.lVal; return S_OK;
        case VT_UI4: out = v.ulVal; return S_OK;
        case VT_R4: out = v.fltVal; return S_OK;
        case VT_R8: out = v.dblVal; return S_OK;
        case VT_BOOL: out = v.boolVal; return S_OK;
        case VT_BSTR: return parseNumber(v.bstrVal, out);
        default: return DISP_E_TYPEMISMATCH;
    }
}

// Whole numbers round half to even, as the current rounding mode of nearbyint does.
template <class T>
HRESULT toWhole(double value, T& out) {
    // Rounding comes before the range test: for VT_I2, 32767.4 becomes 32767 and fits, while
    // 32767.5 becomes 32768 and overflows. The negated test also refuses NaN, which fails both
    // comparisons, before the cast.
    double r = std::nearbyint(value);
    if (!(r >= static_cast<double>(std::numeric_limits<T>::min()) &&
          r <= static_cast<double>(std::numeric_limits<T>::max())))
        return DISP_E_OVERFLOW;
    out = static_cast<T>(r);
    return S_OK;
}

BSTR fromAscii(const char* text, size_t length) {
    BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (out)
        for (size_t i = 0; i < length; ++i) out[i] = static_cast<OLECHAR>(text[i]);
    return out;
}

// The digits are significant ones, and trailing zeros are dropped: with 15 of them the double sum
// 0.1 + 0.2 reads "0.3". An exponent too large for the digits switches the form, so 1e20 becomes
// "1E+20".
HRESULT formatReal(double value, int digits, BSTR& out) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    if (error != std::errc()) return DISP_E_TYPEMISMATCH;
    for (char* c = buffer; c != end; ++c)
        if (*c == 'e') *c = 'E';
    out = fromAscii(buffer, static_cast<size_t>(end - buffer));
    return out ? S_OK : E_OUTOFMEMORY;
}

template <class T>
HRESULT formatWhole(T value, BSTR& out) {
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) return DISP_E_TYPEMISMATCH;
    out = fromAscii(buffer, static_cast<size_t>(end - buffer));
    return out ? S_OK : E_OUTOFMEMORY;
}

HRESULT toText(const VARIANT& v, uint16_t flags, BSTR& out) {
    switch (v.vt) {
        case VT_EMPTY: out = SysAllocStringLen(nullptr, 0); return out ? S_OK : E_OUTOFMEMORY;
        case VT_I2: return formatWhole<int32_t>(v.iVal, out);
        case VT_I4: return formatWhole<int32_t>(v.lVal, out);
        case VT_UI4: return formatWhole<uint32_t>(v.ulVal, out);
        case VT_R4: return formatReal(v.fltVal, 7, out);
        case VT_R8: return formatReal(v.dblVal, 15, out);
        case VT_BOOL:
            if (flags & VARIANT_ALPHABOOL) {
                const char* word = v.boolVal ? "True" : "False";
                out = fromAscii(word, std::strlen(word));
                return out ? S_OK : E_OUTOFMEMORY;
            }
            return formatWhole<int32_t>(v.boolVal ? -1 : 0, out);
        case VT_BSTR:
            // Copied by byte length, so zeros inside the text and an odd last byte survive. A null
            // string becomes an allocated empty one.
            out = v.bstrVal ? SysAllocStringByteLen(reinterpret_cast<const char*>(v.bstrVal), SysStringByteLen(v.bstrVal))
                            : SysAllocStringLen(nullptr, 0);
            return out ? S_OK : E_OUTOFMEMORY;
        default: return DISP_E_TYPEMISMATCH;
    }
}

// The two words are tried first; other text has to be a number, so "0" is false, "0.5" is true and
// "yes" is a mismatch.
HRESULT toBool(const VARIANT& v, VARIANT_BOOL& out) {
    if (v.vt == VT_BSTR) {
        std::string s;
        if (asciiText(v.bstrVal, s)) {
            if (sameNoCase(s, "true")) return out = VARIANT_TRUE, S_OK;
            if (sameNoCase(s, "false")) return out = VARIANT_FALSE, S_OK;
        }
    }
    double number = 0;
    HRESULT hr = toNumber(v, number);
    if (FAILED(hr)) return hr;
    out = number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT toInterface(const VARIANT& v, VARTYPE type, VARIANT& out) {
    IUnknown* object = nullptr;
    if (v.vt == VT_UNKNOWN)
        object = v.punkVal;
    else if (v.vt == VT_DISPATCH)
        object = v.pdispVal;
    else if (v.vt != VT_EMPTY)
        return DISP_E_TYPEMISMATCH;
    // Tag and null pointer are set together, so out can be cleared even if the query below fails.
    // An empty source or a null object ends here as a null pointer of the wanted type.
    out.vt = type;
    out.punkVal = nullptr;
    if (!object) return S_OK;
    if (type == VT_UNKNOWN || v.vt == VT_DISPATCH) {
        object->AddRef();
        out.punkVal = object;
        return S_OK;
    }
    // A plain IUnknown has to be asked for IDispatch. The reference the query returns passes to
    // out, so no AddRef follows.
    void* dispatch = nullptr;
    if (FAILED(object->QueryInterface(IID_IDispatch, &dispatch))) return DISP_E_TYPEMISMATCH;
    out.pdispVal = static_cast<IDispatch*>(dispatch);
    return S_OK;
}

// Builds the converted value in out, which owns what it holds; nothing else changes.
HRESULT convert(const VARIANT& source, uint16_t flags, VARTYPE type, VARIANT& out) {
    // The view borrows from source and is never cleared; whatever goes into out is a new string or
    // a counted reference.
    VARIANT v = plainView(source);
    out.vt = VT_EMPTY;
    if (type == VT_EMPTY) return S_OK;
    // Error codes convert only to themselves; they are never read as numbers or text.
    if (v.vt == VT_ERROR || type == VT_ERROR) {
        if (v.vt != type) return DISP_E_TYPEMISMATCH;
        out.vt = VT_ERROR;
        out.scode = v.scode;
        return S_OK;
    }
    if (type == VT_UNKNOWN || type == VT_DISPATCH) return toInterface(v, type, out);
    if (type == VT_BSTR) {
        BSTR text = nullptr;
        HRESULT hr = toText(v, flags, text);
        if (FAILED(hr)) return hr;
        out.vt = VT_BSTR;
        out.bstrVal = text;
        return S_OK;
    }
    if (type == VT_BOOL) {
        VARIANT_BOOL b = 0;
        HRESULT hr = toBool(v, b);
        if (FAILED(hr)) return hr;
        out.vt = VT_BOOL;
        out.boolVal = b;
        return S_OK;
    }
    // A double holds each 32-bit whole number exactly, so this detour loses nothing between the
    // integer types. True to VT_UI4 arrives as -1 and overflows.
    double number = 0;
    HRESULT hr = toNumber(v, number);
    if (FAILED(hr)) return hr;
    switch (type) {
        case VT_I2: hr = toWhole(number, out.iVal); break;
        case VT_I4: hr = toWhole(number, out.lVal); break;
        case VT_UI4: hr = toWhole(number, out.ulVal); break;
        case VT_R4:
            // Infinities and NaN carry over to float as they are; only a finite value beyond its
            // range is an overflow.
            if (std::isfinite(number) && std::fabs(number) > FLT_MAX) return DISP_E_OVERFLOW;
            out.fltVal = static_cast<float>(number);
            break;
        case VT_R8: out.dblVal = number; break;
        default: return DISP_E_BADVARTYPE;
    }
    // The tag is set last, so after a failed conversion out is still VT_EMPTY and owns nothing.
    if (SUCCEEDED(hr)) out.vt = type;
    return hr;
}

}  // namespace

void VariantInit(VARIANTARG* value) {
    if (!value) return;
    std::memset(value, 0, sizeof *value);
    value->vt = VT_EMPTY;
}

// Reads the tag to decide what to free, so the variant must have been initialised. By-reference
// tags match neither branch, which leaves the caller's string or object alone.
HRESULT VariantClear(VARIANTARG* value) {
    if (!value) return E_INVALIDARG;
    if (!isSupported(value->vt)) return DISP_E_BADVARTYPE;
    if (value->vt == VT_BSTR)
        SysFreeString(value->bstrVal);
    else if ((value->vt == VT_UNKNOWN || value->vt == VT_DISPATCH) && value->punkVal)
        value->punkVal->Release();
    VariantInit(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* target, const VARIANTARG* source) {
    if (!target || !source) return E_INVALIDARG;
    if (target == source) return S_OK;
    if (!isSupported(source->vt)) return DISP_E_BADVARTYPE;
    // The copy gets its own string or reference before the target is cleared. If that allocation
    // fails, the target is still as it was.
    VARIANT copy = *source;
    // By-reference values copy the reference only.
    if (source->vt == VT_BSTR && source->bstrVal) {
        copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(source->bstrVal),
                                             SysStringByteLen(source->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) && source->punkVal) {
        source->punkVal->AddRef();
    }
    HRESULT hr = VariantClear(target);
    if (FAILED(hr)) {
        // A target with an unsupported tag cannot be cleared, so the string or reference just
        // taken is given back.
        VariantClear(&copy);
        return hr;
    }
    *target = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* target, const VARIANTARG* source, uint16_t flags, VARTYPE type) {
    if (!target || !source) return E_INVALIDARG;
    // The source may be by reference, but the result is always by value.
    if (!isSupported(source->vt) || !isSupported(type) || (type & VT_BYREF)) return DISP_E_BADVARTYPE;
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = convert(*source, flags, type, value);
    if (FAILED(hr)) {
        VariantClear(&value);
        return hr;
    }
    // The value is complete before the target lets go of what it held, which may be the source.
    VariantClear(target);
    *target = value;
    // Ownership moves with the bits, so value must not be cleared after this.
    return S_OK;
}
