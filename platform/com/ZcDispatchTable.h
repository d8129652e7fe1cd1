/*
 * Turns C++ interface methods into table entries that can be called with VARIANT arguments.
 * ZcMembers builds each entry at compile time, checks its automation types against the method's
 * signature and stores a pointer to a matching instance of zc_detail::call. At run time
 * ZcDispatchImpl hands its table and interface pointer to ZcDispatcher. An entry's call unpacks
 * the VARIANTs, runs the method and packs any returned value.
 */
#pragma once
// A dual interface's members for late-bound calls, declared once per interface in a
// constexpr table: name, DISPID, kind, automation types and the interface's own method.
//
//   using M = ZcMembers<IWidget>;
//   inline constexpr ZcDispatchMember kWidgetMembers[] = {
//       M::get<&IWidget::get_Name, VT_BSTR>("Name", 1),
//       M::put<&IWidget::put_Name, VT_BSTR>("Name", 1),
//       M::method<&IWidget::makeChild>("makeChild", 3, {VT_BYREF | VT_UNKNOWN}),
//       M::returning<&IWidget::add, VT_I4>("add", 4, {VT_I4, VT_I4}),
//   };
//   class Widget : public ZcDispatchImpl<IWidget, kWidgetMembers> { ... };
//
// Each automation type is checked against the C++ parameter it feeds when the table is
// compiled.
#include <cstddef>
#include <initializer_list>
#include <span>
#include <tuple>
#include <type_traits>

#include "ZcDispatch.h"

// A property's get and put entries may share a name and DISPID, so the kind is what tells them
// apart.
enum class ZcMemberKind : uint8_t { method, propget, propput };

// Sizes the array in every entry, and doesn't count a returned value. parameterCount is a uint8_t,
// so this can't go above 255.
inline constexpr size_t kZcMaxParameters = 8;

struct ZcDispatchMember {
    const char* name;
    DISPID id;
    ZcMemberKind kind;
    VARTYPE result;  // VT_EMPTY, or the type of the method's last, [out, retval] parameter
    // Excludes the [out, retval] parameter: add(VT_I4, VT_I4) returning VT_I4 has a count of 2,
    // though the C++ method takes 3.
    uint8_t parameterCount;
    VARTYPE parameters[kZcMaxParameters];
    // Calls the method on the interface pointer (passed as void*) with arguments already in
    // their declared types, first argument first; stores a returned value in result.
    HRESULT (*call)(void* object, VARIANT* arguments, VARIANT* result);
};

namespace zc_detail {

template <class M>
struct MemberTraits;
// Matches only non-const methods that return HRESULT; a member of another shape leaves
// MemberTraits undefined and doesn't compile.
template <class C, class... A>
struct MemberTraits<HRESULT (C::*)(A...)> {
    using Class = C;
    using Arguments = std::tuple<A...>;
    static constexpr size_t count = sizeof...(A);
};

// Tells whether a C++ parameter of type P can take an argument of the given automation type. Types
// must match exactly, with no widening.
template <class P>
consteval bool fits(VARTYPE type) {
    // By-reference types peel one pointer level and test the rest: VT_BYREF | VT_UNKNOWN against
    // IUnknown** becomes VT_UNKNOWN against IUnknown*, which fits.
    if (type & VT_BYREF) {
        if constexpr (std::is_pointer_v<P>)
            return fits<std::remove_pointer_t<P>>(static_cast<VARTYPE>(type & ~VT_BYREF));
        else
            return false;
    }
    switch (type) {
        case VT_I2:
        case VT_BOOL: return std::is_same_v<P, int16_t>;
        case VT_I4:
        case VT_ERROR: return std::is_same_v<P, int32_t>;
        case VT_UI4: return std::is_same_v<P, uint32_t>;
        case VT_R4: return std::is_same_v<P, float>;
        case VT_R8: return std::is_same_v<P, double>;
        case VT_BSTR: return std::is_same_v<P, BSTR>;
        case VT_UNKNOWN: return std::is_same_v<P, IUnknown*>;
        case VT_DISPATCH: return std::is_same_v<P, IDispatch*>;
        // A type without a case is refused at compile time; supporting one also means extending
        // argument and store.
        default: return false;
    }
}

// Reads the VARIANT field that matches P. Nothing is converted or referenced here, so the value
// must already have the declared type, and pointers stay owned by the VARIANT.
template <class P>
P argument(VARIANT& v) {
    // VT_BOOL and VT_I2 share int16_t, as VT_ERROR and VT_I4 share int32_t, so only the tag can
    // tell which field is in use.
    if constexpr (std::is_same_v<P, int16_t>)
        return v.vt == VT_BOOL ? v.boolVal : v.iVal;
    else if constexpr (std::is_same_v<P, int32_t>)
        return v.vt == VT_ERROR ? v.scode : v.lVal;
    else if constexpr (std::is_same_v<P, uint32_t>)
        return v.ulVal;
    else if constexpr (std::is_same_v<P, float>)
        return v.fltVal;
    else if constexpr (std::is_same_v<P, double>)
        return v.dblVal;
    else if constexpr (std::is_same_v<P, BSTR>)
        return v.bstrVal;
    else if constexpr (std::is_same_v<P, IUnknown*>)
        return v.punkVal;
    else if constexpr (std::is_same_v<P, IDispatch*>)
        return v.pdispVal;
    else
        return static_cast<P>(v.byref);
}

// Moves a returned value into out without copying or adding a reference, so a BSTR or interface
// pointer now belongs to out. Earlier contents are overwritten, not cleared.
template <class P>
void store(P value, VARTYPE type, VARIANT& out) {
    out.vt = type;
    if constexpr (std::is_same_v<P, int16_t>) {
        if (type == VT_BOOL)
            out.boolVal = value;
        else
            out.iVal = value;
    } else if constexpr (std::is_same_v<P, int32_t>) {
        if (type == VT_ERROR)
            out.scode = value;
        else
            out.lVal = value;
    } else if constexpr (std::is_same_v<P, uint32_t>) {
        out.ulVal = value;
    } else if constexpr (std::is_same_v<P, float>) {
        out.fltVal = value;
    } else if constexpr (std::is_same_v<P, double>) {
        out.dblVal = value;
    } else if constexpr (std::is_same_v<P, BSTR>) {
        out.bstrVal = value;
    } else if constexpr (std::is_same_v<P, IUnknown*>) {
        out.punkVal = value;
    } else {
        // Of the plain types that fits accepts, only IDispatch* is left for this branch.
        out.pdispVal = value;
    }
}

template <class I, auto Member, bool Returns, size_t... N>
HRESULT callWith(void* object, VARIANT* arguments, VARIANT* result, VARTYPE resultType, std::index_sequence<N...>) {
    using Traits = MemberTraits<decltype(Member)>;
    using Arguments = typename Traits::Arguments;
    // Valid only if the void* was made from an I*; a pointer to another base of the object would
    // give a wrong address.
    I* self = static_cast<I*>(object);
    if constexpr (Returns) {
        using Out = std::remove_pointer_t<std::tuple_element_t<Traits::count - 1, Arguments>>;
        // Zeroed first, so the method never sees an uninitialized out parameter.
        Out value{};
        // N covers only the caller's arguments. For add(int32_t, int32_t, int32_t*), N is 0 and 1,
        // and &value fills the third place.
        HRESULT hr = (self->*Member)(argument<std::tuple_element_t<N, Arguments>>(arguments[N])..., &value);
        // On failure result stays untouched; on success it is written, so it must not be null for
        // a returning member.
        if (SUCCEEDED(hr)) store<Out>(value, resultType, *result);
        return hr;
    } else {
        (void)result;
        (void)resultType;
        return (self->*Member)(argument<std::tuple_element_t<N, Arguments>>(arguments[N])...);
    }
}

// Every instance has the same signature whatever the method, which lets one table hold them all as
// plain function pointers.
template <class I, auto Member, bool Returns, VARTYPE Result>
HRESULT call(void* object, VARIANT* arguments, VARIANT* result) {
    // For add, the count of 3 less the returned value gives 2 arguments.
    constexpr size_t given = MemberTraits<decltype(Member)>::count - (Returns ? 1 : 0);
    return callWith<I, Member, Returns>(object, arguments, result, Result, std::make_index_sequence<given>());
}

}  // namespace zc_detail

template <class I>
struct ZcMembers {
    // Every parameter must be listed in types, including out parameters, which are passed as
    // VT_BYREF.
    template <auto Member>
    static consteval ZcDispatchMember method(const char* name, DISPID id, std::initializer_list<VARTYPE> types) {
        return make<Member, false, VT_EMPTY>(name, id, ZcMemberKind::method, types);
    }
    // A method whose last parameter is its [out, retval] result, of type Result.
    template <auto Member, VARTYPE Result>
    static consteval ZcDispatchMember returning(const char* name, DISPID id, std::initializer_list<VARTYPE> types) {
        return make<Member, true, Result>(name, id, ZcMemberKind::method, types);
    }
    template <auto Member, VARTYPE Result>
    static consteval ZcDispatchMember get(const char* name, DISPID id) {
        return make<Member, true, Result>(name, id, ZcMemberKind::propget, {});
    }
    template <auto Member, VARTYPE Type>
    static consteval ZcDispatchMember put(const char* name, DISPID id) {
        return make<Member, false, VT_EMPTY>(name, id, ZcMemberKind::propput, {Type});
    }

private:
    // Shared by all the builders. It is consteval, so reaching a throw is a compile error at the
    // table entry, not a run-time exception.
    template <auto Member, bool Returns, VARTYPE Result>
    static consteval ZcDispatchMember make(const char* name, DISPID id, ZcMemberKind kind,
                                           std::initializer_list<VARTYPE> types) {
        using Traits = zc_detail::MemberTraits<decltype(Member)>;
        static_assert(std::is_base_of_v<typename Traits::Class, I>, "a member of another interface");
        // For add, 2 listed types plus 1 result equal the method's 3 parameters; leaving one type
        // out gives 2 and stops the build.
        if (types.size() + (Returns ? 1 : 0) != Traits::count || types.size() > kZcMaxParameters)
            throw "the automation types do not match the method's parameters";
        ZcDispatchMember m{name, id, kind, Result, static_cast<uint8_t>(types.size()), {}, nullptr};
        size_t i = 0;
        for (VARTYPE t : types) m.parameters[i++] = t;
        // Covers the listed parameters only; the result is checked just below against the type its
        // pointer points to.
        checkTypes<Traits>(m, std::make_index_sequence<Traits::count>());
        if constexpr (Returns) {
            using Out = std::tuple_element_t<Traits::count - 1, typename Traits::Arguments>;
            if (!std::is_pointer_v<Out> || !zc_detail::fits<std::remove_pointer_t<Out>>(Result))
                throw "the result type does not match the method's last parameter";
        }
        m.call = &zc_detail::call<I, Member, Returns, Result>;
        return m;
    }

    template <class Traits, size_t... N>
    static consteval void checkTypes(const ZcDispatchMember& m, std::index_sequence<N...>) {
        bool ok = true;
        ((ok = ok && (N >= m.parameterCount ||
                      zc_detail::fits<std::tuple_element_t<N, typename Traits::Arguments>>(m.parameters[N]))),
         ...);
        if (!ok) throw "an automation type does not match its parameter";
    }
};

// The late-bound half of a dual interface I, answered from its member table.
class ZcDispatcher {
public:
    static HRESULT idsOfNames(std::span<const ZcDispatchMember> members, REFIID iid, LPOLESTR* names, UINT count,
                              DISPID* ids);
    static HRESULT invoke(std::span<const ZcDispatchMember> members, void* object, DISPID id, REFIID iid, WORD flags,
                          DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception, UINT* argumentError);
};

// Members is a reference parameter, so the table must have static storage, as an inline constexpr
// array does. The class stays abstract until a derived class supplies I's remaining methods.
template <class I, const auto& Members>
class ZcDispatchImpl : public I {
public:
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return ZcDispatcher::idsOfNames(Members, iid, names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argumentError) override {
        // The cast to I* must come before the conversion to void*, because call casts straight
        // back to I*. The locale is dropped on the way.
        return ZcDispatcher::invoke(Members, static_cast<I*>(this), id, iid, flags, params, result, exception,
                                    argumentError);
    }
};
