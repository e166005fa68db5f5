// Extended-precision helpers for the detectors: the x87 precision control and sine/cosine.
#pragma once

#include <cmath>

namespace x87 {

#if defined(__i386__) || defined(__x86_64__)

// Sets the x87 unit to 64-bit precision and round-to-nearest for the scope, then restores the caller's
// control word. Windows starts threads at 53-bit precision, which would silently shorten every
// extended-precision intermediate result. The compiler may move arithmetic across the control-word
// writes, so the guarded work must sit in a function that is not inlined (see WithExtendedPrecision).
class TExtendedPrecision {
public:
    TExtendedPrecision() {
        __asm__ volatile("fnstcw %0" : "=m"(FSaved));
        unsigned short cw = static_cast<unsigned short>((FSaved & ~0x0F00u) | 0x0300u);
        __asm__ volatile("fldcw %0" : : "m"(cw) : "memory");
    }
    ~TExtendedPrecision() { __asm__ volatile("fldcw %0" : : "m"(FSaved) : "memory"); }
    TExtendedPrecision(const TExtendedPrecision&) = delete;
    TExtendedPrecision& operator=(const TExtendedPrecision&) = delete;

private:
    unsigned short FSaved;
};

// fsincos takes arguments below 2^63 in magnitude; beyond that (and for inf/NaN) use the C library.
inline void SinCos(long double X, long double& Sin, long double& Cos) {
    if (std::fabs(X) < 0x1p62L) {
        __asm__("fsincos" : "=t"(Cos), "=u"(Sin) : "0"(X));
    } else {
        Sin = std::sin(X);
        Cos = std::cos(X);
    }
}

inline unsigned short ControlWord() {
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

inline void SetControlWord(unsigned short Cw) {
    __asm__ volatile("fldcw %0" : : "m"(Cw));
}

#else

// Elsewhere long double is whatever the platform gives; there is no precision control to set.
class TExtendedPrecision {};

inline void SinCos(long double X, long double& Sin, long double& Cos) {
    Sin = std::sin(X);
    Cos = std::cos(X);
}

#endif

// Runs Fn(args...) under 64-bit precision. Fn must not be inlined into the caller: the call is what
// keeps its arithmetic between the two control-word writes.
template <typename TFn, typename... TArgs> auto WithExtendedPrecision(TFn Fn, TArgs... Args) {
    TExtendedPrecision precision;
    return Fn(Args...);
}

inline void SinCosLibm(long double X, long double& Sin, long double& Cos) {
    Sin = std::sin(X);
    Cos = std::cos(X);
}

// 2*pi rounded to the 64-bit significand of the extended format.
constexpr long double TwoPi = 6.28318530717958647692528676655900577L;

} // namespace x87
