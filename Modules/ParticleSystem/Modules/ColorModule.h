#pragma once
// The colour-over-lifetime module: a colour from a MinMaxGradient at the particle's normalised
// age, multiplied into the renderer's output colours in the colour pass (before the colour by
// speed), and into a single particle's colour for the script call, the trails and the lights.
// The bulk pass reads the gradients' baked tables and rounds its multiply; the single-particle
// evaluation reads the gradients in floats and multiplies as ((c + 1) o) >> 8: the two may
// differ by one.
//
// Settings are written on the main thread once the system's jobs (and the renderer's geometry
// jobs) are waited for; Update runs in the renderer's geometry job.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Values/MinMaxGradient.h"

namespace morix
{
class ParticleStore;

class ColorModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "ColorModule";
    static constexpr uint32_t kRandomConstant = 0x591BC05Cu;

    explicit ColorModule(MemoryLabel label);
    void Reset();
    void CopyFrom(const ColorModule& other);

    // The output colours of the particles [0, count) (whole groups of four) take the module's
    // colour, by the rounded multiply.
    void Update(const ParticleStore& store, uint32_t* outColors, size_t count) const;
    // One particle's colour takes the module's colour (enabled is the caller's to test).
    void EvaluateParticle(const ParticleRecordView& record, ColorRGBA32& color) const;

    // "gradient"; nothing is clamped.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr ModuleAnimatedProperty kAnimatedProperties[] = {
        {"ColorModule.enabled", ModulePropertyKind::kBool},
        {"ColorModule.gradient.minColor.r", ModulePropertyKind::kFloat},
        {"ColorModule.gradient.minColor.g", ModulePropertyKind::kFloat},
        {"ColorModule.gradient.minColor.b", ModulePropertyKind::kFloat},
        {"ColorModule.gradient.minColor.a", ModulePropertyKind::kFloat},
        {"ColorModule.gradient.maxColor.r", ModulePropertyKind::kFloat},
        {"ColorModule.gradient.maxColor.g", ModulePropertyKind::kFloat},
        {"ColorModule.gradient.maxColor.b", ModulePropertyKind::kFloat},
        {"ColorModule.gradient.maxColor.a", ModulePropertyKind::kFloat},
    };
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);

    MinMaxGradient gradient;
};
} // namespace morix
