// Signed 32-bit arithmetic as the bars define it: products and sums wrap as two's complement
// instead of overflowing, and division truncates toward zero.
#pragma once

#include <cstdint>

namespace BarArithmetic {

inline int32_t Add(int32_t A, int32_t B) {
    return int32_t(uint32_t(A) + uint32_t(B));
}
inline int32_t Sub(int32_t A, int32_t B) {
    return int32_t(uint32_t(A) - uint32_t(B));
}
inline int32_t Mul(int32_t A, int32_t B) {
    return int32_t(uint32_t(A) * uint32_t(B));
}

// B must not be 0. The one quotient that does not fit, INT32_MIN div -1, wraps to INT32_MIN.
inline int32_t Div(int32_t A, int32_t B) {
    return B == -1 ? Sub(0, A) : A / B;
}

} // namespace BarArithmetic
