#pragma once
// The main module: what every new particle starts with (lifetime, speed, colour, size,
// rotation), the share of particles that turn the other way, the particle cap and the gravity
// modifier, with its own four random generators (one per slot of a group of four) that every
// start-value draw comes from. Its enable flag gates nothing but whether size3D and rotation3D
// keep the store's 3D arrays: start values and gravity apply either way.
//
// The spawn overrides are set by a sub-emitter birth for the span of one Spawn and set back to
// their defaults right after it.
//
// Settings are written on the main thread once the system's jobs are waited for; Spawn and
// IntegrateGravity run in the system's update job (or on the main thread for script emission
// and simulation) and touch only that system's store and generators.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"
#include "Modules/ParticleSystem/Values/MinMaxGradient.h"

namespace morix
{
class ParticleStore;
struct EmissionBatch;
struct EmitRequest;
struct ParticleSystemParticle;
struct ParticleSystemSettings;
struct ParticleSystemState;

// The per-particle draws of the main module's rules (ParticleRandom01 constants).
inline constexpr uint32_t kParticleGravityRandomConstant = 0xE2B7C3C3u;
inline constexpr uint32_t kParticleStartSpeedRandomConstant = 0x96AA4DE3u;

// Values a sub-emitter birth gives its child's new particles for one spawn.
struct ParticleSpawnOverrides
{
    ColorRGBA32 tint{255, 255, 255, 255};
    Vector3f sizeMultiplier{1.0f, 1.0f, 1.0f};
    Vector3f rotationOffset{0.0f, 0.0f, 0.0f};
    Vector3f rotationAxis{0.0f, 0.0f, 0.0f};
    // The old stored field of that name, read by the version-1 upgrade; not an override.
    float inheritVelocity = 0.0f;
    float lifetimeMultiplier = 1.0f;
    uint32_t ribbonGroup = 0;
};

class InitialModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "InitialModule";
    static constexpr int kVersion = 3;

    explicit InitialModule(MemoryLabel label);
    // Every setting and override back to its default, enabled included (random untouched).
    void Reset();
    void CopyFrom(const InitialModule& other);

    // random takes the settings' seed s: lanes s, s + 367, s + 734, s + 1101.
    void SeedRandom(const ParticleSystemSettings& settings);
    void SeedRandom(uint32_t seed) { random.SetSeed(seed); }
    void SetSpawnOverrides(const ColorRGBA32& tint, const Vector3f& sizeMultiplier, const Vector3f& rotationOffset,
                           const Vector3f& rotationAxis, uint32_t ribbonGroup, float lifetimeMultiplier);
    void ResetSpawnOverrides();

    // Start values of the slots from first (a multiple of four) up to the store's count, in
    // whole groups: per group the draws seed, lifetime, size x, [size y, size z], rotation z,
    // [rotation x, rotation y], colour (the bracketed ones only with the store's 3D arrays and
    // the module's 3D flag). Position from the matrix's translation, direction its normalised z
    // axis. times: the normalised playback time in each slot.
    void Spawn(ParticleStore& store, const Matrix4x4f& emission, size_t first, const float times[4]);
    // The particles of one batch of the procedural path from slot index on (advanced past what is
    // written; the caller reserves the batches' total plus three slots), at the age each has
    // reached: per group the draws lifetime, then for a group with a particle still alive seed,
    // size x, [size y, size z], rotation z, [rotation x, rotation y], colour (as Spawn draws them);
    // a group whose particles have all outlived their lifetimes writes nothing. No overrides
    // apply; the rotation axis is (0, 0, 1) and the inherited velocity the emitter's. Returns
    // whether any particle of the batch is still alive.
    bool SpawnBatch(const ParticleSystemSettings& settings, ParticleStore& store, const Matrix4x4f& emission,
                    const Vector3f& emitterVelocity, const EmissionBatch& batch, size_t& index);
    // The fields a script's request leaves unset, in count records (a multiple of four), step by
    // step over all of them: rotation z [, y, x], size [z, y,] x (the bracketed ones when the
    // store has the 3D arrays, whatever the module's flags), colour, seed, lifetime; position and
    // velocity (not normalised) from the matrix, no draw. No overrides, sign or offset apply.
    void SpawnScriptParticles(const ParticleSystemSettings& settings, const ParticleSystemState& state, const ParticleStore& store,
                              const Matrix4x4f& emission, const EmitRequest& request, ParticleSystemParticle* records, size_t count);

    // The gravity the modifier scales: zero while its scalar is exactly 0 (the physics is not
    // asked), else the 3D physics gravity, else (0, -9.81, 0) with one warning per process.
    Vector3f GetGravity() const;
    // Gravity times the modifier and each slot's step length into the velocity of [first, end)
    // (whole groups), turned into simulation space unless that is world; the module velocity
    // cleared, and the angular velocity when resetAngularVelocity.
    void IntegrateGravity(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleStore& store, size_t first,
                          size_t end, const ParticleStepLengths& steps, bool resetAngularVelocity) const;

    // Version 3: enabled (set true first), the start values, randomizeRotationDirection,
    // maxNumParticles, size3D, rotation3D, alignment, gravityModifier; each field clamped after
    // its transfer in every kind. The tolerant read upgrades versions 1 and 2.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The clamps of every write path.
    void ClampAll();
    // One curve's limits (the fast form is the caller's to rebuild): lifetime scalars at least
    // 0.0001, speed and gravity within +-100000, sizes within 0..100000.
    static void ClampLifetimeCurve(MinMaxCurve& curve);
    static void ClampSignedCurve(MinMaxCurve& curve);
    static void ClampSizeCurve(MinMaxCurve& curve);

    // The 30 animatable settings; indices 0 to 2 are the system's own settings (looping,
    // simulationSpeed, startDelay) and are answered through GetSystemProperty.
    static constexpr int kAnimatedPropertyCount = 30;
    static const char* const kAnimatedPropertyPaths[kAnimatedPropertyCount];
    float GetProperty(const ParticleSystemSettings& settings, int32_t index) const;
    void SetProperty(ParticleSystemSettings& settings, int32_t index, float value);

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startSizeY;
    MinMaxCurve startSizeZ;
    MinMaxCurve startRotationX;
    MinMaxCurve startRotationY;
    MinMaxCurve startRotation;
    MinMaxCurve gravityModifier;
    float randomizeRotationDirection = 0.0f;
    int32_t maxNumParticles = 1000;
    bool size3D = false;
    bool rotation3D = false;
    XorshiftRandom4 random;
    ParticleSpawnOverrides overrides;
};

// The start lifetime's inverse: the reciprocal estimate refined by two Newton steps, the
// estimate where that gives NaN.
Float4 ParticleInverseLifetime4(Float4 lifetime);
// c x tint / 255 rounded, per channel: v = c x tint + 128, (v + (v >> 8)) >> 8.
uint32_t TintColorBytes(uint32_t color, uint32_t tint);
} // namespace morix
