/*
 * Starts a state out neutral: identity matrices and rotation, zero positions and velocities, unit
 * scales. Members absent from the list take the defaults of their declarations, and the label goes
 * to the emission batches alone.
 */
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"

namespace morix
{
ParticleSystemState::ParticleSystemState(MemoryLabel label)
    : localToWorld(Matrix4x4f::Identity())
    , emitterLocalToWorld(Matrix4x4f::Identity())
    , worldToLocal(Matrix4x4f::Identity())
    , emitterRotation(0.0f, 0.0f, 0.0f, 1.0f)
    , emitterRotationMatrix(Matrix3x3f::Identity())
    , previousPosition(0.0f, 0.0f, 0.0f)
    , emitterVelocity(0.0f, 0.0f, 0.0f)
    , shapeScale(1.0f, 1.0f, 1.0f)
    , emitterScale(1.0f, 1.0f, 1.0f)
    , previousRigidbodyPosition(0.0f, 0.0f, 0.0f)
    , rigidbodyPosition(0.0f, 0.0f, 0.0f)
    , rigidbodyVelocity(0.0f, 0.0f, 0.0f)
    , emissionBatches(label)
{
}
} // namespace morix
