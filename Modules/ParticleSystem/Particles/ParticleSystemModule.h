#pragma once
// The base of the 22 particle modules, and the conventions they share.
//
// A module's only virtual operations are its destructors; everything else is called directly
// by the system that owns it. Its stored form starts with "enabled" (one byte, then alignment
// to 4). A module's constructor takes the system's memory label, builds every curve and
// gradient with it and sets its defaults; its Reset restores them.
//
// Main thread for every write; update jobs read modules of the system they run.

#include <cstdint>

#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
// The step length of each of the four slots of a group: a whole step gives all four the same
// length, the partial first step of new particles each its own share.
struct alignas(16) ParticleStepLengths
{
    float values[4];

    static ParticleStepLengths Splat(float length) { return {{length, length, length, length}}; }
};

class ParticleSystemModule
{
public:
    explicit ParticleSystemModule(bool enabledByDefault = false) : enabled(enabledByDefault) {}
    virtual ~ParticleSystemModule() = default;
    ParticleSystemModule(const ParticleSystemModule&) = delete;
    ParticleSystemModule& operator=(const ParticleSystemModule&) = delete;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }

    bool enabled;
};

// The two 3x3 rotations of a module that works in a space of its own: false and both identity
// when the system's world-space flag equals the module's; else "in" and "out" are the upper-left
// 3x3 of the two matrices (the first in when the system simulates in world space), stored as
// three columns of four floats.
bool BuildSpaceConversionRotations(bool systemInWorldSpace, bool moduleInWorldSpace, const Matrix4x4f& first, const Matrix4x4f& second,
                                   float in[12], float out[12]);

// The remap of a value range lo..hi onto 0..1: value * scale + offset. With |hi - lo| <= 1e-9
// the scale is lo itself (callers clamp the result to 0..1).
struct ParticleRangeRemap
{
    float scale;
    float offset;
};
ParticleRangeRemap BuildRangeRemap(float lo, float hi);

// The basis the velocity and force modules move their vectors by, from the module's space into
// the simulation space: the identity when both are local, the emitter scale's diagonal when
// both are world, localToWorld's 3x3 for a local module of a world system, worldToLocal's 3x3
// with its columns scaled by the emitter scale for a world module of a local system.
Matrix3x3f BuildModuleSpaceBasis(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal,
                                 const Vector3f& emitterScale);
} // namespace morix
