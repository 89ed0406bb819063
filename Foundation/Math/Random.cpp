/*
 * Generates reproducible pseudo-random words with a four-word xorshift generator, singly or in
 * four SIMD lanes, and shapes them into ranges, vectors and rotations. A seed is expanded into the
 * state words, each Get advances the state by one step, and the helpers turn successive draws into
 * their results. The sequence therefore depends on how many draws are made and in which order, so
 * changing either in a helper changes everything drawn after it.
 */
#include "Foundation/Math/Random.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <ctime>

#include "Foundation/Logging/Log.h"

namespace morix
{
namespace
{
constexpr uint32_t kSeedMultiplier = 1812433253u;
constexpr uint32_t kLaneSeedStep = 367u;

// The float whose bits are 0x34000001: the float nearest 1/8388607, so that the largest
// 23-bit draw maps to exactly 1.
float FloatScale()
{
    const uint32_t bits = 0x34000001u;
    float scale;
    std::memcpy(&scale, &bits, sizeof(scale));
    return scale;
}

// The low 23 bits convert to float exactly, and both 0 and 1 can come out. The upper nine bits of
// the word have no influence.
float WordToUnitFloat(uint32_t word) { return static_cast<float>(word & 0x7FFFFFu) * FloatScale(); }

XorshiftRandom s_ScriptingRandom;

// Seeds the global generator before main, so every run starts from a different sequence
// until a script seeds it.
struct ScriptingRandomSeeder
{
    ScriptingRandomSeeder() { s_ScriptingRandom.SetSeed(static_cast<uint32_t>(std::time(nullptr))); }
};
// Objects in one file are initialised from top to bottom, so its place below s_ScriptingRandom
// ensures that the generator exists before it is seeded.
ScriptingRandomSeeder s_ScriptingRandomSeeder;
} // namespace

void XorshiftRandom::SetSeed(uint32_t seed)
{
    m_X = seed;
    // The added 1 keeps the state from being all zero, in which xorshift would stay forever: seed
    // 0 gives m_Y = 1.
    m_Y = m_X * kSeedMultiplier + 1u;
    m_Z = m_Y * kSeedMultiplier + 1u;
    m_W = m_Z * kSeedMultiplier + 1u;
}

uint32_t XorshiftRandom::Get()
{
    // t has to be taken before m_X is overwritten. From the state (1, 0, 0, 0), t is 2049 and the
    // new m_W is 2049 ^ 8 = 2057.
    const uint32_t t = m_X ^ (m_X << 11);
    m_X = m_Y;
    m_Y = m_Z;
    m_Z = m_W;
    m_W = m_W ^ (m_W >> 19) ^ t ^ (t >> 8);
    return m_W;
}

float XorshiftRandom::GetFloat() { return WordToUnitFloat(Get()); }

void XorshiftRandom::SetState(const XorshiftRandomState& state)
{
    // The words are taken as they are; after an all-zero state Get returns nothing but 0.
    m_X = state.x;
    m_Y = state.y;
    m_Z = state.z;
    m_W = state.w;
}

float RangedRandom(XorshiftRandom& random, float min, float max)
{
    const float t = random.GetFloat();
    // A draw of 0 gives max and a draw of 1 gives min, so both ends are reachable. Between 2 and
    // 10, a draw of 0.25 gives 8.
    return min * t + max * (1.0f - t);
}

int32_t RangedRandom(XorshiftRandom& random, int32_t min, int32_t max)
{
    // Differences and sums are taken on unsigned words, so the full int range neither
    // overflows nor divides by zero.
    const uint32_t umin = static_cast<uint32_t>(min);
    const uint32_t umax = static_cast<uint32_t>(max);
    // max is excluded whichever way the range runs: -2 to 3 with draw 13 gives -2 + 13 % 5 = 1,
    // and 5 to 2 with draw 7 gives 5 - 7 % 3 = 4. Equal bounds return without using a draw.
    if (min < max)
        return static_cast<int32_t>(umin + random.Get() % (umax - umin));
    if (min > max)
        return static_cast<int32_t>(umin - random.Get() % (umin - umax));
    return min;
}

void XorshiftRandom4::SetSeed(uint32_t seed)
{
    const uint32_t seeds[4] = {seed, seed + kLaneSeedStep, seed + 2 * kLaneSeedStep, seed + 3 * kLaneSeedStep};
    SetLaneSeeds(seeds);
}

void XorshiftRandom4::SetLaneSeeds(const uint32_t seeds[4])
{
    for (uint32_t lane = 0; lane < 4; ++lane)
    {
        XorshiftRandom one(seeds[lane]);
        const XorshiftRandomState state = one.GetState();
        // Stored word by word across the lanes, so that one register holds the same state word of
        // all four; lane 1 occupies entries 1, 5, 9 and 13.
        m_Words[lane] = state.x;
        m_Words[4 + lane] = state.y;
        m_Words[8 + lane] = state.z;
        m_Words[12 + lane] = state.w;
    }
}

void XorshiftRandom4::Get(uint32_t out[4])
{
    __m128i* words = reinterpret_cast<__m128i*>(m_Words);
    // These loads need m_Words on a 16-byte boundary, while out may have any alignment. x and w
    // are read before the stores below shift the state.
    const __m128i x = _mm_load_si128(words + 0);
    const __m128i w = _mm_load_si128(words + 3);
    const __m128i t = _mm_xor_si128(x, _mm_slli_epi32(x, 11));
    const __m128i next = _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
    _mm_store_si128(words + 0, _mm_load_si128(words + 1));
    _mm_store_si128(words + 1, _mm_load_si128(words + 2));
    _mm_store_si128(words + 2, w);
    _mm_store_si128(words + 3, next);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), next);
}

void XorshiftRandom4::GetFloat(float out[4])
{
    uint32_t words[4];
    Get(words);
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = WordToUnitFloat(words[lane]);
}

XorshiftRandomState XorshiftRandom4::GetLaneState(int lane) const
{
    if (lane < 0 || lane > 3)
    {
        MORIX_LOG_ERROR("XorshiftRandom4: lane %d is out of range 0..3", lane);
        return {0, 0, 0, 0};
    }
    return {m_Words[lane], m_Words[4 + lane], m_Words[8 + lane], m_Words[12 + lane]};
}

namespace
{
// The float nearest 2*pi.
constexpr float kTwoPi = 6.2831855f;

// q and -q are the same rotation; this picks the one whose w is not negative.
Quaternionf WithNonNegativeW(const Quaternionf& q) { return q.w < 0.0f ? -q : q; }
} // namespace

Vector3f RandomUnitVector(XorshiftRandom& random)
{
    // Equal slices of z cover equal areas of the sphere, so a uniform z with a uniform angle
    // spreads directions evenly. For z = 0.6 the circle has radius 0.8.
    const float z = RangedRandom(random, -1.0f, 1.0f);
    const float angle = RangedRandom(random, 0.0f, kTwoPi);
    const float radius = std::sqrt(1.0f - z * z);
    return Vector3f(radius * std::cos(angle), radius * std::sin(angle), z);
}

Vector3f RandomPointInsideUnitSphere(XorshiftRandom& random)
{
    const Vector3f direction = RandomUnitVector(random);
    // Volume grows with the cube of the radius, so the cube root keeps points from crowding the
    // centre: 0.125 gives radius 0.5.
    return direction * std::pow(random.GetFloat(), 0.33333334f);
}

Vector2f RandomPointInsideUnitCircle(XorshiftRandom& random)
{
    const float angle = RangedRandom(random, 0.0f, kTwoPi);
    // Area grows with the square of the radius, hence the square root: 0.25 gives radius 0.5.
    const float radius = std::sqrt(RangedRandom(random, 0.0f, 1.0f));
    return Vector2f(radius * std::cos(angle), radius * std::sin(angle));
}

Quaternionf RandomQuaternion(XorshiftRandom& random)
{
    Quaternionf q;
    // Separate statements fix the order of the draws; as constructor arguments their order would
    // be unspecified. Normalising a point from a cube favours its corners, so rotations are less
    // even than from RandomQuaternionUniform.
    q.x = RangedRandom(random, -1.0f, 1.0f);
    q.y = RangedRandom(random, -1.0f, 1.0f);
    q.z = RangedRandom(random, -1.0f, 1.0f);
    q.w = RangedRandom(random, -1.0f, 1.0f);
    const float length = Magnitude(q);
    if (length < 1e-5f)
        return Quaternionf::identity();
    return WithNonNegativeW(q / length);
}

Quaternionf RandomQuaternionUniform(XorshiftRandom& random)
{
    const float u = RangedRandom(random, 0.0f, 1.0f);
    const float theta1 = RangedRandom(random, 0.0f, kTwoPi);
    const float theta2 = RangedRandom(random, 0.0f, kTwoPi);
    // a * a + b * b is 1, so the quaternion has unit length without normalising: u = 0.36 gives a
    // = 0.8 and b = 0.6.
    const float a = std::sqrt(1.0f - u);
    const float b = std::sqrt(u);
    return WithNonNegativeW(Quaternionf(a * std::sin(theta1), a * std::cos(theta1), b * std::sin(theta2), b * std::cos(theta2)));
}

// Callers share this one generator, so each draw shifts the sequence the others see.
XorshiftRandom& GetScriptingRandom() { return s_ScriptingRandom; }
} // namespace morix
