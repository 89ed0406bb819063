#pragma once
// The lights module: a share of a system's new particles (by ratio, drawn or accumulated) carry
// a real light, a copy of a light prefab's render record that follows the particle's position,
// colour, size and alpha every step. The records are pooled: usedLights holds those handed out
// by the last step (behind any still held by a camera's cull results when that step began),
// freeLights those only the pool holds. Each camera's light culling takes references on up to
// maxLights of them.
//
// Threads: UpdateTemplate, the releases and the settings run on the main thread while the
// system's update job does not run. UpdateLights runs in the update job; it only moves records
// between the lists and edits records the pool alone holds, and never drops a last reference,
// so a record is destroyed on the main thread or by the cull results that held it last.
// AddVisibleLights runs during culling after every update job completed; it only reads the
// lists and takes references.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

namespace morix
{
class Light;
class ParticleStore;
class ColorBySpeedModule;
class ColorModule;
class ParticleSystem;
struct ParticleUpdateRecord;
struct CullResults;
struct LightCullJobData;
struct LightRenderData;
struct VisibleLightList;

class LightsModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "LightsModule";
    static constexpr uint32_t kRangeRandomConstant = static_cast<uint32_t>(-1432315862);
    static constexpr uint32_t kIntensityRandomConstant = 1532700938u;

    explicit LightsModule(MemoryLabel label);
    ~LightsModule() override;
    // The defaults but light; the template and every pooled record released; random untouched.
    void Reset();
    // The settings (not the pool or the draws).
    void CopyFrom(const LightsModule& other);

    // random seeded from the system's seed, the accumulator zeroed.
    void AttachToSystem(ParticleSystem& system);
    void ResetRandom(uint32_t seed);
    // The light bits of the particles from first to the store's count: the first newCount by the
    // distribution, the rest cleared.
    void SelectNewParticles(ParticleStore& store, size_t first, uint64_t newCount);

    // Main thread, before the update job: the template taken from light; another Light than
    // the pool's releases the pool.
    void UpdateTemplate();
    // The per-step pass: unused records back to the free list, then a record per lit particle,
    // coloured by the system's colour modules.
    void UpdateLights(ParticleUpdateRecord& data, ParticleStore& store, size_t first, const ParticleStepLengths& steps,
                      const ColorModule& colorOverLifetime, const ColorBySpeedModule& colorBySpeed);
    // The records of the template's type this camera sees, among the first maxLights, each with
    // one more reference, appended to lights (counter counts them).
    void AddVisibleLights(LightCullJobData* job, CullResults* results, VisibleLightList* lights, int32_t* counter, int32_t lightType) const;
    // Records only the pool holds move to the free list (main thread, or the update job).
    void ReleaseUnusedLights();
    // The template and every record released (main thread).
    void ReleaseLights();

    // The template's range times the range curve's scalar, 1 without a template.
    float GetRangeFactor() const;
    bool SizeAffectsRange() const { return range; }

    // Script-side setters with the load limits.
    void SetRatio(float value);
    void SetMaxLights(int32_t value);
    void SetRangeCurve(const MinMaxCurve& value);
    void SetIntensityCurve(const MinMaxCurve& value);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr ModuleAnimatedProperty kAnimatedProperties[] = {
        {"LightsModule.enabled", ModulePropertyKind::kBool},
        {"LightsModule.ratio", ModulePropertyKind::kFloat},
        {"LightsModule.randomDistribution", ModulePropertyKind::kBool},
        {"LightsModule.useParticleColor", ModulePropertyKind::kBool},
        {"LightsModule.sizeAffectsRange", ModulePropertyKind::kBool},
        {"LightsModule.alphaAffectsIntensity", ModulePropertyKind::kBool},
        {"LightsModule.rangeCurve.scalar", ModulePropertyKind::kFloat},
        {"LightsModule.rangeCurve.minScalar", ModulePropertyKind::kFloat},
        {"LightsModule.intensityCurve.scalar", ModulePropertyKind::kFloat},
        {"LightsModule.intensityCurve.minScalar", ModulePropertyKind::kFloat},
    };
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);

    const dynamic_array<LightRenderData*>& GetUsedLights() const { return m_UsedLights; }
    const dynamic_array<LightRenderData*>& GetFreeLights() const { return m_FreeLights; }
    const LightRenderData* GetTemplate() const { return m_Template; }
    float GetRatioAccumulator() const { return m_RatioAccumulator; }

    PPtr<Light> light;
    float ratio = 0.0f;
    bool randomDistribution = true;
    bool color = true;
    bool range = true;
    bool intensity = true;
    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    int32_t maxLights = 20;

    // The limits of every write path: ratio 0..1, the curves' scalars at least 0, maxLights at
    // least 0.
    void ClampSettings();

private:
    void ReleaseRecord(LightRenderData* record);
    void ReleasePool();

    XorshiftRandom m_Random;
    float m_RatioAccumulator = 0.0f;
    dynamic_array<LightRenderData*> m_UsedLights;
    dynamic_array<LightRenderData*> m_FreeLights;
    LightRenderData* m_Template = nullptr;
    InstanceID m_TemplateInstanceID = 0;
};
} // namespace morix
