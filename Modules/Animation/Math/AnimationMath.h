#pragma once
// The value types of the animation blobs and evaluation: float4 (four floats, 16-byte
// aligned), float3 (the same storage, x, y, z carrying the value; the fourth component is
// carried through unchanged or as computed) and xform (translation t, rotation quaternion q,
// per-axis scale s). Quaternions are (x, y, z, w), w the scalar part, and QuatMul(a, b)
// applies b first; vectors rotate as q v q^-1 in a right-handed frame. None of the types
// initialises itself: a fresh value holds whatever the memory held until assigned.
//
// Serialized: "float3" {x, y, z} and "float4" {x, y, z, w}, each node flagged 0x200000; "xform"
// {t, q, s} (40 bytes in a stream). In a blob image a float3 takes all 16 bytes, w included,
// and an xform is 48 bytes with t, q, s at 0, 16, 32.
//
// The operations work on whole 16-byte registers (SSE), rearranging by shuffles and flipping
// signs by masks. Plain values: safe on any thread.

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

#include "Foundation/Utilities/TransferMetaFlags.h"
#include "Runtime/Serialization/BlobTransfers.h"

namespace morix
{
struct alignas(16) float4
{
    static constexpr TransferMetaFlags kTypeMetaFlags = kMetaFlagVectorField;
    static constexpr bool kBlobImageIsFloats = true;
    static const char* GetTypeString() { return "float4"; }

    float4() = default;
    constexpr float4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    explicit float4(__m128 v) { _mm_store_ps(&x, v); }
    __m128 Load() const { return _mm_load_ps(&x); }

    // The component of the index, 0 (x) to 3 (w), through a table of the members, not past x.
    float& operator[](int index) { return this->*Components()[index]; }
    const float& operator[](int index) const { return this->*Components()[index]; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }

    float x;
    float y;
    float z;
    float w;

private:
    using Component = float float4::*;
    static const Component* Components()
    {
        static constexpr Component kComponents[] = {&float4::x, &float4::y, &float4::z, &float4::w};
        return kComponents;
    }
};

struct alignas(16) float3
{
    static constexpr TransferMetaFlags kTypeMetaFlags = kMetaFlagVectorField;
    // The image holds w as well: all 16 bytes.
    static constexpr bool kBlobImageIsFloats = true;
    static const char* GetTypeString() { return "float3"; }

    float3() = default;
    constexpr float3(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ), w(0.0f) {}
    constexpr float3(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    explicit float3(__m128 v) { _mm_store_ps(&x, v); }
    __m128 Load() const { return _mm_load_ps(&x); }

    // The component of the index, 0 (x) to 3 (w), through a table of the members, not past x.
    float& operator[](int index) { return this->*Components()[index]; }
    const float& operator[](int index) const { return this->*Components()[index]; }

    // The streams hold x, y, z only (a read keeps w); a blob image holds all 16 bytes.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        if constexpr (kIsBlobImageTransfer<TransferFunction>)
            transfer.Transfer(w, "w");
    }

    float x;
    float y;
    float z;
    float w;

private:
    using Component = float float3::*;
    static const Component* Components()
    {
        static constexpr Component kComponents[] = {&float3::x, &float3::y, &float3::z, &float3::w};
        return kComponents;
    }
};

struct alignas(16) xform
{
    static const char* GetTypeString() { return "xform"; }
    static constexpr bool kBlobImageIsFloats = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(t, "t");
        transfer.Transfer(q, "q");
        transfer.Transfer(s, "s");
    }

    float3 t;
    float4 q;
    float3 s;
};

static_assert(sizeof(float4) == 16 && sizeof(float3) == 16 && sizeof(xform) == 48, "the blob image sizes of the value types");

// The four columns of a transform matrix.
struct float4x4
{
    // The column of the index, 0 (c0) to 3 (c3).
    float4& operator[](int index) { return this->*Columns()[index]; }
    const float4& operator[](int index) const { return this->*Columns()[index]; }

    float4 c0;
    float4 c1;
    float4 c2;
    float4 c3;

private:
    using Column = float4 float4x4::*;
    static const Column* Columns()
    {
        static constexpr Column kColumns[] = {&float4x4::c0, &float4x4::c1, &float4x4::c2, &float4x4::c3};
        return kColumns;
    }
};

namespace animation_math_detail
{
inline __m128 SignMask(bool x, bool y, bool z, bool w)
{
    return _mm_castsi128_ps(_mm_set_epi32(w ? INT32_MIN : 0, z ? INT32_MIN : 0, y ? INT32_MIN : 0, x ? INT32_MIN : 0));
}
// One register's lanes rearranged. The integer form leaves its source intact, which saves the
// register copy the two-operand float shuffle needs whenever the source is used again.
template<int kShuffle>
inline __m128 Shuffle(__m128 v)
{
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), kShuffle));
}
// a x b in x, y, z; 0 in w for finite inputs.
inline __m128 Cross(__m128 a, __m128 b)
{
    const __m128 aYZX = Shuffle<_MM_SHUFFLE(3, 0, 2, 1)>(a);
    const __m128 bYZX = Shuffle<_MM_SHUFFLE(3, 0, 2, 1)>(b);
    const __m128 c = _mm_sub_ps(_mm_mul_ps(a, bYZX), _mm_mul_ps(aYZX, b));
    return Shuffle<_MM_SHUFFLE(3, 0, 2, 1)>(c);
}
inline __m128 Dot4(__m128 a, __m128 b)
{
    const __m128 m = _mm_mul_ps(a, b);
    const __m128 s = _mm_add_ps(m, Shuffle<_MM_SHUFFLE(2, 3, 0, 1)>(m));
    return _mm_add_ps(s, Shuffle<_MM_SHUFFLE(1, 0, 3, 2)>(s));
}
inline __m128 Select(__m128 mask, __m128 whenSet, __m128 whenClear)
{
    return _mm_or_ps(_mm_and_ps(mask, whenSet), _mm_andnot_ps(mask, whenClear));
}
inline __m128 QuatMul(__m128 a, __m128 b)
{
    // x = aw bx + ax bw + ay bz - az by, y = aw by + ay bw + az bx - ax bz,
    // z = aw bz + az bw + ax by - ay bx, w = aw bw - ax bx - ay by - az bz: the middle two
    // products of each row share one sign but in w, the last is always subtracted.
    const __m128 aW = Shuffle<_MM_SHUFFLE(3, 3, 3, 3)>(a);
    const __m128 second = _mm_mul_ps(Shuffle<_MM_SHUFFLE(0, 2, 1, 0)>(a), Shuffle<_MM_SHUFFLE(0, 3, 3, 3)>(b));
    const __m128 third = _mm_mul_ps(Shuffle<_MM_SHUFFLE(1, 0, 2, 1)>(a), Shuffle<_MM_SHUFFLE(1, 1, 0, 2)>(b));
    const __m128 fourth = _mm_mul_ps(Shuffle<_MM_SHUFFLE(2, 1, 0, 2)>(a), Shuffle<_MM_SHUFFLE(2, 0, 2, 1)>(b));
    const __m128 middle = _mm_xor_ps(_mm_add_ps(second, third), SignMask(false, false, false, true));
    return _mm_sub_ps(_mm_add_ps(_mm_mul_ps(aW, b), middle), fourth);
}
// v rotated by q in x, y and z; the fourth lane as the arithmetic leaves it (v's own for finite
// values), for compositions whose fourth lane carries no value.
inline __m128 QuatMulVecXYZ(__m128 q, __m128 v)
{
    const __m128 qv = Cross(q, v);
    const __m128 t = _mm_add_ps(qv, qv);
    const __m128 qW = Shuffle<_MM_SHUFFLE(3, 3, 3, 3)>(q);
    return _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(qW, t)), Cross(q, t));
}
inline __m128 QuatMulVec(__m128 q, __m128 v)
{
    // The fourth component is v's own, whatever it holds.
    const __m128 xyzMask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    return Select(xyzMask, QuatMulVecXYZ(q, v), v);
}
inline __m128 QuatConj(__m128 q) { return _mm_xor_ps(q, SignMask(true, true, true, false)); }
__m128 RcpSafe(__m128 v);
// The refined reciprocal without RcpSafe's zero guard.
__m128 RcpRefined(__m128 v);
__m128 QuatNormalize(__m128 q);
// Per lane sin and cos of 2 pi t, t in turns, from the polynomial QuatFromEuler uses.
void SinCosTurns(__m128 turns, __m128& sines, __m128& cosines);
} // namespace animation_math_detail

inline float4 QuatIdentity() { return float4(0.0f, 0.0f, 0.0f, 1.0f); }
inline xform XformIdentity()
{
    xform x;
    x.t = float3(0.0f, 0.0f, 0.0f, 0.0f);
    x.q = QuatIdentity();
    x.s = float3(1.0f, 1.0f, 1.0f, 1.0f);
    return x;
}

// a (x) b: the rotation b, then a.
inline float4 QuatMul(const float4& a, const float4& b) { return float4(animation_math_detail::QuatMul(a.Load(), b.Load())); }
inline float4 QuatConj(const float4& q) { return float4(animation_math_detail::QuatConj(q.Load())); }
// v rotated by the unit quaternion q; the result's fourth component is v's.
inline float3 QuatMulVec(const float4& q, const float3& v) { return float3(animation_math_detail::QuatMulVec(q.Load(), v.Load())); }
// Per component 1 / v refined from the hardware estimate; 0 where |v| < 1e-9.
inline float4 RcpSafe(const float4& v) { return float4(animation_math_detail::RcpSafe(v.Load())); }
// q at unit length by the refined reciprocal square root; a zero quaternion stays zero.
inline float4 QuatNormalize(const float4& q) { return float4(animation_math_detail::QuatNormalize(q.Load())); }
// q / |q|, or the identity when |q|^2 is not above 1e-30. Inline: the clip's sampling
// normalises every rotation it writes.
inline float4 QuatNormalizeSafe(const float4& q)
{
    const __m128 v = q.Load();
    const __m128 d = animation_math_detail::Dot4(v, v);
    const __m128 normalized = _mm_div_ps(v, _mm_sqrt_ps(d));
    return float4(animation_math_detail::Select(_mm_cmpgt_ps(d, _mm_set1_ps(1e-30f)), normalized, QuatIdentity().Load()));
}
// The rotation of q scaled by the weight w, normalised.
float4 QuatScaleAngle(const float4& q, float weight);
// The child b placed under the parent a; scale does not feed into rotation.
xform XformMul(const xform& a, const xform& b);
// g expressed relative to the parent p; a zero parent scale component gives 0 there.
xform XformInvMul(const xform& p, const xform& g);
// The orders in which the three single-axis rotations of an Euler triple act, first to last
// (the stored values 0..5): qz qy qx, qy qz qx, qx qz qy, qz qx qy, qy qx qz, qx qy qz.
enum EulerRotationOrder : int32_t
{
    kEulerOrderXYZ = 0,
    kEulerOrderXZY = 1,
    kEulerOrderYZX = 2,
    kEulerOrderYXZ = 3,
    kEulerOrderZXY = 4,
    kEulerOrderZYX = 5,
    kEulerOrderCount = 6,
};
// The sign rows (A, B) of each order that combine the half-angle sines and cosines.
struct EulerOrderSigns
{
    float4 a;
    float4 b;
};
extern const EulerOrderSigns EulerOrderSignTable[kEulerOrderCount];
// The rotation of three angles in degrees about x, y and z in the given order (an order
// outside 0..5 is taken as 0). Sines and cosines come from a polynomial, not the library.
float4 QuatFromEuler(float degreesX, float degreesY, float degreesZ, EulerRotationOrder order);
// The same from angles in radians.
float4 QuatFromEulerRadians(float radiansX, float radiansY, float radiansZ, EulerRotationOrder order);
// The columns of the scaled rotation, then t as stored (its fourth component included).
float4x4 XformToMatrix(const xform& x);
} // namespace morix
