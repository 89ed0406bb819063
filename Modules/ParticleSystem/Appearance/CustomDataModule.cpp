/*
 * Fills two streams of four float columns per particle, each stream driven by up to four curves or
 * by one colour. Update reads ages and random seeds, evaluates four particles at a time and stores
 * into the columns of the particle store. Colours pass from Update through WriteColorStream and
 * EvaluateStreamColor4 to EvaluateGradientFloat4 and its key search, with the blend or fixed
 * choice made before the loop except where a draw samples the gradient. Mode and component count
 * are clamped when set or transferred, and the animated property calls map one flat index onto the
 * same curves and colours.
 */
#include "Modules/ParticleSystem/Appearance/CustomDataModule.h"

#include <algorithm>
#include <type_traits>

#include "Foundation/Math/Gradient.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Modules/ParticleColorKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"

namespace morix
{
namespace
{
// Indexed by stream, then component. A colour stream uses the same columns, so X, Y, Z and W
// receive red, green, blue and alpha.
constexpr ParticleArrayId kStreamColumns[CustomDataModule::kStreamCount][CustomDataModule::kComponentCount] = {
    {kParticleCustomData1X, kParticleCustomData1Y, kParticleCustomData1Z, kParticleCustomData1W},
    {kParticleCustomData2X, kParticleCustomData2Y, kParticleCustomData2Z, kParticleCustomData2W},
};
// Transfer picks these names by stream and component index, so their order must follow that of the
// arrays they label.
constexpr const char* kModeNames[] = {"mode0", "mode1"};
constexpr const char* kCountNames[] = {"vectorComponentCount0", "vectorComponentCount1"};
constexpr const char* kColorNames[] = {"color0", "color1"};
constexpr const char* kVectorNames[][CustomDataModule::kComponentCount] = {{"vector0_0", "vector0_1", "vector0_2", "vector0_3"},
                                                                         {"vector1_0", "vector1_1", "vector1_2", "vector1_3"}};
// The smallest key span a blend divides by (the float with bits 0x358637BD).
constexpr float kMinKeySpan = 0.000001f;

// A comparison lane is all ones or all zeros, so the AND of the four is non-zero only when every
// lane holds.
inline bool AllLanes(Int4 mask) { return (mask[0] & mask[1] & mask[2] & mask[3]) != 0; }

// One channel set (colour: three channels; alpha: one) of a gradient over its own key times.
// Each lane settles on the first key (from 1 for a blend, from 0 for fixed) whose time is at
// least its clamped time; a lane that finds none (times out of order) takes the last key.
template<bool kBlend, int kChannels>
void EvaluateKeys4(const Gradient& gradient, int count, bool alphaKeys, Float4 time, Float4* out)
{
    const auto keyTime = [&](int k) { return static_cast<float>(alphaKeys ? gradient.GetAlphaTime(k) : gradient.GetColorTime(k)); };
    const auto channel = [&](int k, int c) {
        const ColorRGBA& key = gradient.GetKey(k);
        return alphaKeys ? key.a : (c == 0 ? key.r : (c == 1 ? key.g : key.b));
    };
    // Clamping to the first and last key times makes an age outside the keys hold the value of the
    // nearer end.
    const Float4 clamped = Min4(Max4(time, Splat4(keyTime(0))), Splat4(keyTime(count - 1)));
    // A blend reads key k - 1, so it starts at 1 and needs at least two keys, which
    // EvaluateGradientFloat4 checks before calling.
    int k = kBlend ? 1 : 0;
    // The keys every lane has passed.
    while (k < count - 1 && AllLanes(Splat4(keyTime(k)) < clamped))
        ++k;
    Int4 found = Int4{0, 0, 0, 0};
    for (; k < count && !AllLanes(found); ++k)
    {
        // Lanes already found are masked out; otherwise a lane that matched key 1 would match key
        // 2 as well and have its result overwritten.
        const Int4 hit = (k == count - 1 ? Int4{-1, -1, -1, -1} : (Splat4(keyTime(k)) >= clamped)) & ~found;
        if constexpr (kBlend)
        {
            const float start = keyTime(k - 1);
            // With keys at 20000 and 60000, a lane at 30000 gets f = 10000 / 40000 = 0.25, a
            // quarter of the way to the later key. The smallest span avoids dividing by zero when
            // two keys share a time, and the cap at 1 stops a lane forced onto the last key from
            // overshooting it.
            const Float4 f = Min4((clamped - start) / Splat4(std::max(keyTime(k) - start, kMinKeySpan)), Splat4(1.0f));
            for (int c = 0; c < kChannels; ++c)
            {
                const float a = channel(k - 1, c);
                out[c] = Select4(hit, Splat4(a) + Splat4(channel(k, c) - a) * f, out[c]);
            }
        }
        else
        {
            for (int c = 0; c < kChannels; ++c)
                out[c] = Select4(hit, Splat4(channel(k, c)), out[c]);
        }
        found |= hit;
    }
}

// The colour of four particles by the gradient's mode, with the blend or fixed evaluation of
// each gradient fixed for the call.
template<bool kMinBlend, bool kMaxBlend>
void EvaluateStreamColor4(const MinMaxGradient& value, Float4 t, Float4 r, Float4 out[4])
{
    // A null gradient samples as opaque white. It is tested before the blend flag, so the flag has
    // no effect for null.
    const auto sample = [](const Gradient* gradient, bool blend, Float4 p, Float4 channels[4]) {
        if (gradient == nullptr)
        {
            for (int c = 0; c < 4; ++c)
                channels[c] = Splat4(1.0f);
        }
        else if (blend)
            EvaluateGradientFloat4<true>(*gradient, p, channels);
        else
            EvaluateGradientFloat4<false>(*gradient, p, channels);
    };
    const ColorRGBA& lo = value.minColor;
    const ColorRGBA& hi = value.maxColor;
    switch (value.GetEffectiveState())
    {
        case kMinMaxGradientFixedColor:
            out[0] = Splat4(hi.r), out[1] = Splat4(hi.g), out[2] = Splat4(hi.b), out[3] = Splat4(hi.a);
            break;
        case kMinMaxGradientFixedGradient: sample(value.maxGradient, kMaxBlend, t, out); break;
        case kMinMaxGradientColorRange:
            // Each particle has one draw shared by all four channels, so its colour lies on the
            // line between the two: red 0.2 and 0.6 with a draw of 0.25 give 0.3.
            out[0] = Splat4(lo.r) + Splat4(hi.r - lo.r) * r;
            out[1] = Splat4(lo.g) + Splat4(hi.g - lo.g) * r;
            out[2] = Splat4(lo.b) + Splat4(hi.b - lo.b) * r;
            out[3] = Splat4(lo.a) + Splat4(hi.a - lo.a) * r;
            break;
        case kMinMaxGradientGradientRange:
        {
            Float4 low[4];
            // The lower sample needs its own buffer because out receives the upper one before the
            // two are mixed.
            sample(value.minGradient, kMinBlend, t, low);
            sample(value.maxGradient, kMaxBlend, t, out);
            for (int c = 0; c < 4; ++c)
                out[c] = low[c] + (out[c] - low[c]) * r;
            break;
        }
        case kMinMaxGradientGradientSample:
            // The draw takes the age's place; the gradient's own mode is read as it runs.
            sample(value.maxGradient, value.maxGradient != nullptr && value.maxGradient->GetMode() == kGradientModeBlend, r, out);
            break;
    }
}

// Works from row 0 in whole groups of four: an end of 6 still writes rows 0 to 7, so the columns
// need room up to the next multiple of four.
template<bool kMinBlend, bool kMaxBlend>
void WriteColorStream(const MinMaxGradient& value, const float* ages, const uint32_t* seeds, uint32_t constant, float* const columns[4],
                      size_t end)
{
    const MinMaxGradientState state = value.GetEffectiveState();
    // Just these states read the random value; the others get zero and skip the draw.
    const bool drawn = state == kMinMaxGradientColorRange || state == kMinMaxGradientGradientRange || state == kMinMaxGradientGradientSample;
    for (size_t i = 0; i < end; i += 4)
    {
        const Float4 t = ParticleAge4(ages + i);
        const Float4 r = drawn ? DrawParticleRandomFirst4(seeds + i, constant) : Splat4(0.0f);
        Float4 channels[4];
        EvaluateStreamColor4<kMinBlend, kMaxBlend>(value, t, r, channels);
        for (int c = 0; c < 4; ++c)
            StreamStore4(columns[c] + i, channels[c]);
    }
    StreamFence();
}

// Null counts as blend merely to pick a template instance.
bool IsBlend(const Gradient* gradient) { return gradient == nullptr || gradient->GetMode() == kGradientModeBlend; }
} // namespace

template<bool kBlend>
void EvaluateGradientFloat4(const Gradient& gradient, Float4 parameter, Float4 out[4])
{
    // Brings an age of 0 to 1 onto the scale of the key times: 0.5 becomes 32767.5.
    const Float4 time = parameter * 65535.0f;
    const int colorCount = std::min<int>(gradient.GetColorKeyCount(), Gradient::kMaxKeys);
    const int alphaCount = std::min<int>(gradient.GetAlphaKeyCount(), Gradient::kMaxKeys);
    // Channels whose key set has fewer than two keys keep this 1, so a gradient with a single
    // colour key gives white, not that key's colour.
    for (int c = 0; c < 4; ++c)
        out[c] = Splat4(1.0f);
    if (colorCount >= 2)
        EvaluateKeys4<kBlend, 3>(gradient, colorCount, false, time, out);
    // Offsetting by three makes the one-channel pass write alpha and leave the colour channels
    // alone.
    if (alphaCount >= 2)
        EvaluateKeys4<kBlend, 1>(gradient, alphaCount, true, time, out + 3);
}
// The template's body is in this source file, so both forms are instantiated here for other
// translation units to link against.
template void EvaluateGradientFloat4<true>(const Gradient&, Float4, Float4[4]);
template void EvaluateGradientFloat4<false>(const Gradient&, Float4, Float4[4]);

CustomDataModule::CustomDataModule(MemoryLabel label)
    : ParticleSystemModule(false), vector0_0(label), vector0_1(label), vector0_2(label), vector0_3(label), vector1_0(label), vector1_1(label),
      vector1_2(label), vector1_3(label), color0(label), color1(label)
{
    // A new module therefore starts in the same state as a reset one: off, both streams disabled,
    // four components each, curves at zero.
    Reset();
}

void CustomDataModule::Reset()
{
    enabled = false;
    for (int s = 0; s < kStreamCount; ++s)
    {
        mode[s] = kCustomDataDisabled;
        vectorComponentCount[s] = 4;
        colors[s]->Reset(kMinMaxGradientFixedColor);
        for (int c = 0; c < kComponentCount; ++c)
            Vector(s, c).Reset(kMinMaxCurveScalar, 0.0f);
    }
}

// Both streams are copied whatever their mode, so the curves and colour of a disabled stream carry
// over too.
void CustomDataModule::CopyFrom(const CustomDataModule& other)
{
    enabled = other.enabled;
    for (int s = 0; s < kStreamCount; ++s)
    {
        mode[s] = other.mode[s];
        vectorComponentCount[s] = other.vectorComponentCount[s];
        colors[s]->CopyFrom(*other.colors[s]);
        for (int c = 0; c < kComponentCount; ++c)
            Vector(s, c).CopyFrom(other.Vector(s, c));
    }
}

template<class TransferFunction>
void CustomDataModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    for (int s = 0; s < kStreamCount; ++s)
    {
        transfer.Transfer(mode[s], kModeNames[s]);
        // Clamped straight after the transfer so that out-of-range data cannot stay in the module:
        // a mode of 7 becomes 2, and below, a component count of 0 becomes 1.
        mode[s] = std::clamp(mode[s], 0, 2);
        transfer.Transfer(vectorComponentCount[s], kCountNames[s]);
        vectorComponentCount[s] = std::clamp(vectorComponentCount[s], 1, 4);
        transfer.Transfer(*colors[s], kColorNames[s]);
        for (int c = 0; c < kComponentCount; ++c)
        {
            transfer.Transfer(Vector(s, c), kVectorNames[s][c]);
            // The transfer may have replaced the curve, so the state derived from it is refreshed
            // before anything evaluates it.
            Vector(s, c).UpdatePolynomialReady();
        }
    }
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(CustomDataModule);

// Streams count from 1 here but from 0 in the arrays, so 2 looks at mode[1]; any number other than
// 1 or 2 gives false. The answer depends on the mode alone, not on enabled.
bool CustomDataModule::UsesStream(int storeStream) const
{
    if (storeStream != 1 && storeStream != 2)
        return false;
    const int32_t m = mode[storeStream - 1];
    return m == kCustomDataVector || m == kCustomDataColor;
}

void CustomDataModule::Update(ParticleStore& store, size_t first, size_t end) const
{
    const float* ages = store.Floats(kParticleAgePercent);
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    for (int s = 0; s < kStreamCount; ++s)
    {
        // A stream the store has not marked as present is skipped before its columns are fetched.
        if (!store.hasCustomData[s])
            continue;
        float* const columns[4] = {store.Floats(kStreamColumns[s][0]), store.Floats(kStreamColumns[s][1]), store.Floats(kStreamColumns[s][2]),
                                   store.Floats(kStreamColumns[s][3])};
        if (mode[s] == kCustomDataVector)
        {
            // Components from count upwards are not written: with a count of 2, Z and W keep what
            // they held.
            const int count = std::clamp(vectorComponentCount[s], 1, 4);
            for (int c = 0; c < count; ++c)
            {
                // Each component has its own constant, so one seed gives separate draws: stream 1,
                // component 2 uses the base plus 6.
                const uint32_t constant = kVectorRandomConstant + 4u * static_cast<uint32_t>(s) + static_cast<uint32_t>(c);
                float* out = columns[c];
                // The evaluator type is chosen once per curve, outside the particle loop. Its
                // compile-time flags remove the age read for a curve that does not use time, and
                // the draw happens only when the curve also needs it at run time.
                WithCurveEvaluator(Vector(s, c), [&](const auto& evaluate) {
                    using Evaluator = std::decay_t<decltype(evaluate)>;
                    const bool drawn = Evaluator::kUsesRandom && evaluate.NeedsRandom();
                    for (size_t i = first; i < end; i += 4)
                    {
                        Float4 t = Splat4(0.0f);
                        if constexpr (Evaluator::kUsesTime)
                            t = ParticleAge4(ages + i);
                        const Float4 r = drawn ? DrawParticleRandomFirst4(seeds + i, constant) : Splat4(0.0f);
                        StreamStore4(out + i, evaluate(t, r));
                    }
                    StreamFence();
                });
            }
        }
        else if (mode[s] == kCustomDataColor)
        {
            const MinMaxGradient& value = *colors[s];
            // Colour streams are written from row 0 to the store's count rounded up to a multiple
            // of four: 5 particles give 8, and 8 stays 8.
            const size_t whole = (store.GetCount() + 3) & ~size_t(3);
            const uint32_t constant = kColorRandomConstant - static_cast<uint32_t>(s);
            // The modes are read once here and become template arguments, which keeps the test out
            // of the loop for the fixed gradient and gradient range states.
            const bool minBlend = IsBlend(value.minGradient);
            const bool maxBlend = IsBlend(value.maxGradient);
            if (minBlend && maxBlend)
                WriteColorStream<true, true>(value, ages, seeds, constant, columns, whole);
            else if (minBlend)
                WriteColorStream<true, false>(value, ages, seeds, constant, columns, whole);
            else if (maxBlend)
                WriteColorStream<false, true>(value, ages, seeds, constant, columns, whole);
            else
                WriteColorStream<false, false>(value, ages, seeds, constant, columns, whole);
        }
    }
}

// In the setters stream counts from 0, unlike in UsesStream, and must be below kStreamCount
// because it indexes the arrays directly.
void CustomDataModule::SetMode(int stream, int32_t value) { mode[stream] = std::clamp(value, 0, 2); }
void CustomDataModule::SetVectorComponentCount(int stream, int32_t value) { vectorComponentCount[stream] = std::clamp(value, 1, 4); }
void CustomDataModule::SetVector(int stream, int component, const MinMaxCurve& value) { SetScriptCurve(Vector(stream, component), value); }
void CustomDataModule::SetColor(int stream, const MinMaxGradient& value) { colors[stream]->CopyFrom(value); }

// Index 0 is the enabled flag, 1 to 16 are the eight curves with scalar before minScalar, and 17
// to 32 are eight colour channels per stream. Index 6 gives curve 2 and its minScalar; index 27
// gives colour 1, channel 2. Any other index reads as zero.
float CustomDataModule::GetAnimatedProperty(int32_t index) const
{
    if (index == 0)
        return enabled ? 1.0f : 0.0f;
    if (index >= 1 && index <= 16)
    {
        const MinMaxCurve& curve = *vectors[(index - 1) / 2];
        return (index - 1) % 2 == 0 ? curve.scalar : curve.minScalar;
    }
    if (index >= 17 && index <= 32)
        return GetGradientColorChannel(*colors[(index - 17) / 8], (index - 17) % 8);
    return 0.0f;
}

// Uses the same index layout as GetAnimatedProperty, so the two must change together. An index
// outside 0 to 32 is ignored.
void CustomDataModule::SetAnimatedProperty(int32_t index, float value)
{
    if (index == 0)
        enabled = AnimatedBoolValue(value);
    else if (index >= 1 && index <= 16)
    {
        MinMaxCurve& curve = *vectors[(index - 1) / 2];
        ((index - 1) % 2 == 0 ? curve.scalar : curve.minScalar) = value;
        // Writing a scalar directly bypasses the curve's own update, so its derived state is
        // refreshed here as it is after a transfer.
        curve.UpdatePolynomialReady();
    }
    else if (index >= 17 && index <= 32)
        SetGradientColorChannel(*colors[(index - 17) / 8], (index - 17) % 8, value);
}
} // namespace morix
