/*
 * Answers late-bound calls from a table of members. Names become numbers in idsOfNames, and invoke
 * uses a number and the call flags to pick a table entry. It then reorders and converts the
 * caller's arguments to the entry's declared types, runs the entry's function on the object and
 * translates the outcome. Failure details travel through the thread's error slot, which is emptied
 * before the call and read after it.
 */
#include <cstring>

#include "ZcCom.h"
#include "ZcDispatchTable.h"

namespace {

bool sameName(const char* ours, const OLECHAR* theirs) {
    for (; *ours && *theirs; ++ours, ++theirs) {
        // Going through unsigned char makes byte 0xE9 widen to 0x00E9, not 0xFFE9 where char is
        // signed. Case is folded for A to Z alone.
        OLECHAR a = static_cast<unsigned char>(*ours);
        OLECHAR b = *theirs;
        if (a >= u'A' && a <= u'Z') a = a - u'A' + u'a';
        if (b >= u'A' && b <= u'Z') b = b - u'A' + u'a';
        if (a != b) return false;
    }
    return *ours == 0 && *theirs == 0;
}

// Flags may carry several bits: with DISPATCH_METHOD | DISPATCH_PROPERTYGET both methods and
// propgets match, and invoke takes whichever comes first in the table.
bool kindServes(ZcMemberKind kind, WORD flags) {
    switch (kind) {
        case ZcMemberKind::method: return flags & DISPATCH_METHOD;
        case ZcMemberKind::propget: return flags & DISPATCH_PROPERTYGET;
        case ZcMemberKind::propput: return flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    }
    return false;
}

void fillException(IErrorInfo* info, HRESULT code, EXCEPINFO& out) {
    std::memset(&out, 0, sizeof out);
    info->GetSource(&out.bstrSource);
    info->GetDescription(&out.bstrDescription);
    info->GetHelpFile(&out.bstrHelpFile);
    info->GetHelpContext(&out.dwHelpContext);
    out.scode = code;
}

}  // namespace

HRESULT ZcDispatcher::idsOfNames(std::span<const ZcDispatchMember> members, REFIID iid, LPOLESTR* names, UINT count,
                                 DISPID* ids) {
    if (!(iid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (!names[0]) return DISP_E_UNKNOWNNAME;
    for (const ZcDispatchMember& m : members)
        if (sameName(m.name, names[0])) {
            // ids[0] is filled even when count is above 1; the extra names keep DISPID_UNKNOWN and
            // make the call as a whole fail.
            ids[0] = m.id;
            // Parameters are not named in our tables.
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    return DISP_E_UNKNOWNNAME;
}

HRESULT ZcDispatcher::invoke(std::span<const ZcDispatchMember> members, void* object, DISPID id, REFIID iid, WORD flags,
                             DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
    if (!(iid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!params) params = &none;
    const ZcDispatchMember* member = nullptr;
    for (const ZcDispatchMember& m : members)
        if (m.id == id && kindServes(m.kind, flags)) {
            member = &m;
            break;
        }
    if (!member) return DISP_E_MEMBERNOTFOUND;
    if (member->kind == ZcMemberKind::propput) {
        // A put names its value as the property-put argument.
        if (params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
            params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_PARAMNOTFOUND;
    } else if (params->cNamedArgs != 0) {
        return DISP_E_NONAMEDARGS;
    }
    if (params->cArgs != member->parameterCount) return DISP_E_BADPARAMCOUNT;
    if (params->cArgs && !params->rgvarg) return E_INVALIDARG;

    const UINT n = params->cArgs;
    VARIANT arguments[kZcMaxParameters];
    for (UINT i = 0; i < n; ++i) VariantInit(&arguments[i]);
    auto clearArguments = [&] {
        // Covers all n slots even after a failed conversion, since VariantInit left the later ones
        // empty. By-reference slots share the caller's pointer and are left alone.
        for (UINT i = 0; i < n; ++i)
            if (!(arguments[i].vt & VT_BYREF)) VariantClear(&arguments[i]);
    };
    for (UINT i = 0; i < n; ++i) {
        // Arguments arrive last first.
        const UINT at = n - 1 - i;
        // With n = 3, parameter 0 reads rgvarg[2] and parameter 2 reads rgvarg[0]; argumentError
        // reports the rgvarg index.
        const VARIANT& given = params->rgvarg[at];
        const VARTYPE wanted = member->parameters[i];
        HRESULT hr = S_OK;
        if (wanted & VT_BYREF) {
            // An [out] parameter is written through the caller's own reference: no conversion.
            if (given.vt == wanted && given.byref)
                arguments[i] = given;
            else
                hr = DISP_E_TYPEMISMATCH;
        } else {
            hr = VariantChangeType(&arguments[i], &given, 0, wanted);
        }
        if (FAILED(hr)) {
            clearArguments();
            if (argumentError) *argumentError = at;
            return hr;
        }
    }

    // Error information left by an earlier call must not be taken for this call's.
    SetErrorInfo(0, nullptr);
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = member->call(object, arguments, &value);
    clearArguments();
    if (FAILED(hr)) {
        VariantClear(&value);
        IErrorInfo* info = nullptr;
        // Without error information the member's own code goes back; with it, the caller gets
        // DISP_E_EXCEPTION and the code moves to scode. GetErrorInfo hands over the slot's
        // reference, hence the Release.
        if (GetErrorInfo(0, &info) != S_OK || !info) return hr;
        if (exception) fillException(info, hr, *exception);
        info->Release();
        return DISP_E_EXCEPTION;
    }
    // The plain copy passes ownership of the value to the caller, so it must not be cleared here
    // as well.
    if (result)
        *result = value;
    else
        VariantClear(&value);
    return S_OK;
}
