/*
 * Tints particles by their normalised age, using a gradient that is either evaluated for a whole
 * store in groups of four or for one record. Both paths first ask for the key-reversed copy, so
 * the planted test fault shows in the bulk colours and in single-particle colours alike. Without
 * the fault they read the module's own gradient directly.
 */
#include "Modules/ParticleSystem/Modules/ColorModule.h"

#include "Foundation/Utilities/TestFaults.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Modules/ParticleColorKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"

namespace morix
{
namespace
{
// The test fault "particle-colour-keys-reversed": a copy of the gradient whose fixed gradient
// has its colour keys in reverse order (each key's time kept, the colours mirrored); false, and
// nothing copied, when the fault is not planted.
bool CopyWithColourKeysReversed(const MinMaxGradient& gradient, MinMaxGradient& reversed)
{
    // A gradient without a maxGradient has no keys to reverse, so it counts as not planted even
    // when the fault is on.
    if (!TestFaultTakesEffect(kTestFaultParticleColourKeysReversed) || gradient.maxGradient == nullptr)
        return false;
    reversed.CopyFrom(gradient);
    Gradient& keys = *reversed.maxGradient;
    const int count = keys.GetColorKeyCount();
    GradientColorKey mirrored[Gradient::kMaxKeys];
    // The mirror is built in a separate array because keys is both source and destination. Red,
    // green, blue at times 0, 0.25, 1 become blue, green, red at the same times; a stored time of
    // 65535 reads back as 1.
    for (int k = 0; k < count; ++k)
        mirrored[k] = GradientColorKey{keys.GetKey(count - 1 - k), float(keys.GetColorTime(k)) / 65535.0f};
    keys.SetColorKeys(mirrored, count);
    return true;
}
} // namespace

ColorModule::ColorModule(MemoryLabel label) : ParticleSystemModule(false), gradient(label) { gradient.Reset(kMinMaxGradientFixedGradient); }

void ColorModule::Reset()
{
    enabled = false;
    gradient.Reset(kMinMaxGradientFixedGradient);
}

void ColorModule::CopyFrom(const ColorModule& other)
{
    enabled = other.enabled;
    gradient.CopyFrom(other.gradient);
}

template<class TransferFunction>
void ColorModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(gradient, "gradient");
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(ColorModule);

void ColorModule::Update(const ParticleStore& store, uint32_t* outColors, size_t count) const
{
    // Declared before the pass, so it is destroyed after it and outlives any use the pass makes of
    // it.
    MinMaxGradient reversed(kMemParticles);
    GradientPass pass;
    pass.Prepare(CopyWithColourKeysReversed(gradient, reversed) ? reversed : gradient);
    const float* ages = store.Floats(kParticleAgePercent);
    MultiplyGradientPass(pass, store.Words(kParticleRandomSeed), kRandomConstant, count, outColors,
                         [ages](size_t i) { return ParticleAge4(ages + i); });
}

void ColorModule::EvaluateParticle(const ParticleRecordView& record, ColorRGBA32& color) const
{
    const float r = ParticleRandom01(record.randomSeed, kRandomConstant);
    MinMaxGradient reversed(kMemParticles);
    // Binds to one of the two gradients without copying, so the usual case costs only the fault
    // test.
    const MinMaxGradient& used = CopyWithColourKeysReversed(gradient, reversed) ? reversed : gradient;
    color = MultiplyColorRGBA32(color, EvaluateParticleGradient(used, RecordNormalizedAge(record), r));
}

float ColorModule::GetAnimatedProperty(int32_t index) const
{
    if (index == 0)
        return enabled ? 1.0f : 0.0f;
    // Index 6 reads channel 5, maxColor.g; an index outside the table gives 0.
    return index >= 1 && index <= 8 ? GetGradientColorChannel(gradient, index - 1) : 0.0f;
}

void ColorModule::SetAnimatedProperty(int32_t index, float value)
{
    if (index == 0)
        enabled = AnimatedBoolValue(value);
    else if (index >= 1 && index <= 8)
        SetGradientColorChannel(gradient, index - 1, value);
}
} // namespace morix
