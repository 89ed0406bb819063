/*
 * Drives a rigidbody from three stored values on each fixed update. FixedUpdate hands the values
 * to the body through separate calls, so the body does the accumulating and this component keeps
 * no running state. Reset, CheckConsistency and Transfer zero, repair and store the same three
 * fields, each after the base class has handled its own part.
 */
#include "Modules/Physics2D/Bodies/ConstantForce2D.h"

#include <cmath>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"

namespace morix
{
namespace
{
// Pi / 180: a stored torque of 90 is applied as about 1.5708.
constexpr float kTorqueDegreesToRadians = 0.017453292f;

bool IsFiniteVector(const Vector2f& vector) { return std::isfinite(vector.x) && std::isfinite(vector.y); }
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(ConstantForce2D);

ConstantForce2D::ConstantForce2D(MemoryLabel label) : PhysicsUpdateBehaviour2D(label), m_Force(0.0f, 0.0f), m_RelativeForce(0.0f, 0.0f) {}
ConstantForce2D::~ConstantForce2D() = default;

void ConstantForce2D::Reset()
{
    PhysicsUpdateBehaviour2D::Reset();
    m_Force = Vector2f(0.0f, 0.0f);
    m_RelativeForce = Vector2f(0.0f, 0.0f);
    m_Torque = 0.0f;
}

void ConstantForce2D::CheckConsistency()
{
    PhysicsUpdateBehaviour2D::CheckConsistency();
    // One bad component discards the whole vector: (NaN, 5) becomes (0, 0), not (0, 5).
    if (!IsFiniteVector(m_Force))
        m_Force = Vector2f(0.0f, 0.0f);
    if (!IsFiniteVector(m_RelativeForce))
        m_RelativeForce = Vector2f(0.0f, 0.0f);
    if (!std::isfinite(m_Torque))
        m_Torque = 0.0f;
}

void ConstantForce2D::FixedUpdate()
{
    // Looked up on each step and not cached, so a body added or removed between steps needs no
    // notification here.
    Rigidbody2D* rigidbody = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Rigidbody2D>() : nullptr;
    if (rigidbody == nullptr)
        return;
    rigidbody->AddForce(m_Force, kForceMode2DForce);
    rigidbody->AddRelativeForce(m_RelativeForce, kForceMode2DForce);
    rigidbody->AddTorque(m_Torque * kTorqueDegreesToRadians, kForceMode2DForce);
}

template<class TransferFunction>
void ConstantForce2D::Transfer(TransferFunction& transfer)
{
    PhysicsUpdateBehaviour2D::Transfer(transfer);
    // Reference remapping has nothing to visit in these plain numbers, so only the base takes part
    // in it. The order of the calls is the stored order.
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(m_Force, "m_Force");
        transfer.Transfer(m_RelativeForce, "m_RelativeForce");
        transfer.Transfer(m_Torque, "m_Torque");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(ConstantForce2D);

void RegisterClass_ConstantForce2D()
{
    RegisterClass<ConstantForce2D>({.className = "ConstantForce2D",
                                    .module = "Physics2D",
                                    .classID = 247,
                                    .base = &PhysicsUpdateBehaviour2D::s_TypeRecord,
                                    .flags = kClassSealed});
}
} // namespace morix
