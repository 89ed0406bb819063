#pragma once
// The colour-by-speed module: a colour from a MinMaxGradient at the particle's speed remapped
// through range (range.x to the start, range.y to the end, beyond either end clamped; y below
// x inverts the mapping), multiplied into the renderer's output colours after the colour over
// lifetime, and into a single particle's colour after the colour over lifetime's. Both range
// components are kept at 0 or above by every transfer, script set and animated write.
//
// Settings are written on the main thread once the system's jobs (and the renderer's geometry
// jobs) are waited for; Update runs in the renderer's geometry job.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Values/MinMaxGradient.h"

namespace morix
{
class ParticleStore;

class ColorBySpeedModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "ColorBySpeedModule";
    static constexpr uint32_t kRandomConstant = 0x40EB95E4u;

    explicit ColorBySpeedModule(MemoryLabel label);
    void Reset();
    void CopyFrom(const ColorBySpeedModule& other);

    // As ColorModule's, at the particles' speeds remapped through range.
    void Update(const ParticleStore& store, uint32_t* outColors, size_t count) const;
    void EvaluateParticle(const ParticleRecordView& record, ColorRGBA32& color) const;
    // Scripts' set of the range: both components kept at 0 or above.
    void SetRange(float x, float y);

    // "gradient", "range" (a vector field), then the range rule.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr ModuleAnimatedProperty kAnimatedProperties[] = {
        {"ColorBySpeedModule.enabled", ModulePropertyKind::kBool},
        {"ColorBySpeedModule.gradient.minColor.r", ModulePropertyKind::kFloat},
        {"ColorBySpeedModule.gradient.minColor.g", ModulePropertyKind::kFloat},
        {"ColorBySpeedModule.gradient.minColor.b", ModulePropertyKind::kFloat},
        {"ColorBySpeedModule.gradient.minColor.a", ModulePropertyKind::kFloat},
        {"ColorBySpeedModule.gradient.maxColor.r", ModulePropertyKind::kFloat},
        {"ColorBySpeedModule.gradient.maxColor.g", ModulePropertyKind::kFloat},
        {"ColorBySpeedModule.gradient.maxColor.b", ModulePropertyKind::kFloat},
        {"ColorBySpeedModule.gradient.maxColor.a", ModulePropertyKind::kFloat},
        {"ColorBySpeedModule.range.x", ModulePropertyKind::kFloat},
        {"ColorBySpeedModule.range.y", ModulePropertyKind::kFloat},
    };
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);

    MinMaxGradient gradient;
    Vector2f range{0.0f, 1.0f};
};
} // namespace morix
