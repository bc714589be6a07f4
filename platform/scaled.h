#pragma once
// Coordinates scaled between the view and the source picture: in floating
// point with a 64-bit significand (long double on x86-64), the quotient
// rounded first, then the product, then truncated toward zero. With a view 100
// wide over a source 200 wide, 53 maps to 105: 0.53 rounds just below.

#include <cmath>
#include <cstdint>

#include "core/checked.h"
#include "core/errors.h"

namespace zorv {

// x ÷ y, failing as the floating-point unit reports a zero divisor.
[[nodiscard]] inline long double divided(long double x, long double y)
{
    if (y == 0) fail(x == 0 ? invalid_floating_operation : division_by_zero);
    return x / y;
}

// A truncated value that must fit 32 bits ("Range check error" otherwise).
[[nodiscard]] inline std::int32_t truncated(long double v)
{
    const long double t = std::trunc(v);
    if (!(t >= INT32_MIN && t <= INT32_MAX)) fail(range_check_error);
    return static_cast<std::int32_t>(t);
}

// t((value ÷ divisor) × factor).
[[nodiscard]] inline std::int32_t scaled(std::int64_t value, std::int64_t divisor, std::int64_t factor)
{
    const long double q = divided(static_cast<long double>(value), static_cast<long double>(divisor));
    return truncated(q * static_cast<long double>(factor));
}

}  // namespace zorv
