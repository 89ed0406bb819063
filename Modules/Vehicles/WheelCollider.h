#pragma once
// WheelCollider (class 146): a wheel with suspension and tyre friction. It owns no shape: every
// enabled wheel collider under one Rigidbody (the game object's, else the first up the parents,
// active or not) is one wheel of that body's no-drive vehicle. A body's vehicle grows by a
// rebuild (n to n + 1 wheels, spin and angle kept, torques and steer not) and never shrinks:
// a removed wheel is disabled and its slot taken by the next wheel made on the body; the vehicle
// goes with its last enabled wheel.
//
// Every dimension uses s = |lossy world scale y|: radius r = max(|m_Radius s|, 1e-5), travel
// d = max(|m_SuspensionDistance s|, 1e-5), force-point distance f = m_ForceAppPointDistance s.
// m_Center is the fully compressed wheel centre; the wheel hangs at most d below it and rests
// at targetPosition of the travel. The suspension and tyre forces act r - f above the wheel's
// bottom.
//
// Stored form (no version): the Component fields, "m_Center" (vector meta), "m_Radius",
// "m_SuspensionSpring", "m_SuspensionDistance", "m_ForceAppPointDistance", "m_Mass",
// "m_WheelDampingRate", "m_ForwardFriction", "m_SidewaysFriction", "m_Enabled" (meta 0x101),
// aligned. No material and no trigger flag.
//
// Setters store first (clamping as each says) and update the vehicle only when the wheel exists
// on a body with an actor and a vehicle, waking the body. m_WheelDampingRate reaches the vehicle
// only through its setter or a later awake; the curves are read by the tyre function directly.
//
// Main thread.

#include <cstdint>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Modules/Physics/Colliders/Collider.h"
#include "Modules/Physics/Joints/JointRecords.h"
#include "Modules/Vehicles/TireForce.h"
#include "PlatformLayers/PhysicsEngine/Vehicle/PhysicsEngineVehicle.h"

namespace morix
{
// What GetGroundHit answers (the collider a raw pointer here; the binding makes it managed).
struct WheelHit
{
    Vector3f point;
    Vector3f normal;
    Vector3f forwardDir;
    Vector3f sidewaysDir;
    float force = 0.0f;
    float forwardSlip = 0.0f;
    float sidewaysSlip = 0.0f;
    Collider* collider = nullptr;
};

class WheelCollider final : public Collider
{
public:
    static constexpr int32_t kClassID = 146;
    static constexpr uint32_t kMaxWheels = physx::kPxMaxNbWheels;

    explicit WheelCollider(MemoryLabel label);
    ~WheelCollider() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    // Applies the reset values through the setters; a curve is set back only when it differs.
    void ResetDefaults() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CleanupBeforeDestroy() override;
    void Deactivate(DeactivateOperation reason) override;

    bool SupportsMaterial() const override { return false; }
    Rigidbody* GetAttachedRigidbody() const override { return m_AttachedBody; }
    void Create(const Rigidbody* ignoredRigidbody) override;
    void Cleanup() override;
    void CreateIfNeeded() override;
    void ReattachIfRigidbodyChanged() override;
    void ScaleChanged() override {}
    void TransformChanged(bool forceMassUpdate) override;

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    void SetSuspensionSpring(const JointSpring& spring);
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    void SetSuspensionDistance(float distance);
    float GetForceAppPointDistance() const { return m_ForceAppPointDistance; }
    void SetForceAppPointDistance(float distance);
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetWheelDampingRate() const { return m_WheelDampingRate; }
    void SetWheelDampingRate(float rate);
    const WheelFrictionCurve& GetForwardFriction() const { return m_Curves.forward; }
    void SetForwardFriction(const WheelFrictionCurve& curve);
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_Curves.sideways; }
    void SetSidewaysFriction(const WheelFrictionCurve& curve);

    // The vehicle's inputs of this wheel; 0 without a wheel.
    void SetMotorTorque(float torque);
    float GetMotorTorque() const;
    void SetBrakeTorque(float torque);
    float GetBrakeTorque() const;
    // Degrees within [-360, 360]; NaN and magnitudes below 1e-5 are 0.
    void SetSteerAngle(float degrees);
    float GetSteerAngle() const;

    float GetRpm() const;
    bool IsGrounded() const;
    float GetSprungMass() const;
    bool GetGroundHit(WheelHit& hit) const;
    // The wheel's world pose; without an attached body or a usable wheel the outputs stay.
    void GetWorldPose(Vector3f& position, Quaternionf& rotation) const;
    void ConfigureVehicleSubsteps(float speedThreshold, int32_t stepsBelowThreshold, int32_t stepsAboveThreshold);

    int32_t GetWheelIndex() const { return m_WheelIndex; }
    // The vehicle system went with the scene: no wheel and no body any more.
    void ForgetWheel()
    {
        m_WheelIndex = -1;
        m_AttachedBody = nullptr;
    }
    // The vehicle of the attached body when this wheel is on it, else null.
    physx::PxVehicleNoDrive* GetVehicle() const;
    // The wheel's last result, or null.
    const physx::PxWheelQueryResult* GetWheelResult() const;

    // Every enabled wheel's suspension geometry again, then sprung masses that carry the mass.
    static void RecomputeSprungMasses(physx::PxVehicleNoDrive& vehicle, float totalMass);
    void OnLayersChanged();
    static void InitializeClass();

private:
    struct Scaled
    {
        float radius, travel, forcePoint;
    };
    Scaled ScaledDimensions() const;
    // The vehicle when this wheel exists on a body with an actor and a vehicle.
    physx::PxVehicleNoDrive* LiveVehicle() const;
    void WakeBody() const;
    void AddWheel(Rigidbody& body);
    void SetupWheel(physx::PxVehicleNoDrive& vehicle, uint32_t wheel, Rigidbody& body);
    void SetupSuspensionGeometry(physx::PxVehicleNoDrive& vehicle, uint32_t wheel);
    void ApplySuspension(physx::PxVehicleNoDrive& vehicle);
    void ApplyWheelData(physx::PxVehicleNoDrive& vehicle);
    void ApplyForcePoints(physx::PxVehicleNoDrive& vehicle);
    Rigidbody* FindWheelBody(const Rigidbody* ignoredRigidbody) const;

    Vector3f m_Center;
    float m_Radius = 0.5f;
    JointSpring m_SuspensionSpring;
    float m_SuspensionDistance = 0.3f;
    float m_ForceAppPointDistance = 0.0f;
    float m_Mass = 20.0f;
    float m_WheelDampingRate = 0.25f;
    WheelTireCurves m_Curves{kDefaultForwardFriction, kDefaultSidewaysFriction};
    Rigidbody* m_AttachedBody = nullptr;
    int32_t m_WheelIndex = -1;
};

void RegisterClass_WheelCollider();
} // namespace morix
