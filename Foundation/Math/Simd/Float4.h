#pragma once
// Four lanes side by side in the compilers' vector extension (SSE on x86-64, NEON on arm64):
// arithmetic and comparisons work lane by lane, a comparison giving -1 (true) or 0 per lane.

#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace morix
{
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

// Four floats from any address (no alignment needed).
inline Float4 Load4(const float* lanes)
{
    Float4 value;
    __builtin_memcpy(&value, lanes, sizeof(value));
    return value;
}
// Four floats to any address.
inline void Store4(float* lanes, Float4 value) { __builtin_memcpy(lanes, &value, sizeof(value)); }
inline Float4 Splat4(float value) { return Float4{value, value, value, value}; }
inline Float4 Min4(Float4 a, Float4 b) { return a < b ? a : b; }
inline Float4 Max4(Float4 a, Float4 b) { return a > b ? a : b; }
inline Float4 Abs4(Float4 value) { return value < 0.0f ? -value : value; }
inline float HorizontalMin4(Float4 value)
{
    return __builtin_fminf(__builtin_fminf(value[0], value[1]), __builtin_fminf(value[2], value[3]));
}
inline float HorizontalMax4(Float4 value)
{
    return __builtin_fmaxf(__builtin_fmaxf(value[0], value[1]), __builtin_fmaxf(value[2], value[3]));
}
inline bool AnyLane4(Int4 mask) { return (mask[0] | mask[1] | mask[2] | mask[3]) != 0; }

// Square roots, and the processor's reciprocal square root and reciprocal estimates (about 12
// bits; the exact values without SSE).
inline Float4 Sqrt4(Float4 value)
{
#if defined(__SSE__)
    return reinterpret_cast<Float4>(_mm_sqrt_ps(reinterpret_cast<__m128>(value)));
#else
    return Float4{__builtin_sqrtf(value[0]), __builtin_sqrtf(value[1]), __builtin_sqrtf(value[2]), __builtin_sqrtf(value[3])};
#endif
}
inline Float4 ReciprocalSqrtEstimate4(Float4 value)
{
#if defined(__SSE__)
    return reinterpret_cast<Float4>(_mm_rsqrt_ps(reinterpret_cast<__m128>(value)));
#else
    return 1.0f / Sqrt4(value);
#endif
}
inline Float4 ReciprocalEstimate4(Float4 value)
{
#if defined(__SSE__)
    return reinterpret_cast<Float4>(_mm_rcp_ps(reinterpret_cast<__m128>(value)));
#else
    return 1.0f / value;
#endif
}
} // namespace morix
