#pragma once
// EllipsoidParticleEmitter (class 15): emits from a shell of an ellipsoid around the emitter,
// with a random velocity from an ellipsoid of rndVelocity and three tangent speeds around the
// particle's offset. Every ellipsoid emitter draws from the module's ellipsoid generator (seed 3).
//
// Stored form after the ParticleEmitter fields: align, "m_Ellipsoid" (meta 0x200000),
// "m_MinEmitterRange".
//
// Threads: main thread only.

#include "Modules/ParticlesLegacy/Emitters/ParticleEmitter.h"

namespace morix
{
class EllipsoidParticleEmitter final : public ParticleEmitter
{
public:
    static constexpr int32_t kClassID = 15;

    explicit EllipsoidParticleEmitter(MemoryLabel label);
    ~EllipsoidParticleEmitter() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static void InitializeClass();
    static void CleanupClass();

    void InitializeNewParticles(ParticleArray& particles, const Vector3f& baseVelocity, const Matrix3x3f& matrix, size_t firstIndex) override;
    void InitParticle(Particle& particle, const Vector3f& baseVelocity, const Matrix3x3f& matrix, float deltaTime);

    const Vector3f& GetEllipsoid() const { return m_Ellipsoid; }
    void SetEllipsoid(const Vector3f& value) { m_Ellipsoid = value; }
    float GetMinEmitterRange() const { return m_MinEmitterRange; }
    void SetMinEmitterRange(float value) { m_MinEmitterRange = value; }

private:
    Vector3f m_Ellipsoid = Vector3f(1.0f, 1.0f, 1.0f);
    float m_MinEmitterRange = 0.0f;
};

void RegisterClass_EllipsoidParticleEmitter();

// The random velocity and spin every shape gives a new particle after its place and normal
// speed: the rndVelocity ellipsoid (three draws), the rotation (a draw only with rndRotation),
// the angular velocity (one draw), opaque white and the size (one draw).
void InitLegacyParticleSpinColorAndSize(const ParticleEmitter& emitter, XorshiftRandom& random, Particle& particle, const Matrix3x3f& matrix);
} // namespace morix
