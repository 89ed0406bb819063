/*
 * Turns the slip of a wheel into tyre forces. ComputeWheelTireForce looks up both curves through
 * EvaluateWheelFrictionCurve at the absolute slip, puts the signs back and writes its results
 * through the reference parameters. Neither function keeps state between calls.
 */
#include "Modules/Vehicles/TireForce.h"

#include <cmath>

#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
template<class TransferFunction>
void WheelFrictionCurve::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored order, so moving one changes the format of saved
    // wheels.
    transfer.Transfer(extremumSlip, "m_ExtremumSlip");
    transfer.Transfer(extremumValue, "m_ExtremumValue");
    transfer.Transfer(asymptoteSlip, "m_AsymptoteSlip");
    transfer.Transfer(asymptoteValue, "m_AsymptoteValue");
    transfer.Transfer(stiffness, "m_Stiffness");
}
MORIX_INSTANTIATE_TRANSFER_ROUTINE(WheelFrictionCurve);

float EvaluateWheelFrictionCurve(const WheelFrictionCurve& curve, float slip)
{
    // With slip >= 0, the strict comparisons here and below also keep both divisors above zero.
    if (slip < curve.extremumSlip)
    {
        const float t = slip / curve.extremumSlip;
        // At half the extremum slip: 0.5 + 0.25 - 0.125 = 0.625 of the peak.
        return (t + t * t - t * t * t) * curve.extremumValue;
    }
    if (slip < curve.asymptoteSlip)
    {
        const float t = (slip - curve.extremumSlip) / (curve.asymptoteSlip - curve.extremumSlip);
        return curve.extremumValue + (curve.asymptoteValue - curve.extremumValue) * (3.0f * t * t - 2.0f * t * t * t);
    }
    return curve.asymptoteValue;
}

void ComputeWheelTireForce(const void* shaderData, float, float longSlip, float latSlip, float, float, float wheelRadius, float, float,
                           float, float tireLoad, float, float, float& wheelTorque, float& tireLongForceMag, float& tireLatForceMag,
                           float& tireAlignMoment)
{
    // Cleared first, so a null curve pointer still leaves defined outputs.
    wheelTorque = tireLongForceMag = tireLatForceMag = tireAlignMoment = 0.0f;
    if (shaderData == nullptr)
        return;
    const WheelTireCurves& curves = *static_cast<const WheelTireCurves*>(shaderData);
    float f = EvaluateWheelFrictionCurve(curves.forward, std::fabs(longSlip));
    if (longSlip < 0.0f)
        f = -f;
    const float e = EvaluateWheelFrictionCurve(curves.sideways, std::fabs(latSlip));
    const float lateral = latSlip >= 0.0f ? -e : e;
    const float forwardShare = f / curves.forward.extremumValue;
    const float sidewaysShare = lateral / curves.sideways.extremumValue;
    const float k = forwardShare * forwardShare + sidewaysShare * sidewaysShare;
    float longForce = tireLoad * f;
    float latForce = tireLoad * lateral;
    // With both default curves at their peak, k = 2 and each force shrinks to about 0.707 of the
    // load.
    if (k > 1.0f)
    {
        const float scale = 1.0f / std::sqrt(k);
        longForce *= scale;
        latForce *= scale;
    }
    // Applied after the ellipse, so a stiffness above 1 can exceed it.
    longForce *= curves.forward.stiffness;
    latForce *= curves.sideways.stiffness;
    tireLongForceMag = longForce;
    tireLatForceMag = latForce;
    wheelTorque = -longForce * wheelRadius;
}
} // namespace morix
