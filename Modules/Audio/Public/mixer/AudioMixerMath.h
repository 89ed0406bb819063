#pragma once
// The mixer's fast approximations of the logarithm and the power: a mantissa polynomial for
// log2 and a quadratic for 2^f, with the exponent taken from the float's bits. They feed the
// decibel conversion of every parameter update and the meter coefficients, where powf costs
// more than the precision is worth.
//
// Threads: pure functions, any thread.

namespace morix
{
// log2 of x > 0: e + 1.4379071 (m - 1) + (m - 1)^2 (0.19438113 (m - 1) - 0.6322882), with x = m 2^e,
// m in [1, 2).
float FastLog2(float x);
// 2^y, y clamped below at -127: 2^n (1 + 0.6822701 f + 0.31772992 f^2), n = floor(y), f = y - n.
float FastPow2(float y);
// base^x as 2^(x log2 base), both approximated; base > 0.
float FastPow(float base, float x);
// 10^(dB / 20) as 2^(dB 0.05 log2 10); exactly 1 at 0 dB, 0 for a value that is not a number.
float FastDecibelToLinear(float decibels);
// The per-step coefficient that covers the fraction a of a step toward a target in n steps:
// 1 - (1 - a)^(1 / n), 1 for n <= 0.
float SmoothingFactor(float a, float n);
} // namespace morix
