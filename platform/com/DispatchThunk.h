// DispatchThunk.h: the thunk that lets a dispatch table call a member through the class's own
// vtable method.
//
// dispatchThunk<&Class::Method> reads the method's parameters from its signature: each BSTR,
// LONG or SHORT parameter takes the next argument, and a trailing LONG*, SHORT* or BSTR* is the
// [out, retval] value. So a table entry names the method once:
//
//     {"Add", 1, DispatchKind::Method, kAddParams, VT_I4, "method Add", dispatchThunk<&Calc::Add>}
//
// and dispatchSignatureMatches<&Calc::Add>(kAddParams, VT_I4) lets a static_assert prove that
// the entry and the method agree. At run time the thunk still checks each argument's type and
// answers DISP_E_TYPEMISMATCH rather than read a value of another type. A BSTR result that the
// method returned with a failure code is freed, not leaked.
#pragma once
#include <cstddef>
#include <span>
#include <tuple>
#include <utility>

#include "platform/com/DispatchTable.h"

namespace platform {

namespace dispatch_detail {

template <class T>
struct InArg;

template <>
struct InArg<BSTR> {
    static constexpr VARTYPE type = VT_BSTR;
    static BSTR get(const VARIANT& value) { return value.bstrVal; }
};

template <>
struct InArg<LONG> {
    static constexpr VARTYPE type = VT_I4;
    static LONG get(const VARIANT& value) { return value.lVal; }
};

template <>
struct InArg<SHORT> {
    static constexpr VARTYPE type = VT_I2;
    static SHORT get(const VARIANT& value) { return value.iVal; }
};

template <class T>
struct OutArg {
    static constexpr bool isOut = false;
};

template <>
struct OutArg<LONG*> {
    static constexpr bool isOut = true;
    static constexpr VARTYPE type = VT_I4;
    using Value = LONG;
    static void put(VARIANT& target, LONG value) {
        target.vt = VT_I4;
        target.lVal = value;
    }
    static void drop(LONG) {}
};

template <>
struct OutArg<SHORT*> {
    static constexpr bool isOut = true;
    static constexpr VARTYPE type = VT_I2;
    using Value = SHORT;
    static void put(VARIANT& target, SHORT value) {
        target.vt = VT_I2;
        target.iVal = value;
    }
    static void drop(SHORT) {}
};

template <>
struct OutArg<BSTR*> {
    static constexpr bool isOut = true;
    static constexpr VARTYPE type = VT_BSTR;
    using Value = BSTR;
    static void put(VARIANT& target, BSTR value) {
        target.vt = VT_BSTR;
        target.bstrVal = value;
    }
    static void drop(BSTR value) { SysFreeString(value); }
};

template <class... A>
struct Last {
    using type = void;
};

template <class First, class... Rest>
struct Last<First, Rest...> {
    using type = std::tuple_element_t<sizeof...(Rest), std::tuple<First, Rest...>>;
};

}  // namespace dispatch_detail

template <auto Method>
struct DispatchBinding;

template <class C, class... A, HRESULT (C::*Method)(A...)>
struct DispatchBinding<Method> {
    using Args = std::tuple<A...>;
    using Out = dispatch_detail::OutArg<typename dispatch_detail::Last<A...>::type>;
    static constexpr bool kHasResult = Out::isOut;
    static constexpr size_t kInputs = kHasResult ? sizeof...(A) - 1 : sizeof...(A);

    template <size_t I>
    using In = dispatch_detail::InArg<std::tuple_element_t<I, Args>>;

    static HRESULT call(IDispatch* self, VARIANT* args, VARIANT* result) {
        return callWith(*static_cast<C*>(self), args, *result, std::make_index_sequence<kInputs>{});
    }

    static constexpr bool matches(std::span<const DispatchParam> params, VARTYPE resultType) {
        if (params.size() != kInputs) return false;
        if (resultType != resultTypeOf()) return false;
        return typesMatch(params, std::make_index_sequence<kInputs>{});
    }

private:
    static constexpr VARTYPE resultTypeOf() {
        if constexpr (kHasResult) return Out::type;
        else return VT_EMPTY;
    }

    template <size_t... I>
    static constexpr bool typesMatch([[maybe_unused]] std::span<const DispatchParam> params,
                                     std::index_sequence<I...>) {
        return ((params[I].type == In<I>::type) && ...);
    }

    template <size_t... I>
    static HRESULT callWith(C& object, VARIANT* args, VARIANT& result, std::index_sequence<I...>) {
        if (!((args[I].vt == In<I>::type) && ...)) return DISP_E_TYPEMISMATCH;
        if constexpr (kHasResult) {
            typename Out::Value value{};
            HRESULT hr = (object.*Method)(In<I>::get(args[I])..., &value);
            if (SUCCEEDED(hr)) Out::put(result, value);
            else Out::drop(value);
            return hr;
        } else {
            return (object.*Method)(In<I>::get(args[I])...);
        }
    }
};

template <auto Method>
inline constexpr DispatchCall dispatchThunk = &DispatchBinding<Method>::call;

template <auto Method>
constexpr bool dispatchSignatureMatches(std::span<const DispatchParam> params, VARTYPE resultType) {
    return DispatchBinding<Method>::matches(params, resultType);
}

}  // namespace platform
