#pragma once
// The particle as scripts see it: 120 bytes, 30 words, exchanged with the managed side as an
// array of records (ParticleSystem::Particle there), and read and written from the store by
// ParticleStore::GetParticles and ParticleStore::SetParticles.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
struct ParticleSystemParticle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f moduleVelocity;
    Vector3f inheritedVelocity;
    Vector3f rotationAxis;
    // Radians.
    Vector3f rotation;
    Vector3f angularVelocity;
    Vector3f startSize;
    ColorRGBA32 color;
    uint32_t randomSeed;
    // Seconds.
    float remainingLifetime;
    float startLifetime;
    float emitAccumulator[2];
};
static_assert(sizeof(ParticleSystemParticle) == 120, "the script particle is 120 bytes");
static_assert(offsetof(ParticleSystemParticle, inheritedVelocity) == 36 && offsetof(ParticleSystemParticle, rotation) == 60 &&
                  offsetof(ParticleSystemParticle, startSize) == 84 && offsetof(ParticleSystemParticle, color) == 96 &&
                  offsetof(ParticleSystemParticle, randomSeed) == 100 && offsetof(ParticleSystemParticle, remainingLifetime) == 104 &&
                  offsetof(ParticleSystemParticle, startLifetime) == 108 && offsetof(ParticleSystemParticle, emitAccumulator) == 112,
              "the script particle's fields sit where the managed record has them");

// A script's emission: one record with the fields it sets, and which ones those are; the others
// take the main module's start values. placeWithShape lets the shape place the particles.
struct EmitRequest
{
    ParticleSystemParticle particle;
    bool overridePosition;
    bool overrideVelocity;
    bool overrideRotationAxis;
    bool overrideRotation;
    bool overrideAngularVelocity;
    bool overrideStartSize;
    bool overrideStartColor;
    bool overrideRandomSeed;
    bool overrideStartLifetime;
    bool placeWithShape;
};
} // namespace morix
