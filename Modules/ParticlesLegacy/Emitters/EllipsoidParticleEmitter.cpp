/*
 * Gives new particles a random place inside an ellipsoidal shell and a starting velocity built up
 * from several parts. InitializeNewParticles runs InitParticle on the freshly added tail of the
 * array and grows the emitter's bounds with each position. InitParticle sets energy and base
 * position first, adds the shell offset, assigns the base velocity, and only then lets the shared
 * spread function and the tangent speeds add to it. The random numbers come from one generator
 * shared by the emitters of this class, so the order and number of draws determine the results.
 */
#include "Modules/ParticlesLegacy/Emitters/EllipsoidParticleEmitter.h"

#include <cmath>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Modules/ParticlesLegacy/Particles/LegacyParticleRandom.h"

namespace morix
{
namespace
{
constexpr float kTwoPi = 2.0f * 3.14159265358979323846f;
// The float 0x3727C5AC.
constexpr float kTangentThreshold = 0.00001f;

float LegacyDeltaTime()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

// The caller passes the length it has already computed; a tiny or NaN length yields zero instead
// of a division that blows up.
Vector3f DirectionOrZero(const Vector3f& direction, float length)
{
    return length > kTangentThreshold ? direction / length : Vector3f::zero;
}
} // namespace

// Adds to particle.velocity, so the caller must have assigned it before; rotation, spin, colour
// and size are overwritten.
void InitLegacyParticleSpinColorAndSize(const ParticleEmitter& emitter, XorshiftRandom& random, Particle& particle, const Matrix3x3f& matrix)
{
    // One draw per statement fixes their order, which C++ would not do for draws made inside one
    // argument list.
    const float r6 = LegacyRandomFloat(random);
    const float r7 = LegacyRandomFloat(random);
    const float r8 = LegacyRandomFloat(random);
    // A uniform z together with a uniform angle spreads directions evenly over the sphere. For r6
    // = 0.25, z is 0.5 and s is about 0.866.
    const float z = 1.0f - 2.0f * r6;
    const float angle = kTwoPi * (1.0f - r7);
    const float s = std::sqrt(1.0f - z * z);
    // The cube root spreads points evenly through the volume: a draw of 0.125 gives radius 0.5,
    // and one eighth of a sphere's volume lies within half its radius.
    const float radius = std::cbrt(r8);
    const Vector3f& spread = emitter.GetRndVelocity();
    const Vector3f randomVelocity(std::cos(angle) * s * radius * spread.x, std::sin(angle) * s * radius * spread.y, z * radius * spread.z);
    particle.velocity += matrix.MultiplyVector3(randomVelocity);

    // The draw happens only when random rotation is on, so switching it shifts every later value
    // taken from the generator.
    particle.rotation = emitter.GetRndRotation() ? kTwoPi * (1.0f - LegacyRandomFloat(random)) : 0.0f;
    const float r10 = LegacyRandomFloat(random);
    const float spin = emitter.GetRndAngularVelocity();
    // The spread runs from -spin to +spin in degrees, then turns into radians. Base 90, spin 30
    // and r10 = 0.25 give 90 + 22.5 - 7.5 = 105 degrees, about 1.83 radians.
    particle.angularVelocity = (emitter.GetAngularVelocity() + (1.0f - r10) * spin - r10 * spin) / 360.0f * kTwoPi;
    particle.color = ColorRGBA32(255, 255, 255, 255);
    particle.size = LegacyBlend(emitter.GetMinSize(), emitter.GetMaxSize(), LegacyRandomFloat(random));
}

MORIX_IMPLEMENT_TYPE_RECORD(EllipsoidParticleEmitter);

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemoryLabel label) : ParticleEmitter(label) {}

EllipsoidParticleEmitter::~EllipsoidParticleEmitter() = default;

template<class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    ParticleEmitter::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Ellipsoid, "m_Ellipsoid", kMetaFlagVectorField);
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(EllipsoidParticleEmitter);

void EllipsoidParticleEmitter::InitializeClass() { AddLevelLoadedReseed(&ResetEllipsoidEmitterRandom); }

void EllipsoidParticleEmitter::CleanupClass() { RemoveLevelLoadedReseed(&ResetEllipsoidEmitterRandom); }

void EllipsoidParticleEmitter::InitParticle(Particle& particle, const Vector3f& baseVelocity, const Matrix3x3f& matrix, float deltaTime)
{
    XorshiftRandom& random = GetLegacyParticleGenerator(kLegacyEllipsoidGenerator);
    InitParticleEnergyAndPosition(random, particle, baseVelocity, deltaTime);

    const float r3 = LegacyRandomFloat(random);
    const float r4 = LegacyRandomFloat(random);
    const float r5 = LegacyRandomFloat(random);
    const float z = 1.0f - 2.0f * r3;
    const float angle = kTwoPi * (1.0f - r4);
    const float s = std::sqrt(1.0f - z * z);
    // The blend happens before the cube root, so m_MinEmitterRange is a share of the volume and
    // not a radius: 0.125 leaves the inner half of each axis empty.
    const float radius = std::cbrt(LegacyBlend(m_MinEmitterRange, 1.0f, r5));
    const Vector3f offset =
        Vector3f(std::cos(angle) * s * m_Ellipsoid.x, std::sin(angle) * s * m_Ellipsoid.y, z * m_Ellipsoid.z) * radius;
    particle.position += matrix.MultiplyVector3(offset);
    // This assignment has to come before the spread and tangent terms, which add to the velocity
    // and would otherwise be lost.
    particle.velocity = baseVelocity;

    InitLegacyParticleSpinColorAndSize(*this, random, particle, matrix);

    // Three tangent directions around the offset, each used only when it has a length.
    const float x = offset.x, y = offset.y, zz = offset.z;
    // Horizontal and at right angles to the offset: for x = 3 and z = 4 it is (0.8, 0, -0.6). It
    // is zero for an offset on the y axis.
    const Vector3f first = DirectionOrZero(Vector3f(zz, 0.0f, -x), std::sqrt(zz * zz + x * x));
    const Vector3f second = DirectionOrZero(Vector3f(x, 0.0f, -y), std::sqrt(x * x + y * y));
    // Points straight out from the centre, so m_TangentVelocity.z moves particles outward, or
    // inward when negative.
    const Vector3f third = DirectionOrZero(offset, Magnitude(offset));
    particle.velocity += matrix.MultiplyVector3(first * m_TangentVelocity.x);
    particle.velocity += matrix.MultiplyVector3(second * m_TangentVelocity.y);
    particle.velocity += matrix.MultiplyVector3(third * m_TangentVelocity.z);
}

void EllipsoidParticleEmitter::InitializeNewParticles(ParticleArray& particles, const Vector3f& baseVelocity, const Matrix3x3f& matrix,
                                                      size_t firstIndex)
{
    const float deltaTime = LegacyDeltaTime();
    // Particles below firstIndex are already alive and stay untouched; a firstIndex at the array's
    // size does nothing.
    for (size_t i = firstIndex; i < particles.size(); ++i)
    {
        InitParticle(particles[i], baseVelocity, matrix, deltaTime);
        m_Info.Encapsulate(particles[i].position);
    }
}

void RegisterClass_EllipsoidParticleEmitter()
{
    RegisterClass<EllipsoidParticleEmitter>({.className = "EllipsoidParticleEmitter",
                                             .module = "ParticlesLegacy",
                                             .classID = EllipsoidParticleEmitter::kClassID,
                                             .base = &ParticleEmitter::s_TypeRecord,
                                             .initializeClass = &EllipsoidParticleEmitter::InitializeClass,
                                             .cleanupClass = &EllipsoidParticleEmitter::CleanupClass});
}
} // namespace morix
