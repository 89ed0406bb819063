#pragma once
// Random numbers: Marsaglia's xorshift128 generator, its four-lane form for vectorised code
// and the float, range and geometric draws built on it.
//
// A generator instance belongs to one thread at a time. The global generator behind the
// scripting class Random is not locked and is meant for the main thread; other code keeps
// generators of its own. Nothing here allocates or fails.

#include <cstdint>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
// The four words of a generator, in the order x, y, z, w: the record scripts save and
// restore a sequence with.
struct XorshiftRandomState
{
    uint32_t x;
    uint32_t y;
    uint32_t z;
    uint32_t w;
};

class XorshiftRandom
{
public:
    constexpr XorshiftRandom() = default;
    explicit XorshiftRandom(uint32_t seed) { SetSeed(seed); }

    // x = seed, and each further word is the previous one * 1812433253 + 1.
    void SetSeed(uint32_t seed);
    // One xorshift128 step; returns the new w word.
    uint32_t Get();
    // A value in 0..1 with both ends reachable.
    float GetFloat();

    XorshiftRandomState GetState() const { return {m_X, m_Y, m_Z, m_W}; }
    void SetState(const XorshiftRandomState& state);
    // The x word: the seed until the first draw.
    uint32_t GetSeedWord() const { return m_X; }

private:
    // The state of SetSeed(0), so that an unseeded generator is still a valid one.
    uint32_t m_X = 0;
    uint32_t m_Y = 1;
    uint32_t m_Z = 1812433254u;
    uint32_t m_W = 1900727103u;
};

// min*t + max*(1-t) for t = GetFloat: max for a draw of 0, min for a draw of 1.
float RangedRandom(XorshiftRandom& random, float min, float max);
// A value from min (included) towards max (excluded) for min < max, from min down towards
// max (excluded) for min > max; min == max returns min without drawing.
int32_t RangedRandom(XorshiftRandom& random, int32_t min, int32_t max);

// Four independent generators stored word by word (x of lanes 0-3, y of lanes 0-3, ...),
// so that one step of all lanes is four SIMD operations.
class alignas(16) XorshiftRandom4
{
public:
    XorshiftRandom4() { SetSeed(0); }
    explicit XorshiftRandom4(uint32_t seed) { SetSeed(seed); }

    // Lane i takes the state XorshiftRandom::SetSeed gives for seed + 367*i.
    void SetSeed(uint32_t seed);
    // Lane i takes the state XorshiftRandom::SetSeed gives for seeds[i].
    void SetLaneSeeds(const uint32_t seeds[4]);
    // One step of every lane; writes each lane's new w word.
    void Get(uint32_t out[4]);
    // One step of every lane; writes each lane's float as XorshiftRandom::GetFloat forms it.
    void GetFloat(float out[4]);

    XorshiftRandomState GetLaneState(int lane) const;

private:
    uint32_t m_Words[16];
};

// Geometric draws, taking their GetFloat draws in the order stated.
// A point on the unit sphere: z from the first draw, the angle about z from the second.
Vector3f RandomUnitVector(XorshiftRandom& random);
// RandomUnitVector scaled by the cube root (power 0.33333334) of a third draw.
Vector3f RandomPointInsideUnitSphere(XorshiftRandom& random);
// Angle from the first draw, radius the square root of the second.
Vector2f RandomPointInsideUnitCircle(XorshiftRandom& random);
// Four draws mapped to -1..1 and normalised, w kept non-negative; a length below 1e-5
// gives the identity.
Quaternionf RandomQuaternion(XorshiftRandom& random);
// Shoemake's uniformly distributed rotation from three draws, w kept non-negative.
Quaternionf RandomQuaternionUniform(XorshiftRandom& random);

// The process-wide generator of the scripting class Random, seeded with the calendar time
// (seconds, truncated to 32 bits) by a static initialiser before main. Main thread.
XorshiftRandom& GetScriptingRandom();
} // namespace morix
