#pragma once
// Particle colours in bytes once they leave a module's settings: the 8-bit blend of two colours
// that the colour modules, the start colour and the trails share, four particles at a time.
// MinMaxGradient::Evaluate32 and MinMaxGradient::LerpTwoColors4 are defined beside it
// (ParticleColor.cpp); the gradients' own four-wide forms are Gradient::EvaluateBlend4 and
// Gradient::EvaluateFixed4.
//
// The blend of A to B by f in 0..1: k = trunc(255 f), each channel A + floor(((B - A) k + 128) / 256),
// which stays between A and B and gives 254, not 255, from 0 to 255 at f = 1.
//
// Pure functions; any thread.

#include <cstdint>

#include "Foundation/Math/Color.h"

namespace morix
{
// Four blends, colour i from a[i] to b[i] by f[i] (0..1; values outside are the caller's error
// and are clamped to 0..1 here, NaN to 0, so the weight always lies in 0..255).
void LerpColorBytes4(const ColorRGBA32 a[4], const ColorRGBA32 b[4], const float f[4], ColorRGBA32 out[4]);
} // namespace morix
