/*
 * Holds the values particles start with, and limits them on each route by which they are set.
 * Transfer, ClampAll and SetProperty share a small set of clamp functions, and each rebuilds a
 * curve's fast form after clamping it. Animated values are addressed by an index into a path
 * table, whose first three entries belong to ParticleSystemSettings and not to the module, which
 * is why the property accessors take the settings as well. The random state and the spawn
 * overrides are kept beside the settings and have their own setters.
 */
#include "Modules/ParticleSystem/Emission/InitialModule.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Values/ValueTransferSupport.h"

namespace morix
{
namespace
{
constexpr float kStartValueLimit = 100000.0f;

// Leaves the fast form stale on purpose of speed or order to none of its callers' surprise: each
// caller that edits a curve in this file follows with UpdatePolynomialReady.
void ClampBoth(MinMaxCurve& curve, float lo, float hi)
{
    curve.scalar = ClampSetting(curve.scalar, lo, hi);
    curve.minScalar = ClampSetting(curve.minScalar, lo, hi);
}

// Has a lower limit only, which keeps both constants above 0.
void ClampLifetime(MinMaxCurve& curve)
{
    curve.scalar = RaiseSetting(curve.scalar, 1e-4f);
    curve.minScalar = RaiseSetting(curve.minScalar, 1e-4f);
}

void ClampSize(MinMaxCurve& curve) { ClampBoth(curve, 0.0f, kStartValueLimit); }
void ClampSigned(MinMaxCurve& curve) { ClampBoth(curve, -kStartValueLimit, kStartValueLimit); }
// Stands in for a clamp where a curve takes any value, so the rotation curves can use the same
// function pointer as the rest.
void ClampNothing(MinMaxCurve&) {}

// The Y and Z curves get their defaults even though Reset turns the per-axis flags off, so
// switching an axis mode on later starts from known values.
void ResetStartCurves(InitialModule& module)
{
    module.startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
    module.startSpeed.Reset(kMinMaxCurveScalar, 5.0f);
    module.startColor.Reset(kMinMaxGradientFixedColor);
    module.startSize.Reset(kMinMaxCurveScalar, 1.0f);
    module.startSizeY.Reset(kMinMaxCurveScalar, 1.0f);
    module.startSizeZ.Reset(kMinMaxCurveScalar, 1.0f);
    module.startRotationX.Reset(kMinMaxCurveScalar, 0.0f);
    module.startRotationY.Reset(kMinMaxCurveScalar, 0.0f);
    module.startRotation.Reset(kMinMaxCurveScalar, 0.0f);
    module.gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
}

// Clamping comes before the rebuild so that the fast form is made from the limited scalars.
template<class TransferFunction>
void TransferCurve(TransferFunction& transfer, MinMaxCurve& curve, const char* name, void (*clamp)(MinMaxCurve&))
{
    transfer.Transfer(curve, name);
    clamp(curve);
    curve.UpdatePolynomialReady();
}

// The curves behind the indices 3 to 18 and 28, 29, with their clamps.
struct CurveProperty
{
    // A pointer to member, so one constant table serves every module instance.
    MinMaxCurve InitialModule::*curve;
    void (*clamp)(MinMaxCurve&);
};
// Each entry covers two neighbouring indices, scalar then minScalar, starting at index 3. The
// order must therefore match kAnimatedPropertyPaths.
constexpr CurveProperty kCurveProperties[] = {
    {&InitialModule::startLifetime, ClampLifetime}, {&InitialModule::startSpeed, ClampSigned},
    {&InitialModule::startSize, ClampSize},         {&InitialModule::startSizeY, ClampSize},
    {&InitialModule::startSizeZ, ClampSize},        {&InitialModule::startRotationX, ClampNothing},
    {&InitialModule::startRotationY, ClampNothing}, {&InitialModule::startRotation, ClampNothing},
};
// Kept apart from the table because its indices, 28 and 29, do not follow on from 18.
const CurveProperty kGravityProperty = {&InitialModule::gravityModifier, ClampSigned};

// Returns a reference so that SetProperty can assign through it. Any channel other than 0, 1 or 2
// is alpha.
float& ColorChannel(ColorRGBA& color, int channel)
{
    switch (channel)
    {
        case 0: return color.r;
        case 1: return color.g;
        case 2: return color.b;
        default: return color.a;
    }
}
} // namespace

// The position of a path is the index GetProperty and SetProperty take. Colours occupy 19 to 26,
// four channels of minColor and then four of maxColor; inserting a path would shift the ranges
// tested in both.
const char* const InitialModule::kAnimatedPropertyPaths[kAnimatedPropertyCount] = {
    "looping",
    "simulationSpeed",
    "startDelay",
    "InitialModule.startLifetime.scalar",
    "InitialModule.startLifetime.minScalar",
    "InitialModule.startSpeed.scalar",
    "InitialModule.startSpeed.minScalar",
    "InitialModule.startSize.scalar",
    "InitialModule.startSize.minScalar",
    "InitialModule.startSizeY.scalar",
    "InitialModule.startSizeY.minScalar",
    "InitialModule.startSizeZ.scalar",
    "InitialModule.startSizeZ.minScalar",
    "InitialModule.startRotationX.scalar",
    "InitialModule.startRotationX.minScalar",
    "InitialModule.startRotationY.scalar",
    "InitialModule.startRotationY.minScalar",
    "InitialModule.startRotation.scalar",
    "InitialModule.startRotation.minScalar",
    "InitialModule.startColor.minColor.r",
    "InitialModule.startColor.minColor.g",
    "InitialModule.startColor.minColor.b",
    "InitialModule.startColor.minColor.a",
    "InitialModule.startColor.maxColor.r",
    "InitialModule.startColor.maxColor.g",
    "InitialModule.startColor.maxColor.b",
    "InitialModule.startColor.maxColor.a",
    "InitialModule.randomizeRotationDirection",
    "InitialModule.gravityModifier.scalar",
    "InitialModule.gravityModifier.minScalar",
};

InitialModule::InitialModule(MemoryLabel label)
    : ParticleSystemModule(true)
    , startLifetime(label)
    , startSpeed(label)
    , startColor(label)
    , startSize(label)
    , startSizeY(label)
    , startSizeZ(label)
    , startRotationX(label)
    , startRotationY(label)
    , startRotation(label)
    , gravityModifier(label)
{
    // Every lane as a generator seeded with 0.
    const uint32_t zeros[4] = {0, 0, 0, 0};
    // Done here because Reset leaves the random state alone.
    SeedRandomLanes(random, zeros);
    Reset();
}

// Also puts the spawn overrides back to their defaults, but keeps the random state, so resetting
// the settings does not restart the sequence.
void InitialModule::Reset()
{
    enabled = true;
    ResetStartCurves(*this);
    randomizeRotationDirection = 0.0f;
    maxNumParticles = 1000;
    size3D = false;
    rotation3D = false;
    overrides = ParticleSpawnOverrides{};
}

// Takes the random state and the spawn overrides along with the settings, so both modules would
// draw the same numbers from here on.
void InitialModule::CopyFrom(const InitialModule& other)
{
    enabled = other.enabled;
    startLifetime.CopyFrom(other.startLifetime);
    startSpeed.CopyFrom(other.startSpeed);
    startColor.CopyFrom(other.startColor);
    startSize.CopyFrom(other.startSize);
    startSizeY.CopyFrom(other.startSizeY);
    startSizeZ.CopyFrom(other.startSizeZ);
    startRotationX.CopyFrom(other.startRotationX);
    startRotationY.CopyFrom(other.startRotationY);
    startRotation.CopyFrom(other.startRotation);
    gravityModifier.CopyFrom(other.gravityModifier);
    randomizeRotationDirection = other.randomizeRotationDirection;
    maxNumParticles = other.maxNumParticles;
    size3D = other.size3D;
    rotation3D = other.rotation3D;
    random = other.random;
    overrides = other.overrides;
}

void InitialModule::SeedRandom(const ParticleSystemSettings& settings) { random.SetSeed(settings.randomSeed); }

// Sets six of the override fields and leaves overrides.inheritVelocity as it is; that one is
// filled by Transfer from version 1 streams.
void InitialModule::SetSpawnOverrides(const ColorRGBA32& tint, const Vector3f& sizeMultiplier, const Vector3f& rotationOffset,
                                      const Vector3f& rotationAxis, uint32_t ribbonGroup, float lifetimeMultiplier)
{
    overrides.tint = tint;
    overrides.sizeMultiplier = sizeMultiplier;
    overrides.rotationOffset = rotationOffset;
    overrides.rotationAxis = rotationAxis;
    overrides.ribbonGroup = ribbonGroup;
    overrides.lifetimeMultiplier = lifetimeMultiplier;
}

// These values have no effect when multiplied or added: white, factors of 1 and offsets of 0. Like
// the setter it calls, it keeps inheritVelocity, whereas Reset clears the whole structure.
void InitialModule::ResetSpawnOverrides()
{
    SetSpawnOverrides(ColorRGBA32(255, 255, 255, 255), Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f),
                      0, 1.0f);
}

// This and the next two make the file-local clamps available to other code. They do not rebuild
// the fast form, so the caller has to.
void InitialModule::ClampLifetimeCurve(MinMaxCurve& curve) { ClampLifetime(curve); }
void InitialModule::ClampSignedCurve(MinMaxCurve& curve) { ClampSigned(curve); }
void InitialModule::ClampSizeCurve(MinMaxCurve& curve) { ClampSize(curve); }

// Applies the limits of Transfer to values set directly. The rotation curves have no limits and
// the colour is not touched.
void InitialModule::ClampAll()
{
    ClampLifetime(startLifetime);
    ClampSigned(startSpeed);
    ClampSize(startSize);
    ClampSize(startSizeY);
    ClampSize(startSizeZ);
    ClampSigned(gravityModifier);
    randomizeRotationDirection = ClampSetting(randomizeRotationDirection, 0.0f, 1.0f);
    maxNumParticles = std::max(maxNumParticles, 0);
    // Includes the rotation curves: they are not clamped, but their fast form may still be out of
    // date after a direct write.
    for (MinMaxCurve* curve : {&startLifetime, &startSpeed, &startSize, &startSizeY, &startSizeZ, &startRotationX, &startRotationY,
                               &startRotation, &gravityModifier})
        curve->UpdatePolynomialReady();
}

// The sequence of fields is the stored layout. Curves are limited as they pass, so a later field
// never depends on ClampAll having run.
template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    if constexpr (requires { transfer.SetVersion(kVersion); })
        transfer.SetVersion(kVersion);
    // Set before the base class transfers its part, on writes as well as reads, so the module
    // counts as enabled unless that call changes it.
    enabled = true;
    ParticleSystemModule::Transfer(transfer);
    TransferCurve(transfer, startLifetime, "startLifetime", ClampLifetime);
    TransferCurve(transfer, startSpeed, "startSpeed", ClampSigned);
    transfer.Transfer(startColor, "startColor");
    TransferCurve(transfer, startSize, "startSize", ClampSize);
    TransferCurve(transfer, startSizeY, "startSizeY", ClampSize);
    TransferCurve(transfer, startSizeZ, "startSizeZ", ClampSize);
    TransferCurve(transfer, startRotationX, "startRotationX", ClampNothing);
    TransferCurve(transfer, startRotationY, "startRotationY", ClampNothing);
    TransferCurve(transfer, startRotation, "startRotation", ClampNothing);
    transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
    randomizeRotationDirection = ClampSetting(randomizeRotationDirection, 0.0f, 1.0f);
    transfer.Transfer(maxNumParticles, "maxNumParticles");
    maxNumParticles = std::max(maxNumParticles, 0);
    transfer.Transfer(size3D, "size3D");
    transfer.Transfer(rotation3D, "rotation3D");
    transfer.Align();
    // An ordinary condition and not a compile-time one, so the branches below must compile for
    // every transfer kind. Writing always takes the final branch and stores gravityModifier as a
    // curve.
    const bool upgrading = TransferFunction::IsReading();
    if (upgrading && StoredVersionAtMost(transfer, 1))
        transfer.Transfer(overrides.inheritVelocity, "inheritVelocity");
    if (upgrading && StoredVersionAtMost(transfer, 2))
    {
        // A plain number then. A stream that lacks it keeps the current value (not 0), so a
        // damaged old file loses nothing.
        float modifier = gravityModifier.scalar;
        transfer.Transfer(modifier, "gravityModifier");
        // Turns the single number into a constant curve: a stored 0.5 becomes a scalar of 0.5, and
        // whatever state the curve had before is replaced.
        gravityModifier.Reset(kMinMaxCurveScalar, modifier);
        gravityModifier.UpdatePolynomialReady();
    }
    else
        TransferCurve(transfer, gravityModifier, "gravityModifier", ClampSigned);
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(InitialModule);

// Looks the value up by its position in kAnimatedPropertyPaths; an index outside the table gives
// 0.
float InitialModule::GetProperty(const ParticleSystemSettings& settings, int32_t index) const
{
    if (index == 0)
        return settings.looping ? 1.0f : 0.0f;
    if (index == 1)
        return settings.simulationSpeed;
    if (index == 2)
        return settings.startDelay.scalar;
    if (index >= 3 && index <= 18)
    {
        // Index 10 gives (10 - 3) / 2 = 3, the startSizeY entry, and being even it reads
        // minScalar.
        const MinMaxCurve& curve = this->*kCurveProperties[(index - 3) / 2].curve;
        return (index & 1) != 0 ? curve.scalar : curve.minScalar;
    }
    if (index >= 19 && index <= 26)
    {
        // Copied because ColorChannel needs a colour it could modify and this method is const.
        // Index 24 picks maxColor and channel (24 - 19) % 4 = 1, green.
        ColorRGBA color = index < 23 ? startColor.minColor : startColor.maxColor;
        return ColorChannel(color, (index - 19) % 4);
    }
    if (index == 27)
        return randomizeRotationDirection;
    if (index == 28)
        return gravityModifier.scalar;
    if (index == 29)
        return gravityModifier.minScalar;
    return 0.0f;
}

// The counterpart of GetProperty with the same index ranges. An index outside the table is
// ignored.
void InitialModule::SetProperty(ParticleSystemSettings& settings, int32_t index, float value)
{
    if (index == 0)
        settings.looping = AnimatedBoolValue(value);
    else if (index == 1)
        settings.simulationSpeed = ClampSetting(value, 0.0f, 100.0f);
    else if (index == 2)
        WriteAnimatedScalar(settings.startDelay, value);
    else if ((index >= 3 && index <= 18) || index == 28 || index == 29)
    {
        // Only the chosen side is evaluated, which matters for index 28: it would give entry 12 of
        // a table that has 8.
        const CurveProperty& property = index >= 28 ? kGravityProperty : kCurveProperties[(index - 3) / 2];
        MinMaxCurve& curve = this->*property.curve;
        // Gravity needs its own test because its scalar has the even index 28, the reverse of the
        // odd and even rule for 3 to 18.
        const bool scalar = index >= 28 ? index == 28 : (index & 1) != 0;
        if (scalar)
            WriteAnimatedScalar(curve, value);
        else
            WriteAnimatedMinScalar(curve, value);
        // Runs after either write, with the clamp that belongs to this curve, and before the
        // rebuild that depends on it.
        property.clamp(curve);
        curve.UpdatePolynomialReady();
    }
    else if (index >= 19 && index <= 26)
        ColorChannel(index < 23 ? startColor.minColor : startColor.maxColor, (index - 19) % 4) = value;
    else if (index == 27)
        randomizeRotationDirection = ClampSetting(value, 0.0f, 1.0f);
}
} // namespace morix
