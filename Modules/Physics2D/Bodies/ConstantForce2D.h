#pragma once
// ConstantForce2D (class 247): adds a world force, a body-relative force and a torque (stored in
// degrees, applied in radians) to its game object's Rigidbody2D in every fixed step; the step
// that follows integrates and clears them. Nothing happens without a dynamic body.
//
// Stored form, after Behaviour's: m_Force, m_RelativeForce, m_Torque.
//
// Main thread.

#include "Foundation/Math/Vector2.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Modules/Physics2D/Bodies/PhysicsUpdateBehaviour2D.h"

namespace morix
{
class ConstantForce2D final : public PhysicsUpdateBehaviour2D
{
public:
    explicit ConstantForce2D(MemoryLabel label);
    ~ConstantForce2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    // A vector with a component that is not finite becomes (0, 0); a non-finite torque 0.
    void CheckConsistency() override;
    void FixedUpdate() override;

    // Stored unchecked.
    const Vector2f& GetForce() const { return m_Force; }
    void SetForce(const Vector2f& force) { m_Force = force; }
    const Vector2f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector2f& force) { m_RelativeForce = force; }
    float GetTorque() const { return m_Torque; }
    void SetTorque(float torque) { m_Torque = torque; }

private:
    Vector2f m_Force;
    Vector2f m_RelativeForce;
    float m_Torque = 0.0f;
};

// Class 247, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_ConstantForce2D();
} // namespace morix
