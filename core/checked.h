#pragma once
// Overflow-tested integer arithmetic: offsets, sizes and coordinates never wrap.
// A sum, difference or product that leaves the type fails with "Integer overflow";
// a narrowing that does not fit fails with "Range check error".

#include <cstdint>
#include <limits>
#include <utility>

#include "core/errors.h"

namespace zorv {

template <class T>
[[nodiscard]] T checked_add(T a, T b)
{
    T r;
    if (__builtin_add_overflow(a, b, &r)) fail(integer_overflow);
    return r;
}

template <class T>
[[nodiscard]] T checked_sub(T a, T b)
{
    T r;
    if (__builtin_sub_overflow(a, b, &r)) fail(integer_overflow);
    return r;
}

template <class T>
[[nodiscard]] T checked_mul(T a, T b)
{
    T r;
    if (__builtin_mul_overflow(a, b, &r)) fail(integer_overflow);
    return r;
}

template <class To, class From>
[[nodiscard]] To checked_narrow(From v)
{
    if (!std::in_range<To>(v)) fail(range_check_error);
    return static_cast<To>(v);
}

}  // namespace zorv
