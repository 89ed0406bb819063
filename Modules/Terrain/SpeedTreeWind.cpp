/*
 * Turns a wind's direction and strength into the vectors the tree shaders read, and transfers the
 * parameters that shape them. SetDirectionAndStrength only records a target and the time span for
 * reaching it; a later enabled Advance moves the current values along those spans, adds to the
 * oscillation phases and fills the shader values. The strength also picks a position in the
 * ten-level parameter families, which give both distances and oscillation speeds. A disabled
 * Advance writes fixed rest values and leaves transitions and phases where they were. Transfer and
 * CopyParamsAndOptions handle the parameters, anchor, branch length and options, not this running
 * state.
 */
#include "Modules/Terrain/SpeedTreeWind.h"

#include <cmath>
#include <cstring>

#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
// clang-format off
#define MORIX_WIND_FAMILY(stem) \
    {stem "_0", stem "_1", stem "_2", stem "_3", stem "_4", stem "_5", stem "_6", stem "_7", stem "_8", stem "_9"}
// The channel number is stringised and joined to the stem as adjacent literals, so channel 3 at
// level 7 is named "Oscillation3_7".
#define MORIX_WIND_OSCILLATION_CHANNEL(channel) MORIX_WIND_FAMILY("Oscillation" #channel)
// clang-format on

namespace
{
using FamilyNames = const char* const[kWindLevelCount];

// The first index is the channel and the second the level, matching m_afOscillation, which
// SParams::Transfer walks with the same indices.
const char* const kOscillationNames[kWindOscillationCount][kWindLevelCount] = {
    MORIX_WIND_OSCILLATION_CHANNEL(0), MORIX_WIND_OSCILLATION_CHANNEL(1), MORIX_WIND_OSCILLATION_CHANNEL(2),
    MORIX_WIND_OSCILLATION_CHANNEL(3), MORIX_WIND_OSCILLATION_CHANNEL(4), MORIX_WIND_OSCILLATION_CHANNEL(5),
    MORIX_WIND_OSCILLATION_CHANNEL(6), MORIX_WIND_OSCILLATION_CHANNEL(7), MORIX_WIND_OSCILLATION_CHANNEL(8),
    MORIX_WIND_OSCILLATION_CHANNEL(9)};
FamilyNames kGlobalDistance = MORIX_WIND_FAMILY("m_afGlobalDistance");
FamilyNames kGlobalDirectionAdherence = MORIX_WIND_FAMILY("m_afGlobalDirectionAdherence");
FamilyNames kFrondRippleDistance = MORIX_WIND_FAMILY("m_afFrondRippleDistance");
FamilyNames kDistance = MORIX_WIND_FAMILY("m_afDistance");
FamilyNames kDirectionAdherence = MORIX_WIND_FAMILY("m_afDirectionAdherence");
FamilyNames kWhip = MORIX_WIND_FAMILY("m_afWhip");
FamilyNames kRippleDistance = MORIX_WIND_FAMILY("m_afRippleDistance");
FamilyNames kTumbleFlip = MORIX_WIND_FAMILY("m_afTumbleFlip");
FamilyNames kTumbleTwist = MORIX_WIND_FAMILY("m_afTumbleTwist");
FamilyNames kTumbleDirectionAdherence = MORIX_WIND_FAMILY("m_afTumbleDirectionAdherence");
FamilyNames kTwitchThrow = MORIX_WIND_FAMILY("m_afTwitchThrow");

// Each level is transferred as a value of its own under its own name, not as an array. Taking the
// names by reference keeps the array length in the type, so a table of another size does not
// compile.
template<class TransferFunction>
void TransferFamily(TransferFunction& transfer, WindLevelFamily& values, FamilyNames& names)
{
    for (int level = 0; level < kWindLevelCount; ++level)
        transfer.Transfer(values[level], names[level]);
}

// A sub-structure: the tolerant read takes it only when stored under its own type (read member
// by member by name); under another type it goes through the registered conversion or keeps its
// values, and never reads its stored children as its own.
template<class TransferFunction, class T>
void TransferStructure(TransferFunction& transfer, T& data, const char* name)
{
    // A compile-time choice: the branch uses calls and types of the type tree reader, so it must
    // not be instantiated for the other transfer kinds.
    if constexpr (kIsTypeTreeReadKind<TransferFunction>)
    {
        TypeTreeReadTransfer::ConversionFunction conversion = nullptr;
        const int stored = transfer.BeginTransfer(name, T::kTypeName, &conversion, false);
        // Without a stored entry the structure keeps its present values. This return comes before
        // EndTransfer, which is called only after a BeginTransfer that found something.
        if (stored == TypeTreeReadTransfer::kNotStored)
            return;
        // A positive result means the stored type matches. Otherwise the conversion runs if one
        // was supplied, and with none the data stays untouched, but EndTransfer still has to close
        // the entry.
        if (stored > 0)
            data.Transfer(transfer);
        else if (conversion != nullptr)
            conversion(&data, transfer);
        transfer.EndTransfer();
    }
    else
        transfer.Transfer(data, name);
}

// The unit vector, or zero for a zero length.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    // The exact comparison with zero only prevents the division by zero; very short vectors are
    // still scaled to unit length.
    const float length = Magnitude(v);
    return length == 0.0f ? Vector3f::zero : v / length;
}

// The clamped fraction of a span: t <= 0 or NaN gives 0, t >= 1 gives 1.
float SpanFraction(double time, double start, double end)
{
    // The subtraction and division stay in double, so a short span late in a long run keeps its
    // precision; only the resulting fraction is narrowed to float. Callers handle start == end
    // themselves.
    const double t = (time - start) / (end - start);
    // Written as a negated comparison because every comparison with NaN is false, which sends NaN
    // to 0 as well.
    if (!(t > 0.0))
        return 0.0f;
    return t >= 1.0 ? 1.0f : static_cast<float>(t);
}

// A level family at the chosen levels and weight.
float AtLevel(const WindLevelFamily& family, int level0, int level1, float weight)
{
    // Linear blend: values 2 and 4 with weight 0.25 give 2 * 0.75 + 4 * 0.25 = 2.5. Both levels
    // must be valid indices, which Advance ensures before it calls this.
    return family[level0] * (1.0f - weight) + family[level1] * weight;
}
} // namespace

const char* const kWindShaderValueNames[kWindShaderValueCount] = {
#define MORIX_WIND_SHADER_VALUE_NAME(name, property) property,
    MORIX_SPEEDTREE_WIND_SHADER_VALUES(MORIX_WIND_SHADER_VALUE_NAME)
#undef MORIX_WIND_SHADER_VALUE_NAME
};

// Entry i must name option i, because SpeedTreeWind::Transfer pairs m_Options[i] with
// kOptionNames[i].
const char* const SpeedTreeWind::kOptionNames[NUM_WIND_OPTIONS] = {
#define MORIX_SPEEDTREE_WIND_OPTION_NAME(name) #name,
    MORIX_SPEEDTREE_WIND_OPTIONS(MORIX_SPEEDTREE_WIND_OPTION_NAME)
#undef MORIX_SPEEDTREE_WIND_OPTION_NAME
};

// The names here and in the other Transfer bodies are the keys by which a type tree read finds
// stored members, so renaming one loses the value in data stored earlier.
template<class TransferFunction>
void SBranchWindLevel::Transfer(TransferFunction& transfer)
{
    TransferFamily(transfer, m_afDistance, kDistance);
    TransferFamily(transfer, m_afDirectionAdherence, kDirectionAdherence);
    TransferFamily(transfer, m_afWhip, kWhip);
    transfer.Transfer(m_fTurbulence, "m_fTurbulence");
    transfer.Transfer(m_fTwitch, "m_fTwitch");
    transfer.Transfer(m_fTwitchFreqScale, "m_fTwitchFreqScale");
}

template<class TransferFunction>
void SWindGroup::Transfer(TransferFunction& transfer)
{
    TransferFamily(transfer, m_afRippleDistance, kRippleDistance);
    TransferFamily(transfer, m_afTumbleFlip, kTumbleFlip);
    TransferFamily(transfer, m_afTumbleTwist, kTumbleTwist);
    TransferFamily(transfer, m_afTumbleDirectionAdherence, kTumbleDirectionAdherence);
    TransferFamily(transfer, m_afTwitchThrow, kTwitchThrow);
    transfer.Transfer(m_fTwitchSharpness, "m_fTwitchSharpness");
    transfer.Transfer(m_fRollMaxScale, "m_fRollMaxScale");
    transfer.Transfer(m_fRollMinScale, "m_fRollMinScale");
    transfer.Transfer(m_fRollSpeed, "m_fRollSpeed");
    transfer.Transfer(m_fRollSeparation, "m_fRollSeparation");
    transfer.Transfer(m_fLeewardScalar, "m_fLeewardScalar");
}

template<class TransferFunction>
void SParams::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_fStrengthResponse, "m_fStrengthResponse");
    transfer.Transfer(m_fDirectionResponse, "m_fDirectionResponse");
    transfer.Transfer(m_fAnchorOffset, "m_fAnchorOffset");
    transfer.Transfer(m_fAnchorDistanceScale, "m_fAnchorDistanceScale");
    // The channels are stored one after another, each with all its levels.
    for (int channel = 0; channel < kWindOscillationCount; ++channel)
        TransferFamily(transfer, m_afOscillation[channel], kOscillationNames[channel]);
    transfer.Transfer(m_fGlobalHeight, "m_fGlobalHeight");
    transfer.Transfer(m_fGlobalHeightExponent, "m_fGlobalHeightExponent");
    TransferFamily(transfer, m_afGlobalDistance, kGlobalDistance);
    TransferFamily(transfer, m_afGlobalDirectionAdherence, kGlobalDirectionAdherence);
    // The stored names count from 1 while the arrays count from 0: index 0 is "BranchLevel1" here
    // and "LeafGroup1" below.
    TransferStructure(transfer, m_sBranches[0], "BranchLevel1");
    TransferStructure(transfer, m_sBranches[1], "BranchLevel2");
    TransferStructure(transfer, m_sGroups[0], "LeafGroup1");
    TransferStructure(transfer, m_sGroups[1], "LeafGroup2");
    TransferFamily(transfer, m_afFrondRippleDistance, kFrondRippleDistance);
    transfer.Transfer(m_fFrondRippleTile, "m_fFrondRippleTile");
    transfer.Transfer(m_fFrondRippleLightingScalar, "m_fFrondRippleLightingScalar");
    transfer.Transfer(m_fRollingNoiseSize, "m_fRollingNoiseSize");
    transfer.Transfer(m_fRollingNoiseTwist, "m_fRollingNoiseTwist");
    transfer.Transfer(m_fRollingNoiseTurbulence, "m_fRollingNoiseTurbulence");
    transfer.Transfer(m_fRollingNoisePeriod, "m_fRollingNoisePeriod");
    transfer.Transfer(m_fRollingNoiseSpeed, "m_fRollingNoiseSpeed");
    transfer.Transfer(m_fRollingBranchFieldMin, "m_fRollingBranchFieldMin");
    transfer.Transfer(m_fRollingBranchLightingAdjust, "m_fRollingBranchLightingAdjust");
    transfer.Transfer(m_fRollingBranchVerticalOffset, "m_fRollingBranchVerticalOffset");
    transfer.Transfer(m_fRollingLeafRippleMin, "m_fRollingLeafRippleMin");
    transfer.Transfer(m_fRollingLeafTumbleMin, "m_fRollingLeafTumbleMin");
    transfer.Transfer(m_fGustFrequency, "m_fGustFrequency");
    transfer.Transfer(m_fGustStrengthMin, "m_fGustStrengthMin");
    transfer.Transfer(m_fGustStrengthMax, "m_fGustStrengthMax");
    transfer.Transfer(m_fGustDurationMin, "m_fGustDurationMin");
    transfer.Transfer(m_fGustDurationMax, "m_fGustDurationMax");
    transfer.Transfer(m_fGustRiseScalar, "m_fGustRiseScalar");
    transfer.Transfer(m_fGustFallScalar, "m_fGustFallScalar");
}

template<class TransferFunction>
void SpeedTreeWind::Transfer(TransferFunction& transfer)
{
    TransferStructure(transfer, m_sParams, "m_sParams");
    // The anchor is stored as three separate values, not as a vector.
    transfer.Transfer(m_afBranchWindAnchor[0], "BranchWindAnchor0");
    transfer.Transfer(m_afBranchWindAnchor[1], "BranchWindAnchor1");
    transfer.Transfer(m_afBranchWindAnchor[2], "BranchWindAnchor2");
    transfer.Transfer(m_fMaxBranchLevel1Length, "m_fMaxBranchLevel1Length");
    for (int option = 0; option < NUM_WIND_OPTIONS; ++option)
        transfer.Transfer(m_Options[option], kOptionNames[option]);
}

// The Transfer templates are defined in this source file, so their instances have to be made here
// for callers elsewhere to link.
MORIX_INSTANTIATE_TRANSFER_ROUTINE(SpeedTreeWind);

SpeedTreeWind::SpeedTreeWind() = default;

// Clock, phases, direction, strength, targets and shader values are not copied, so the receiving
// wind continues its own motion with the new parameters. The shader values show the change only
// after the next Advance.
void SpeedTreeWind::CopyParamsAndOptions(const SpeedTreeWind& other)
{
    m_sParams = other.m_sParams;
    std::memcpy(m_afBranchWindAnchor, other.m_afBranchWindAnchor, sizeof(m_afBranchWindAnchor));
    m_fMaxBranchLevel1Length = other.m_fMaxBranchLevel1Length;
    std::memcpy(m_Options, other.m_Options, sizeof(m_Options));
}

// Both spans start at the time of the last Advance and from the values it reached, so a target
// that changes in mid-transition causes no jump. Repeating the present target changes nothing,
// which lets a caller pass its input every frame without restarting the transition. The direction
// should be a unit vector, since the turn measure uses its dot product and Advance normalises its
// result.
void SpeedTreeWind::SetDirectionAndStrength(const Vector3f& direction, float strength)
{
    if (direction.x != m_TargetDirection.x || direction.y != m_TargetDirection.y || direction.z != m_TargetDirection.z)
    {
        m_TargetDirection = direction;
        m_DirectionAtStart = m_Direction;
        // Halfway point of the turn. Exactly opposite directions sum to zero, which gives a zero
        // vector here instead of a division by zero.
        m_IntermediateDirection = NormalizeOrZero((direction + m_Direction) / 2.0f);
        // 0 for the same direction, 1 for the opposite one.
        const float a = 1.0f - (Dot(direction, m_Direction) + 1.0f) / 2.0f;
        const float response = m_sParams.m_fDirectionResponse;
        m_DirectionStart = m_LastTime;
        // The span grows from half the response to all of it with the size of the turn. With a
        // response of 2, no turn takes 1, a right angle (a = 0.5) takes 0.5 + 1 = 1.5 and a
        // reversal takes 2.
        m_DirectionEnd = m_LastTime + response * 0.5f * (1.0f - a) + response * a;
    }
    if (strength != m_TargetStrength)
    {
        m_StrengthStart = m_LastTime;
        m_StrengthAtStart = m_Strength;
        const float b = std::fabs(strength - m_Strength);
        const float response = m_sParams.m_fStrengthResponse;
        // The same rule with the strength difference as the measure: for a response of 2, going
        // from 0.2 to 0.7 gives b = 0.5 and a span of 1.5. A difference above 1 makes the span
        // longer than the response.
        m_StrengthEnd = m_LastTime + response * 0.5f * (1.0f - b) + response * b;
        m_TargetStrength = strength;
    }
}

// Compares current values with targets, not the clock with the spans, so it turns false only once
// an enabled Advance has arrived. The tolerance absorbs rounding from the normalisation. A target
// that is not of unit length, such as (2, 0, 0), is never matched, because the current direction
// settles at (1, 0, 0).
bool SpeedTreeWind::IsTransitioning() const
{
    return std::fabs(m_Direction.x - m_TargetDirection.x) > 1e-6f || std::fabs(m_Direction.y - m_TargetDirection.y) > 1e-6f ||
           std::fabs(m_Direction.z - m_TargetDirection.z) > 1e-6f || std::fabs(m_Strength - m_TargetStrength) > 1e-6f;
}

void SpeedTreeWind::Advance(bool enabled, double time)
{
    // A last time of -1 marks a wind with no earlier step; its first step is 0, so the phases do
    // not jump by the whole elapsed time.
    const double dt = m_LastTime == -1.0 ? 0.0 : time - m_LastTime;
    m_LastTime = time;
    // The clock has already moved, so the next enabled step covers only the time since this call
    // and not the whole disabled period.
    if (!enabled)
    {
        WriteRestValues();
        return;
    }

    // Direction: the mean of smoothstep and linear over two halves through the half-way
    // direction.
    float u = 1.0f;
    // An empty span leaves u at 1, which puts the direction on the target at once and keeps
    // SpanFraction from dividing by zero.
    if (m_DirectionEnd != m_DirectionStart)
    {
        const float t = SpanFraction(time, m_DirectionStart, m_DirectionEnd);
        u = 0.5f * t * t * (3.0f - 2.0f * t) + 0.5f * t;
    }
    Vector3f direction;
    // Each half of u is stretched to a full 0 to 1 blend. For t = 0.25, u = 0.078125 + 0.125 =
    // 0.203125, so v = 0.40625 of the way from the start to the halfway direction.
    if (u < 0.5f)
    {
        const float v = 2.0f * u;
        direction = (1.0f - v) * m_DirectionAtStart + v * m_IntermediateDirection;
    }
    else
    {
        const float v = 2.0f * (u - 0.5f);
        direction = (1.0f - v) * m_IntermediateDirection + v * m_TargetDirection;
    }
    // Blending two unit vectors shortens them, so the length is restored here; a zero blend, as
    // for a zero target, stays zero.
    m_Direction = NormalizeOrZero(direction);

    // Strength by smoothstep; an empty span reaches the target at once.
    float s = 1.0f;
    if (m_StrengthEnd != m_StrengthStart)
    {
        // Smoothstep example: a quarter of the way through, s = 0.0625 * 2.5 = 0.15625, so going
        // from 0.2 to 0.6 the strength is 0.2625.
        const float t = SpanFraction(time, m_StrengthStart, m_StrengthEnd);
        s = t * t * (3.0f - 2.0f * t);
    }
    m_Strength = (1.0f - s) * m_StrengthAtStart + s * m_TargetStrength;

    // Only this copy is limited to 0 to 1 for the level lookup and the shaders; m_Strength keeps
    // its full value for later transitions and for IsTransitioning.
    float e = m_Strength;
    if (e >= 1.0f)
        e = 1.0f;
    if (e <= 0.0f)
        e = 0.0f;
    // Levels: a NaN strength takes level 0 alone, as a negative level would.
    const float f = 9.0f * e;
    // Strength 0.5 gives f = 4.5: levels 4 and 5 with weight 0.5. Strength 1 gives f = 9, whose
    // upper neighbour 10 does not exist, so both levels become 9 with weight 0. The test before
    // the cast matters because converting NaN to int is undefined.
    int level0 = f >= 0.0f ? static_cast<int>(f) : -1;
    int level1 = level0 + 1;
    float weight = 0.0f;
    if (level1 > 9)
        level0 = level1 = 9;
    else if (level0 < 0)
        level0 = level1 = 0;
    else
        weight = f - static_cast<float>(level0);

    // The rate is integrated step by step rather than multiplied by the absolute time, so a change
    // of strength alters the speed without making the phase jump. The deltas are kept so that a
    // tree's WindTimeRecord can advance its own phases by the same step.
    for (int channel = 0; channel < kWindOscillationCount; ++channel)
    {
        const float rate = AtLevel(m_sParams.m_afOscillation[channel], level0, level1, weight);
        m_StepDeltas[channel] = static_cast<float>(rate * dt);
        m_Phases[channel] += m_StepDeltas[channel];
    }
    WriteShaderValues(e, level0, level1, weight);
}

// Expects the clamped strength and the level choice from Advance, after it has updated direction
// and phases. Channel 0 drives the global motion, 1 and 2 the branch levels, 3 to 5 ripple, tumble
// and twitch of the first leaf group, 6 to 8 those of the second, and 9 the fronds.
// WriteWindProperties supplies a tree's own phases instead of these, so moving a phase to another
// component affects it too.
void SpeedTreeWind::WriteShaderValues(float e, int level0, int level1, float weight)
{
    const auto at = [&](const WindLevelFamily& family) { return AtLevel(family, level0, level1, weight); };
    const SParams& p = m_sParams;
    const SBranchWindLevel& branch1 = p.m_sBranches[0];
    const SBranchWindLevel& branch2 = p.m_sBranches[1];
    const SWindGroup& leaf1 = p.m_sGroups[0];
    const SWindGroup& leaf2 = p.m_sGroups[1];
    WindShaderValues& out = m_ShaderValues;

    out[kWindVector] = Vector4f(m_Direction, e);
    // The height is passed as its reciprocal, with 1 standing in for a height of zero to avoid the
    // division.
    out[kWindGlobal] = Vector4f(m_Phases[0], at(p.m_afGlobalDistance), p.m_fGlobalHeight == 0.0f ? 1.0f : 1.0f / p.m_fGlobalHeight,
                                p.m_fGlobalHeightExponent);
    out[kWindBranch] = Vector4f(m_Phases[1], at(branch1.m_afDistance), m_Phases[2], at(branch2.m_afDistance));
    out[kWindBranchTwitch] = Vector4f(branch1.m_fTwitch, branch1.m_fTwitchFreqScale, branch2.m_fTwitch, branch2.m_fTwitchFreqScale);
    out[kWindBranchWhip].x = at(branch1.m_afWhip);
    out[kWindBranchWhip].y = at(branch2.m_afWhip);

    // The anchor offset tilts the wind direction along y before it is scaled to the branch length
    // and added to the base anchor.
    const Vector3f anchorDirection = NormalizeOrZero(Vector3f(m_Direction.x, m_Direction.y + p.m_fAnchorOffset, m_Direction.z));
    const Vector3f anchor = anchorDirection * m_fMaxBranchLevel1Length * p.m_fAnchorDistanceScale +
                            Vector3f(m_afBranchWindAnchor[0], m_afBranchWindAnchor[1], m_afBranchWindAnchor[2]);
    const float anchorDistance = Magnitude(anchor);
    // Split into unit direction and distance: an anchor of (0, 3, 4) becomes (0, 0.6, 0.8) with w
    // = 5. A zero anchor has no direction and is written as all zeros.
    out[kWindBranchAnchor] = anchorDistance == 0.0f ? Vector4f(0.0f, 0.0f, 0.0f, 0.0f) : Vector4f(anchor / anchorDistance, anchorDistance);

    Vector4f& adherences = out[kWindBranchAdherences];
    adherences.x = at(p.m_afGlobalDirectionAdherence);
    adherences.y = at(branch1.m_afDirectionAdherence);
    // With the option set, the adherence is multiplied by the branch length instead of being
    // passed on unscaled.
    if (m_Options[BRANCH_DIRECTIONAL_1])
        adherences.y *= m_fMaxBranchLevel1Length;
    adherences.z = at(branch2.m_afDirectionAdherence);
    if (m_Options[BRANCH_DIRECTIONAL_2])
        adherences.z *= m_fMaxBranchLevel1Length;
    out[kWindTurbulences].x = branch1.m_fTurbulence;
    out[kWindTurbulences].y = branch2.m_fTurbulence;

    // The sharpness is divided by the channel's blended oscillation rate: sharpness 5 at rate 2
    // gives 25. Rates below the float epsilon, negative ones and NaN give 0, which avoids dividing
    // by zero.
    const auto twitchRate = [&](int channel, float sharpness) {
        const float o = at(p.m_afOscillation[channel]);
        return o >= 1.1920929e-7f ? 10.0f * sharpness / o : 0.0f;
    };
    Vector4f& ripple1 = out[kWindLeaf1Ripple];
    ripple1.x = m_Phases[3];
    ripple1.y = at(leaf1.m_afRippleDistance);
    ripple1.z = leaf1.m_fLeewardScalar;
    out[kWindLeaf1Tumble] =
        Vector4f(m_Phases[4], at(leaf1.m_afTumbleFlip), at(leaf1.m_afTumbleTwist), at(leaf1.m_afTumbleDirectionAdherence));
    Vector4f& twitch1 = out[kWindLeaf1Twitch];
    twitch1.x = at(leaf1.m_afTwitchThrow);
    twitch1.y = twitchRate(5, leaf1.m_fTwitchSharpness);
    twitch1.z = m_Phases[5];
    Vector4f& ripple2 = out[kWindLeaf2Ripple];
    ripple2.x = m_Phases[6];
    ripple2.y = at(leaf2.m_afRippleDistance);
    ripple2.z = leaf2.m_fLeewardScalar;
    out[kWindLeaf2Tumble] =
        Vector4f(m_Phases[7], at(leaf2.m_afTumbleFlip), at(leaf2.m_afTumbleTwist), at(leaf2.m_afTumbleDirectionAdherence));
    Vector4f& twitch2 = out[kWindLeaf2Twitch];
    twitch2.x = at(leaf2.m_afTwitchThrow);
    twitch2.y = twitchRate(8, leaf2.m_fTwitchSharpness);
    twitch2.z = m_Phases[8];
    out[kWindFrondRipple] = Vector4f(m_Phases[9], at(p.m_afFrondRippleDistance), p.m_fFrondRippleTile, p.m_fFrondRippleLightingScalar);
}

// Mostly zeros, with 1 where a neutral factor, exponent or direction is wanted. Components not
// assigned here keep what they held, and the phases in m_Phases are untouched, so the oscillation
// resumes from them on the next enabled step.
void SpeedTreeWind::WriteRestValues()
{
    WindShaderValues& out = m_ShaderValues;
    out[kWindVector] = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
    out[kWindGlobal] = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    out[kWindBranch] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    out[kWindBranchTwitch] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    out[kWindBranchWhip].x = out[kWindBranchWhip].y = 0.0f;
    out[kWindBranchAnchor].x = out[kWindBranchAnchor].y = out[kWindBranchAnchor].z = 0.0f;
    out[kWindBranchAdherences].x = out[kWindBranchAdherences].y = out[kWindBranchAdherences].z = 0.0f;
    out[kWindTurbulences].x = out[kWindTurbulences].y = 0.0f;
    for (WindShaderValue ripple : {kWindLeaf1Ripple, kWindLeaf2Ripple})
    {
        out[ripple].x = out[ripple].y = 0.0f;
        out[ripple].z = 1.0f;
    }
    out[kWindLeaf1Tumble] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    out[kWindLeaf2Tumble] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    for (WindShaderValue twitch : {kWindLeaf1Twitch, kWindLeaf2Twitch})
        out[twitch].x = out[twitch].y = out[twitch].z = 0.0f;
    out[kWindFrondRipple] = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
}
} // namespace morix
