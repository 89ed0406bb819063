/*
 * Tints particles by how fast they move, with a gradient read at the speed remapped through range.
 * The bulk path prepares one gradient pass and multiplies into packed output colours in groups of
 * four, while the single-particle path does the same arithmetic on one record. Both take the speed
 * from velocity and moduleVelocity and pass the same random constant with the particle's seed.
 * Whatever writes range from outside, be it script, transfer or animation, ends with the range
 * rule, so the evaluation code applies no check of its own.
 */
#include "Modules/ParticleSystem/Modules/ColorBySpeedModule.h"

#include "Foundation/Utilities/TransferMetaFlags.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Modules/ParticleColorKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"

namespace morix
{
ColorBySpeedModule::ColorBySpeedModule(MemoryLabel label) : ParticleSystemModule(false), gradient(label)
{
    gradient.Reset(kMinMaxGradientFixedGradient);
}

void ColorBySpeedModule::Reset()
{
    enabled = false;
    gradient.Reset(kMinMaxGradientFixedGradient);
    range = Vector2f(0.0f, 1.0f);
}

void ColorBySpeedModule::CopyFrom(const ColorBySpeedModule& other)
{
    enabled = other.enabled;
    gradient.CopyFrom(other.gradient);
    // Copied as it stands: the range rule is not run again here, so the source's range has to obey
    // it already.
    range = other.range;
}

void ColorBySpeedModule::SetRange(float x, float y)
{
    range = Vector2f(x, y);
    ApplySpeedRangeRule(range.x, range.y);
}

template<class TransferFunction>
void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
    transfer.Transfer(range, "range", kMetaFlagVectorField);
    ApplySpeedRangeRule(range.x, range.y);
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(ColorBySpeedModule);

void ColorBySpeedModule::Update(const ParticleStore& store, uint32_t* outColors, size_t count) const
{
    GradientPass pass;
    pass.Prepare(gradient);
    // The remap is built once for the whole pass. With range (2, 6), a speed of 4 lands halfway
    // along the gradient, at 0.5.
    const ParticleRangeRemap remap = BuildRangeRemap(range.x, range.y);
    const float* const velocity[3] = {store.Floats(kParticleVelocityX), store.Floats(kParticleVelocityY), store.Floats(kParticleVelocityZ)};
    const float* const moduleVelocity[3] = {store.Floats(kParticleModuleVelocityX), store.Floats(kParticleModuleVelocityY),
                                            store.Floats(kParticleModuleVelocityZ)};
    MultiplyGradientPass(pass, store.Words(kParticleRandomSeed), kRandomConstant, count, outColors, [&](size_t i) {
        return SpeedParameter4(ParticleSpeed4(velocity, moduleVelocity, i), remap.scale, remap.offset);
    });
}

void ColorBySpeedModule::EvaluateParticle(const ParticleRecordView& record, ColorRGBA32& color) const
{
    const ParticleRangeRemap remap = BuildRangeRemap(range.x, range.y);
    const Vector3f v = record.velocity + record.moduleVelocity;
    // One speed is spread over four lanes so that the bulk pass's SpeedParameter4 can serve here
    // too; only lane 0 is read back.
    const Float4 speed = Sqrt4(Splat4(v.x * v.x + v.y * v.y + v.z * v.z));
    const float t = SpeedParameter4(speed, remap.scale, remap.offset)[0];
    const float r = ParticleRandom01(record.randomSeed, kRandomConstant);
    color = MultiplyColorRGBA32(color, EvaluateParticleGradient(gradient, t, r));
}

float ColorBySpeedModule::GetAnimatedProperty(int32_t index) const
{
    if (index == 0)
        return enabled ? 1.0f : 0.0f;
    // Indices 1 to 8 become channels 0 to 7, the minimum colour's four before the maximum's: index
    // 5 is channel 4, maxColor.r.
    if (index >= 1 && index <= 8)
        return GetGradientColorChannel(gradient, index - 1);
    if (index == 9)
        return range.x;
    return index == 10 ? range.y : 0.0f;
}

void ColorBySpeedModule::SetAnimatedProperty(int32_t index, float value)
{
    if (index == 0)
        enabled = AnimatedBoolValue(value);
    else if (index >= 1 && index <= 8)
        SetGradientColorChannel(gradient, index - 1, value);
    else if (index == 9 || index == 10)
    {
        (index == 9 ? range.x : range.y) = value;
        // The rule runs over both components after either one is written, so an animated value
        // below 0 does not stay in range.
        ApplySpeedRangeRule(range.x, range.y);
    }
}
} // namespace morix
