#pragma once
// The particles of old content's particle system as the emitter, animator, collider and renderer
// share them: one particle, the form scripts exchange, the emitter's per-frame summary and the
// growable array the emitter owns and its companions work on.
//
// Threads: main thread only.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
constexpr int32_t kMaxLegacyParticleCount = 16250;

// One particle as the emitter, animator, collider and renderer share it.
struct Particle
{
    Vector3f position; // world space, or the emitter's local space
    Vector3f velocity;
    float size;
    float rotation;        // radians
    float angularVelocity; // radians per second
    float energy;          // remaining lifetime, seconds
    float startEnergy;
    ColorRGBA32 color;
};
static_assert(sizeof(Particle) == 48, "particles are stored without gaps");

// The 60-byte form scripts exchange: rotations in degrees, colours as four floats.
struct ScriptParticle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;
    float angularVelocity;
    float energy;
    float startEnergy;
    ColorRGBA color;
};
static_assert(sizeof(ScriptParticle) == 60, "the managed Particle struct is 60 bytes");

// The per-emitter summary handed to the companions.
struct ParticleEmitterInfo
{
    Vector3f boundsMin = Vector3f::infinity;
    Vector3f boundsMax = -Vector3f::infinity;
    float maxSize = 0.0f;
    float maxParticleSize = 0.0f;
    float maxEnergy = 0.0f;
    bool useWorldSpace = false;
    bool emittedOnce = false;
    bool emitting = false;

    void ResetBounds()
    {
        boundsMin = Vector3f::infinity;
        boundsMax = -Vector3f::infinity;
    }
    void Encapsulate(const Vector3f& p)
    {
        boundsMin = Min(boundsMin, p);
        boundsMax = Max(boundsMax, p);
    }
};

// A contiguous, growable array of particles under the label "Particles". Its capacity only
// grows; a growth whose byte size cannot be represented is refused with one error and leaves
// the array as it was.
class ParticleArray
{
public:
    ParticleArray() = default;
    ~ParticleArray();
    ParticleArray(const ParticleArray&) = delete;
    ParticleArray& operator=(const ParticleArray&) = delete;

    Particle* data() { return m_Data; }
    const Particle* data() const { return m_Data; }
    Particle& operator[](size_t i) { return m_Data[i]; }
    const Particle& operator[](size_t i) const { return m_Data[i]; }
    size_t size() const { return m_Size; }
    size_t capacity() const { return m_Capacity; }
    bool empty() const { return m_Size == 0; }

    // Exactly this capacity when larger than the present one; false when refused.
    bool Reserve(size_t capacity);
    // New records are zero bytes; a larger capacity is old size + max(old size, added).
    bool Resize(size_t count);
    void Clear() { m_Size = 0; }
    // Copies the last particle into slot i and drops the last.
    void RemoveBySwap(size_t i)
    {
        m_Data[i] = m_Data[m_Size - 1];
        --m_Size;
    }
    void Shrink(size_t count)
    {
        if (count < m_Size)
            m_Size = count;
    }

private:
    Particle* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};
} // namespace morix
