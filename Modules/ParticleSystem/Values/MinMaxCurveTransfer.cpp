// The stored form of MinMaxCurve, version 2: "minMaxState" (UInt16, then alignment),
// "scalar", "minScalar", "maxCurve", "minCurve". Both curves are always in the stream; a curve
// the mode does not need is written as an empty curve and read into a temporary that is
// dropped, so constant settings never get a block. A read that runs past its data leaves the
// value as it was. Version 1 data of a ScalarRange kept its two constants as the first keys
// of the curves. The type-tree read takes each curve through TransferAnimationCurveField.
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/ParticleSystem/Values/AnimationCurveFieldTransfer.h"
#include "Modules/ParticleSystem/Values/ValueTransferSupport.h"

namespace morix
{
namespace
{
bool NeedsMaxCurve(MinMaxCurveState state) { return state == kMinMaxCurveScaledCurve || state == kMinMaxCurveCurveRange; }
bool NeedsMinCurve(MinMaxCurveState state) { return state == kMinMaxCurveCurveRange; }

// What a read starts a needed curve from: the curve the value has (a field missing from the
// data keeps it), else the flat curve lazy creation would make.
void PrepareCurveForRead(AnimationCurve& target, const CachedParticleCurve* existing, float scalarValue)
{
    if (existing != nullptr)
        CopyParticleCurve(target, existing->curve);
    else
        FlattenParticleCurve(target, ParticleCurveFlatValue(scalarValue));
}

float FirstKeyTimes(const AnimationCurve& curve, float factor) { return curve.GetKeyCount() > 0 ? curve.GetKey(0).value * factor : 0.0f; }

} // namespace

template<class TransferFunction>
void MinMaxCurve::WriteOrDescribe(TransferFunction& transfer)
{
    uint16_t state = static_cast<uint16_t>(minMaxState);
    transfer.Transfer(state, "minMaxState");
    transfer.Align();
    transfer.Transfer(scalar, "scalar");
    transfer.Transfer(minScalar, "minScalar");
    EnsureCurvesForState();
    const MinMaxCurveState effective = GetEffectiveState();
    // An unneeded curve goes out as the empty default: no keys, clamp both sides, order 4.
    AnimationCurve emptyMax(label);
    AnimationCurve emptyMin(label);
    transfer.Transfer(NeedsMaxCurve(effective) && maxCurve != nullptr ? maxCurve->curve : emptyMax, "maxCurve");
    transfer.Transfer(NeedsMinCurve(effective) && minCurve != nullptr ? minCurve->curve : emptyMin, "minCurve");
}

template<class TransferFunction>
void MinMaxCurve::Read(TransferFunction& transfer)
{
    uint16_t storedState = static_cast<uint16_t>(minMaxState);
    float readScalar = scalar;
    float readMinScalar = minScalar;
    transfer.Transfer(storedState, "minMaxState");
    transfer.Align();
    transfer.Transfer(readScalar, "scalar");
    transfer.Transfer(readMinScalar, "minScalar");
    const int16_t state = static_cast<int16_t>(storedState);
    const MinMaxCurveState effective = MinMaxCurve::EffectiveStateOf(state);

    bool constantsInCurves = false;
    if constexpr (requires { transfer.IsStoredVersionAtMost(1); })
        constantsInCurves = state == kMinMaxCurveScalarRange && transfer.IsStoredVersionAtMost(1);

    AnimationCurve maxRead(label);
    AnimationCurve minRead(label);
    const bool keepMax = NeedsMaxCurve(effective) && !constantsInCurves;
    const bool keepMin = NeedsMinCurve(effective) && !constantsInCurves;
    if (keepMax)
        PrepareCurveForRead(maxRead, maxCurve, readScalar);
    if (keepMin)
        PrepareCurveForRead(minRead, minCurve, readMinScalar);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        TransferAnimationCurveField(transfer, maxRead, "maxCurve");
        TransferAnimationCurveField(transfer, minRead, "minCurve");
    }
    else
    {
        transfer.Transfer(maxRead, "maxCurve");
        transfer.Transfer(minRead, "minCurve");
    }
    if (ReadRanPastItsData(transfer))
    {
        MORIX_LOG_ERROR("MinMaxCurve: the stored value ends before its data does; the setting keeps its earlier value");
        return;
    }

    if (constantsInCurves)
    {
        readMinScalar = FirstKeyTimes(minRead, readScalar);
        readScalar = FirstKeyTimes(maxRead, readScalar);
    }
    minMaxState = state;
    scalar = readScalar;
    minScalar = readMinScalar;
    if (keepMax)
    {
        EnsureMaxCurve();
        if (maxCurve != nullptr)
            CopyParticleCurve(maxCurve->curve, maxRead);
    }
    if (keepMin)
    {
        EnsureMinCurve();
        if (minCurve != nullptr)
            CopyParticleCurve(minCurve->curve, minRead);
    }
    UpdatePolynomialReady();
}

template<class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    if constexpr (requires { transfer.SetVersion(kVersion); })
        transfer.SetVersion(kVersion);
    if constexpr (TransferFunction::IsReading())
        Read(transfer);
    else
        WriteOrDescribe(transfer);
}

MORIX_INSTANTIATE_TRANSFER_ROUTINE(MinMaxCurve);
} // namespace morix
