/*
 * Computes smooth 2D noise by hashing the four corners of the lattice cell around a point and
 * blending their gradients. PerlinNoise2D folds both coordinates to non-negative, splits them into
 * cell and fraction, finds the corner hashes in the constant permutation table and mixes four Grad
 * results with weights from Fade. Cell indices are masked to 8 bits, so on either side of zero the
 * pattern repeats every 256 units.
 */
#include "Foundation/Math/PerlinNoise.h"

#include <xmmintrin.h>

#include <cmath>

namespace morix
{
namespace
{
#define MORIX_PERLIN_PERMUTATION                                                                                                           \
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23, 190, 6,  \
        148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136,  \
        171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41,  \
        55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, \
        188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207,  \
        206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167,   \
        43, 172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246, 97, 228, 251, 34, 242, 193, 238,  \
        210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157, 184, 84, 204, 176,    \
        115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180

// The table is stored twice so that the chained lookups need no wrapping: the largest index is 255
// + 255 + 1 = 511.
constexpr int32_t kPermutation[kPerlinPermutationSize] = {MORIX_PERLIN_PERMUTATION, MORIX_PERLIN_PERMUTATION};
#undef MORIX_PERLIN_PERMUTATION

// Rises from 0 to 1 with zero slope at both ends, so neighbouring cells join without a crease.
float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

float Lerp(float t, float a, float b) { return a + t * (b - a); }

float Grad(int32_t hash, float x, float y)
{
    // The low four hash bits pick a gradient whose z term is dropped: 5 gives -x, 12 gives y + x,
    // 14 gives y - x.
    const int32_t h = hash & 15;
    const float a = h < 8 ? x : y;
    const float b = h < 4 ? y : (h == 12 || h == 14 ? x : 0.0f);
    return ((h & 1) ? -a : a) + ((h & 2) ? -b : b);
}

// Truncation as the processor does it: values beyond the int range (and NaN) give
// INT_MIN instead of undefined behaviour.
int32_t TruncateToInt(float value) { return _mm_cvttss_si32(_mm_set_ss(value)); }

float AtMostOne(float value) { return value < 1.0f ? value : 1.0f; }
} // namespace

const int32_t* GetPerlinPermutation() { return kPermutation; }

float PerlinNoise2D(float x, float y)
{
    x = std::fabs(x);
    y = std::fabs(y);
    const int32_t cellX = TruncateToInt(x);
    const int32_t cellY = TruncateToInt(y);
    const float fx = x - static_cast<float>(cellX);
    const float fy = y - static_cast<float>(cellY);
    // Once truncation has given INT_MIN the fraction is far above 1; holding the weight at 1 keeps
    // Lerp from extrapolating.
    const float u = Fade(AtMostOne(fx));
    const float v = Fade(AtMostOne(fy));

    const int32_t* p = kPermutation;
    const int32_t xi = cellX & 255;
    const int32_t yi = cellY & 255;
    const int32_t A = p[xi] + yi;
    const int32_t B = p[xi + 1] + yi;
    const int32_t AA = p[A];
    const int32_t AB = p[A + 1];
    const int32_t BA = p[B];
    const int32_t BB = p[B + 1];

    return Lerp(v, Lerp(u, Grad(p[AA], fx, fy), Grad(p[BA], fx - 1.0f, fy)),
                Lerp(u, Grad(p[AB], fx, fy - 1.0f), Grad(p[BB], fx - 1.0f, fy - 1.0f)));
}
} // namespace morix
