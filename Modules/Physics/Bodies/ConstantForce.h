#pragma once
// ConstantForce (class 75): pushes the Rigidbody of its own game object every fixed-update pass
// with a world force, a force in the body's frame, a world torque and a torque in the body's
// frame, each as a plain force (zero vectors, kinematic bodies and bodies outside the scene take
// nothing). Without a body on its own game object (a parent's does not count) each pass logs an
// error and applies nothing. It holds no engine object.
//
// Stored form (no version): Behaviour's fields, then m_Force, m_RelativeForce, m_Torque,
// m_RelativeTorque ("Vector3f" each).
//
// Main thread.

#include "Foundation/Math/Vector3.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"

namespace morix
{
class ConstantForce final : public Behaviour
{
public:
    // Runs before the scripts' default order.
    static constexpr int32_t kExecutionOrder = -1;

    explicit ConstantForce(MemoryLabel label);
    ~ConstantForce() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Read and written directly by scripts; nothing else happens on a write.
    const Vector3f& GetForce() const { return m_Force; }
    void SetForce(const Vector3f& value) { m_Force = value; }
    const Vector3f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector3f& value) { m_RelativeForce = value; }
    const Vector3f& GetTorque() const { return m_Torque; }
    void SetTorque(const Vector3f& value) { m_Torque = value; }
    const Vector3f& GetRelativeTorque() const { return m_RelativeTorque; }
    void SetRelativeTorque(const Vector3f& value) { m_RelativeTorque = value; }

    bool IsInFixedUpdateList() const { return m_FixedUpdateNode.IsInList(); }

private:
    Vector3f m_Force{0.0f, 0.0f, 0.0f};
    Vector3f m_RelativeForce{0.0f, 0.0f, 0.0f};
    Vector3f m_Torque{0.0f, 0.0f, 0.0f};
    Vector3f m_RelativeTorque{0.0f, 0.0f, 0.0f};
    BehaviourListNode m_FixedUpdateNode;
};

void RegisterClass_ConstantForce();
} // namespace morix
