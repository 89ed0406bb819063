#pragma once
// The wheels' tyre model: the friction curve record and the tyre force function the vehicle
// library calls for every wheel (its shader data is the wheel's WheelCollider curves, forward
// then sideways).
//
// Curve of slip x with extremum (xe, ye) and asymptote (xa, ya): below xe, t = x / xe and
// value (t + t^2 - t^3) ye; up to xa, t = (x - xe) / (xa - xe) and ye + (ya - ye)(3t^2 - 2t^3);
// beyond, ya. Forces: f from |longitudinal slip| with its sign, the lateral value -e for a
// lateral slip >= 0 (+e below), both times the load and scaled back onto the friction ellipse of
// the two extremum values, then times the curves' stiffness; torque -F_long r, no aligning
// moment. The surface friction, camber and the other inputs are not used.
//
// Any thread (plain values).

#include <cstdint>

namespace morix
{
struct WheelFrictionCurve
{
    static constexpr const char* kTypeName = "WheelFrictionCurve";
    float extremumSlip = 0.0f;
    float extremumValue = 0.0f;
    float asymptoteSlip = 0.0f;
    float asymptoteValue = 0.0f;
    float stiffness = 0.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    bool operator==(const WheelFrictionCurve& o) const
    {
        return extremumSlip == o.extremumSlip && extremumValue == o.extremumValue && asymptoteSlip == o.asymptoteSlip &&
               asymptoteValue == o.asymptoteValue && stiffness == o.stiffness;
    }
    bool operator!=(const WheelFrictionCurve& o) const { return !(*this == o); }
};
static_assert(sizeof(WheelFrictionCurve) == 20, "scripts read the record with this layout");

// The defaults of the two curves.
constexpr WheelFrictionCurve kDefaultForwardFriction{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
constexpr WheelFrictionCurve kDefaultSidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};

// A wheel's two curves, as the tyre function reads them.
struct WheelTireCurves
{
    WheelFrictionCurve forward;
    WheelFrictionCurve sideways;
};

// The curve's value at slip x >= 0.
float EvaluateWheelFrictionCurve(const WheelFrictionCurve& curve, float slip);

// The tyre force function (physx::PxVehicleComputeTireForce); shaderData is a WheelTireCurves.
void ComputeWheelTireForce(const void* shaderData, float tireFriction, float longSlip, float latSlip, float camber, float wheelOmega,
                           float wheelRadius, float recipWheelRadius, float restTireLoad, float normalisedTireLoad, float tireLoad,
                           float gravity, float recipGravity, float& wheelTorque, float& tireLongForceMag, float& tireLatForceMag,
                           float& tireAlignMoment);
} // namespace morix
