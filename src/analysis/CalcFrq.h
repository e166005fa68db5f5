// The two tone detectors. Both read N signed 16-bit samples, allocate nothing, keep no state, and
// return a level on the scale of the samples (a sum divided by N). The caller passes N >= 1, fs != 0.
#pragma once

#include <cstdint>

// SinSos: the correlation with a sine and a cosine of f, (|sum x sin| + |sum x cos|) / N.
double CalcSinCos(const int16_t* Samples, int32_t N, double F, double Fs);

// Goertzel: a second-order Goertzel-style resonator with its own output step
// |s[N-1] - exp(-w) s[N-2]| / N.
double CalcGoertzel(const int16_t* Samples, int32_t N, double F, double Fs);

// CalcSinCos with the C library's sinl/cosl instead of the x87 fsincos instruction. Same definition;
// kept for the benchmark and as a cross-check of the instruction path.
double CalcSinCosLibm(const int16_t* Samples, int32_t N, double F, double Fs);
