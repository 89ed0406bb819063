/*
 * Computes the slopes of gradient noise directly, without finite differences, for four points at a
 * time in one, two or three dimensions. Each coordinate is multiplied by the frequency and split
 * into a lattice cell and a fraction; the permutation table hashes the cell's corners into
 * gradients, and the fade curve and its derivative blend them. The octave functions run one of
 * these samplers at rising or falling frequencies and return the weighted average.
 * InitNoiseGradientTables has to finish before any two- or three-dimensional sampling, because
 * those samplers read the tables it fills; the one-dimensional table is constant.
 */
#include "Modules/ParticleSystem/Noise/ParticleNoiseField.h"

#include <cmath>
#include <emmintrin.h>

namespace morix
{
#define MORIX_NOISE_PERMUTATION                                                                                                           \
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23, 190,  \
        6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125,   \
        136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105,   \
        92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135,  \
        130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, \
        212, 207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101,  \
        155, 167, 43, 172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246, 97, 228, 251, 34, 242, \
        193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157, 184, 84,   \
        204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61,   \
        156, 180

// Written twice so that an index up to 511 needs no wrap-around.
const int32_t kNoisePermutation[512] = {MORIX_NOISE_PERMUTATION, MORIX_NOISE_PERMUTATION};
#undef MORIX_NOISE_PERMUTATION

const float kNoiseGradients1D[2] = {1.0f, -1.0f};
// Filled by InitNoiseGradientTables and only read by the samplers, which take no lock.
Vector2f kNoiseGradients2D[8];
Vector3f kNoiseGradients3D[16];

namespace
{
// The cube's twelve edge directions, then four of them again as the 2002 paper pads the set.
constexpr float kGradients3D[16][3] = {{1, 1, 0},  {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
                                       {0, 1, 1},  {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0},  {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};
// Four axis directions of length 1 and four diagonals of length 1.414; the init step brings the
// diagonals to unit length, (1, 1) becoming about (0.707, 0.707).
constexpr float kGradients2D[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
// Two-dimensional noise with unit gradients peaks at about 0.707, in the middle of a cell whose
// corner gradients all point at it; this factor stretches that to 1.
constexpr float kSqrt2 = 1.4142135381698608f;

// One used coordinate: its lattice index (the floor as int32, saturated, masked with 255) and
// fraction.
struct Lattice4
{
    Int4 index;
    Float4 t;
};

// Splits each lane into cell and fraction with SSE2 only, which has no floor instruction. For
// -0.25, truncation gives 0, the correction makes it -1, the index is -1 & 255 = 255 and the
// fraction 0.75.
Lattice4 LatticeOf(Float4 u)
{
    const __m128 value = reinterpret_cast<__m128>(u);
    // Truncation, one down where it overshot; magnitudes from 2^23 on are whole already (and
    // beyond int32 the truncation would not hold them).
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(value));
    // The comparison yields all ones or all zeros per lane, so the AND leaves 1.0 where truncation
    // rounded up (negative fractions) and 0 elsewhere.
    const __m128 down = _mm_and_ps(_mm_cmpgt_ps(truncated, value), _mm_set1_ps(1.0f));
    const Int4 whole = reinterpret_cast<Int4>(_mm_cmpge_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), value), _mm_set1_ps(8388608.0f)));
    const Float4 floored = whole ? u : reinterpret_cast<Float4>(_mm_sub_ps(truncated, down));
    // The conversion answers 0x80000000 outside the int32 range (and for NaN): the low bits of
    // that are the saturated minimum's; the top end saturates to the maximum's.
    Int4 index = reinterpret_cast<Int4>(_mm_cvttps_epi32(reinterpret_cast<__m128>(floored)));
    index = floored >= 2147483648.0f ? Int4{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX} : index;
    // The mask wraps negative cells correctly in two's complement and keeps even a NaN lane's
    // index inside the table, though its fraction stays NaN. The field therefore repeats every 256
    // cells.
    return {index & 255, u - floored};
}

// The quintic 6t^5 - 15t^4 + 10t^3 goes from 0 to 1 with zero first and second derivatives at both
// ends, so the slopes returned here stay continuous across cell borders. At t = 0.5 it is 0.125 x
// 4 = 0.5.
Float4 Fade(Float4 t) { return t * t * t * ((t * 6.0f - 15.0f) * t + 10.0f); }
// The exact derivative of Fade, 30t^2(t - 1)^2, 1.875 at t = 0.5. The two must change together or
// the slopes no longer match the noise.
Float4 FadeDerivative(Float4 t) { return t * t * 30.0f * ((t - 2.0f) * t + 1.0f); }

// Does no masking: the index must be 0 to 511. Callers add at most a hash of 255, a cell of 255
// and a corner step of 1, which is exactly 511.
Int4 Permute(Int4 index)
{
    return Int4{kNoisePermutation[index[0]], kNoisePermutation[index[1]], kNoisePermutation[index[2]], kNoisePermutation[index[3]]};
}

Float4 Gradient1D(Int4 hash)
{
    const Int4 bits = hash & 1;
    return Float4{kNoiseGradients1D[bits[0]], kNoiseGradients1D[bits[1]], kNoiseGradients1D[bits[2]], kNoiseGradients1D[bits[3]]};
}

struct Gradient2D4
{
    Float4 x;
    Float4 y;
};
// Expects a hash that has already been through the last Permute, unlike Gradient3D, which does
// that lookup itself.
Gradient2D4 Gradient2D(Int4 hash)
{
    const Int4 bits = hash & 7;
    Gradient2D4 g;
    for (int lane = 0; lane < 4; ++lane)
    {
        g.x[lane] = kNoiseGradients2D[bits[lane]].x;
        g.y[lane] = kNoiseGradients2D[bits[lane]].y;
    }
    return g;
}

struct Gradient3D4
{
    Float4 x;
    Float4 y;
    Float4 z;
};
Gradient3D4 Gradient3D(Int4 hash)
{
    // The last permutation of the corner's hash chain happens here, so callers pass the sum with
    // the z cell unpermuted. The low four bits then pick one of sixteen entries.
    const Int4 bits = Permute(hash) & 15;
    Gradient3D4 g;
    for (int lane = 0; lane < 4; ++lane)
    {
        const Vector3f& entry = kNoiseGradients3D[bits[lane]];
        g.x[lane] = entry.x;
        g.y[lane] = entry.y;
        g.z[lane] = entry.z;
    }
    return g;
}

// Averages the octaves by amplitude. With multiplier 0.5, scale 2 and three octaves, the weights
// are 1, 0.5 and 0.25, the sum is divided by 1.75, and the frequencies are f, 2f and 4f. An octave
// count of 1 or less returns the first layer unchanged.
template<NoiseGradientPair4 (*Single)(const NoiseCoordinates4&, Float4)>
NoiseGradientPair4 OctaveSum(const NoiseCoordinates4& c, Float4 frequency, int32_t octaves, Float4 scale, Float4 multiplier)
{
    NoiseGradientPair4 sum = Single(c, frequency);
    Float4 total = Splat4(1.0f);
    Float4 amplitude = Splat4(1.0f);
    Float4 q = frequency;
    for (int32_t octave = 1; octave < octaves; ++octave)
    {
        amplitude = amplitude * multiplier;
        q = q * scale;
        total = total + amplitude;
        // Each layer's slope already contains its own frequency, so with scale 2 and multiplier
        // 0.5 the fine octaves weigh as much in the slope as the first.
        const NoiseGradientPair4 layer = Single(c, q);
        sum.a = sum.a + amplitude * layer.a;
        sum.b = sum.b + amplitude * layer.b;
    }
    return {sum.a / total, sum.b / total};
}
} // namespace

// Has no guard for length 0, which would give NaN; the rows of the gradient table it is used on
// are all nonzero.
Vector2f NormalizeVector2(const Vector2f& value)
{
    const float length = std::sqrt(value.x * value.x + value.y * value.y);
    return Vector2f(value.x / length, value.y / length);
}

void InitNoiseGradientTables()
{
    for (int i = 0; i < 8; ++i)
        kNoiseGradients2D[i] = NormalizeVector2(Vector2f(kGradients2D[i][0], kGradients2D[i][1]));
    // Copied without normalizing: each of these edge directions has length 1.414.
    for (int i = 0; i < 16; ++i)
        kNoiseGradients3D[i] = Vector3f(kGradients3D[i][0], kGradients3D[i][1], kGradients3D[i][2]);
}

NoiseGradientPair4 NoiseGradient1D(const NoiseCoordinates4& c, Float4 frequency)
{
    const Lattice4 x = LatticeOf(c.c0 * frequency);
    const Float4 g0 = Gradient1D(Permute(x.index));
    const Float4 g1 = Gradient1D(Permute(x.index + 1));
    const Float4 t = x.t;
    // The product rule on g0 t + Fade(t) (g1 (t - 1) - g0 t): the first two terms are the blended
    // corner slopes, the last comes from the fade's own change.
    const Float4 derivative = (g1 - g0) * Fade(t) + g0 + (g1 * (t - 1.0f) - g0 * t) * FadeDerivative(t);
    // The factor 2 lifts the noise peak of 0.5 at mid-cell to 1, and the frequency is the chain
    // rule's. One dimension has no second slope, so b is 0.
    return {frequency * 2.0f * derivative, Splat4(0.0f)};
}

NoiseGradientPair4 NoiseGradient2D(const NoiseCoordinates4& c, Float4 frequency)
{
    const Lattice4 x = LatticeOf(c.c0 * frequency);
    const Lattice4 y = LatticeOf(c.c1 * frequency);
    const Int4 px0 = Permute(x.index);
    const Int4 px1 = Permute(x.index + 1);
    const Gradient2D4 g00 = Gradient2D(Permute(px0 + y.index));
    const Gradient2D4 g10 = Gradient2D(Permute(px1 + y.index));
    const Gradient2D4 g01 = Gradient2D(Permute(px0 + y.index + 1));
    const Gradient2D4 g11 = Gradient2D(Permute(px1 + y.index + 1));
    const Float4 tx = x.t, ty = y.t;
    const Float4 d00 = g00.x * tx + g00.y * ty;
    const Float4 d10 = g10.x * (tx - 1.0f) + g10.y * ty;
    const Float4 d01 = g01.x * tx + g01.y * (ty - 1.0f);
    const Float4 d11 = g11.x * (tx - 1.0f) + g11.y * (ty - 1.0f);
    const Float4 u = Fade(tx), v = Fade(ty);
    // The mixed term of the bilinear blend d00 + u (d10 - d00) + v (d01 - d00) + u v k, which both
    // slopes below differentiate.
    const Float4 k = d00 - d10 - d01 + d11;
    const Float4 du = (g00.x + u * (g10.x - g00.x) + v * (g01.x - g00.x + u * (g11.x - g01.x - g10.x + g00.x))) +
                      FadeDerivative(tx) * ((d10 - d00) + v * k);
    const Float4 dv = (g00.y + u * (g10.y - g00.y) + v * (g01.y - g00.y + u * (g11.y - g01.y - g10.y + g00.y))) +
                      FadeDerivative(ty) * ((d01 - d00) + u * k);
    const Float4 s = frequency * kSqrt2;
    return {s * du, s * dv};
}

// Returns the slopes along the first two coordinates only; the third moves the sample through the
// field but gets no derivative. Callers wanting other axes have to reorder the coordinates.
NoiseGradientPair4 NoiseGradient3D(const NoiseCoordinates4& c, Float4 frequency)
{
    const Lattice4 x = LatticeOf(c.c0 * frequency);
    const Lattice4 y = LatticeOf(c.c1 * frequency);
    const Lattice4 z = LatticeOf(c.c2 * frequency);
    // Left unpermuted so that a + 1 can address the neighbour in y; a is at most 255 + 255 = 510,
    // so the step still fits the table.
    const Int4 a = Permute(x.index) + y.index;
    const Int4 aa = Permute(a) + z.index;
    const Int4 ab = Permute(a + 1) + z.index;
    const Int4 b = Permute(x.index + 1) + y.index;
    const Int4 ba = Permute(b) + z.index;
    const Int4 bb = Permute(b + 1) + z.index;
    // Corners in the order 000, 100, 010, 110, 001, 101, 011, 111 (bit 0 x, bit 1 y, bit 2 z).
    const Gradient3D4 g[8] = {Gradient3D(aa), Gradient3D(ba), Gradient3D(ab), Gradient3D(bb),
                              Gradient3D(aa + 1), Gradient3D(ba + 1), Gradient3D(ab + 1), Gradient3D(bb + 1)};
    const Float4 tx = x.t, ty = y.t, tz = z.t;
    Float4 d[8];
    for (int corner = 0; corner < 8; ++corner)
    {
        const Float4 ox = (corner & 1) != 0 ? tx - 1.0f : tx;
        const Float4 oy = (corner & 2) != 0 ? ty - 1.0f : ty;
        const Float4 oz = (corner & 4) != 0 ? tz - 1.0f : tz;
        d[corner] = g[corner].x * ox + g[corner].y * oy + g[corner].z * oz;
    }
    const Float4 u = Fade(tx), v = Fade(ty), w = Fade(tz);
    const Float4 iu = 1.0f - u, iv = 1.0f - v, iw = 1.0f - w;
    Float4 gx = Splat4(0.0f), gy = Splat4(0.0f);
    for (int corner = 0; corner < 8; ++corner)
    {
        // The trilinear weight of this corner. The eight weights add up to 1, so gx and gy are
        // weighted averages of the corner gradients.
        const Float4 weight = ((corner & 1) != 0 ? u : iu) * ((corner & 2) != 0 ? v : iv) * ((corner & 4) != 0 ? w : iw);
        gx = gx + weight * g[corner].x;
        gy = gy + weight * g[corner].y;
    }
    // Each difference pairs corners that differ only in bit 0, the x side; the line for dv pairs
    // those that differ in bit 1. Reordering the corner array would break both.
    const Float4 du = gx + FadeDerivative(tx) * (iv * iw * (d[1] - d[0]) + v * iw * (d[3] - d[2]) + iv * w * (d[5] - d[4]) + v * w * (d[7] - d[6]));
    const Float4 dv = gy + FadeDerivative(ty) * (iu * iw * (d[2] - d[0]) + u * iw * (d[3] - d[1]) + iu * w * (d[6] - d[4]) + u * w * (d[7] - d[5]));
    // Only the chain rule's frequency is applied, with no range factor like the 2 and the square
    // root of 2 in the lower dimensions.
    return {frequency * du, frequency * dv};
}

NoiseGradientPair4 OctaveNoiseGradient1D(const NoiseCoordinates4& c, Float4 frequency, int32_t octaves, Float4 scale, Float4 multiplier)
{
    return OctaveSum<&NoiseGradient1D>(c, frequency, octaves, scale, multiplier);
}

NoiseGradientPair4 OctaveNoiseGradient2D(const NoiseCoordinates4& c, Float4 frequency, int32_t octaves, Float4 scale, Float4 multiplier)
{
    return OctaveSum<&NoiseGradient2D>(c, frequency, octaves, scale, multiplier);
}

// Here scale is the frequency step from one octave to the next and multiplier the amplitude step,
// as in the other two octave functions; swapping them compiles without complaint, since both are
// Float4.
NoiseGradientPair4 OctaveNoiseGradient3D(const NoiseCoordinates4& c, Float4 frequency, int32_t octaves, Float4 scale, Float4 multiplier)
{
    return OctaveSum<&NoiseGradient3D>(c, frequency, octaves, scale, multiplier);
}
} // namespace morix
