#pragma once
// The trail module: in per-particle mode (mode 0) each picked particle keeps a ring of its recent
// positions, each with the module clock's time at recording, expiring after the trail lifetime
// (a fraction of the particle's start lifetime, times its size with sizeAffectsLifetime); the
// renderer draws every ring as a strip. In ribbon mode (mode 1) nothing is recorded and the
// renderer joins the particles themselves. The rendering settings are stored here and read by
// the renderer.
//
// Rings live in the particle store (head = newest, start = oldest, count); a full ring doubles
// every particle's ring at once, oldest points first. Every transfer keeps the settings in
// range and flags a reset of all rings when it changes the mode or worldSpace; the next Update
// empties them first.
//
// Settings are written on the main thread once the system's jobs are waited for; Update runs
// in the system's update job and writes only the store's rings, the clock and the reset flag.

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"
#include "Modules/ParticleSystem/Values/MinMaxGradient.h"

namespace morix
{
class ParticleStore;
struct ParticleUpdateRecord;

enum ParticleTrailMode : int32_t
{
    kParticleTrailPerParticle = 0,
    kParticleTrailRibbon = 1,
};

enum ParticleTrailTextureMode : int32_t
{
    kParticleTrailTextureStretch = 0,
    kParticleTrailTextureTile = 1,
    kParticleTrailTextureDistributePerSegment = 2,
    kParticleTrailTextureRepeatPerSegment = 3,
};

class TrailModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "TrailModule";
    static constexpr uint32_t kLifetimeRandomConstant = 0x34BBAB1Bu;
    static constexpr uint32_t kRatioRandomConstant = 0x8ABFF360u;
    // The most ring points (every slot's ring together) growth may ask for.
    static constexpr uint64_t kMaxTrailPoints = uint64_t(1) << 31;

    explicit TrailModule(MemoryLabel label);
    void Reset();
    void CopyFrom(const TrailModule& other);

    // Expires and records the points of the particles from first to the count for one step.
    void Update(ParticleUpdateRecord& data, ParticleStore& store, size_t first, const ParticleStepLengths& steps);
    // The same with the system's placement given: worldSpace points of a local system go
    // through localToWorld.
    void UpdateRings(ParticleStore& store, size_t first, float dt, bool systemInWorldSpace, const Matrix4x4f& localToWorld);
    // Ribbons split where the spawning sub-emitter changes.
    bool SplitsRibbonsPerSubEmitter() const { return splitSubEmitterRibbons; }
    // The settings' ranges: mode 0..1, ratio 0..1, the lifetime's scalars 0..1, minVertexDistance
    // and the width's scalars at least 0, textureMode 0..3, ribbonCount at least 1.
    void ClampSettings();

    // "enabled", "mode", "ratio", "lifetime", "minVertexDistance", "textureMode", "ribbonCount",
    // seven bools, alignment, "colorOverLifetime", "widthOverTrail", "colorOverTrail"; each value
    // kept in range right after it is transferred.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr ModuleAnimatedProperty kAnimatedProperties[] = {
        {"TrailModule.enabled", ModulePropertyKind::kBool},
        {"TrailModule.ratio", ModulePropertyKind::kFloat},
        {"TrailModule.lifetime.scalar", ModulePropertyKind::kFloat},
        {"TrailModule.lifetime.minScalar", ModulePropertyKind::kFloat},
        {"TrailModule.minVertexDistance", ModulePropertyKind::kFloat},
        {"TrailModule.dieWithParticles", ModulePropertyKind::kBool},
        {"TrailModule.sizeAffectsWidth", ModulePropertyKind::kBool},
        {"TrailModule.sizeAffectsLifetime", ModulePropertyKind::kBool},
        {"TrailModule.inheritParticleColor", ModulePropertyKind::kBool},
        {"TrailModule.colorOverLifetime.minColor.r", ModulePropertyKind::kFloat},
        {"TrailModule.colorOverLifetime.minColor.g", ModulePropertyKind::kFloat},
        {"TrailModule.colorOverLifetime.minColor.b", ModulePropertyKind::kFloat},
        {"TrailModule.colorOverLifetime.minColor.a", ModulePropertyKind::kFloat},
        {"TrailModule.colorOverLifetime.maxColor.r", ModulePropertyKind::kFloat},
        {"TrailModule.colorOverLifetime.maxColor.g", ModulePropertyKind::kFloat},
        {"TrailModule.colorOverLifetime.maxColor.b", ModulePropertyKind::kFloat},
        {"TrailModule.colorOverLifetime.maxColor.a", ModulePropertyKind::kFloat},
        {"TrailModule.widthOverTrail.scalar", ModulePropertyKind::kFloat},
        {"TrailModule.widthOverTrail.minScalar", ModulePropertyKind::kFloat},
        {"TrailModule.colorOverTrail.minColor.r", ModulePropertyKind::kFloat},
        {"TrailModule.colorOverTrail.minColor.g", ModulePropertyKind::kFloat},
        {"TrailModule.colorOverTrail.minColor.b", ModulePropertyKind::kFloat},
        {"TrailModule.colorOverTrail.minColor.a", ModulePropertyKind::kFloat},
        {"TrailModule.colorOverTrail.maxColor.r", ModulePropertyKind::kFloat},
        {"TrailModule.colorOverTrail.maxColor.g", ModulePropertyKind::kFloat},
        {"TrailModule.colorOverTrail.maxColor.b", ModulePropertyKind::kFloat},
        {"TrailModule.colorOverTrail.maxColor.a", ModulePropertyKind::kFloat},
    };
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);

    int32_t mode = kParticleTrailPerParticle;
    float ratio = 1.0f;
    MinMaxCurve lifetime;
    float minVertexDistance = 0.2f;
    int32_t textureMode = kParticleTrailTextureStretch;
    int32_t ribbonCount = 1;
    bool worldSpace = false;
    bool dieWithParticles = true;
    bool sizeAffectsWidth = true;
    bool sizeAffectsLifetime = false;
    bool inheritParticleColor = true;
    bool generateLightingData = false;
    bool splitSubEmitterRibbons = false;
    MinMaxGradient colorOverLifetime;
    MinMaxCurve widthOverTrail;
    MinMaxGradient colorOverTrail;

    // Not stored.
    bool trailResetPending = false;
    float trailClock = 0.0f;
    // Growth past kMaxTrailPoints was refused (logged once).
    bool growthRefused = false;
};
} // namespace morix
