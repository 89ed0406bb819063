#pragma once
// Lattice gradient noise in one, two or three dimensions, built like improved Perlin noise (its
// permutation, quintic fade and 3D gradient set), evaluated for four points at once and
// answering analytic partial derivatives instead of the value. The octave forms sum several
// layers of the same field, each at its own frequency, divided by the total amplitude.
//
// The tables are filled once by InitNoiseGradientTables at the module's start-up, before any
// system exists; after that every routine is a pure function, safe on any thread.

#include <cstdint>

#include "Foundation/Math/Simd/Float4.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
// A coordinate triple of four points (one lane per point).
struct NoiseCoordinates4
{
    Float4 c0;
    Float4 c1;
    Float4 c2;
};

// Two partial derivatives of four points: along c0 and along c1.
struct NoiseGradientPair4
{
    Float4 a;
    Float4 b;
};

extern const int32_t kNoisePermutation[512];
extern const float kNoiseGradients1D[2];
extern Vector2f kNoiseGradients2D[8];
extern Vector3f kNoiseGradients3D[16];

// The 2D table normalised and the 3D table filled; calling it again changes nothing.
void InitNoiseGradientTables();
// The vector divided by its length (x / sqrt(x x + y y) per component, in float).
Vector2f NormalizeVector2(const Vector2f& value);

// a = 2 f dN/du at u = f c0; b = 0.
NoiseGradientPair4 NoiseGradient1D(const NoiseCoordinates4& c, Float4 frequency);
// s2 f (dN/du, dN/dv) at f (c0, c1), s2 the float nearest the square root of 2.
NoiseGradientPair4 NoiseGradient2D(const NoiseCoordinates4& c, Float4 frequency);
// f (dN/du, dN/dv) at f (c0, c1, c2); the derivative along the third is not produced.
NoiseGradientPair4 NoiseGradient3D(const NoiseCoordinates4& c, Float4 frequency);

// The layers at frequencies f, f s, f s^2, ... with amplitudes 1, m, m^2, ..., summed and divided
// by the sum of the amplitudes; octaves 1 answers the single routine's result.
NoiseGradientPair4 OctaveNoiseGradient1D(const NoiseCoordinates4& c, Float4 frequency, int32_t octaves, Float4 scale, Float4 multiplier);
NoiseGradientPair4 OctaveNoiseGradient2D(const NoiseCoordinates4& c, Float4 frequency, int32_t octaves, Float4 scale, Float4 multiplier);
NoiseGradientPair4 OctaveNoiseGradient3D(const NoiseCoordinates4& c, Float4 frequency, int32_t octaves, Float4 scale, Float4 multiplier);
} // namespace morix
