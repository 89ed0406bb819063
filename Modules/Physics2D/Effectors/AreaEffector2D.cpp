/*
 * Pushes every dynamic body in contact with the effector with one shared force per step, then
 * damps its velocity. UpdateEffector draws the force once, sorts the contact records kept by
 * Effector2D so that those of one body lie together, and walks them group by group. The float
 * setters and CheckConsistency keep the same ranges, while Transfer stores what it reads as it
 * comes.
 */
#include "Modules/Physics2D/Effectors/AreaEffector2D.h"

#include <cmath>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/Shape.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(AreaEffector2D);

AreaEffector2D::AreaEffector2D(MemoryLabel label) : Effector2D(label) {}
AreaEffector2D::~AreaEffector2D() = default;

// Reached through the initializeClass pointer handed over in RegisterClass_AreaEffector2D.
void AreaEffector2D::InitializeClass() { RegisterBuiltinFieldRenames("AreaEffector2D"); }

void AreaEffector2D::Reset()
{
    Effector2D::Reset();
    m_UseGlobalAngle = false;
    m_ForceAngle = 0.0f;
    m_ForceMagnitude = 10.0f;
    m_ForceVariation = 0.0f;
    m_ForceTarget = kEffectorForceTargetRigidbody;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
}

// Brings floats that Transfer stored unclamped into the ranges of the setters; the clamp also
// turns NaN into 0. A target above the collider value falls back to the rigidbody.
void AreaEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    m_ForceAngle = ClampEffector2DValue(m_ForceAngle, -kEffector2DAngleLimit, kEffector2DAngleLimit);
    m_ForceMagnitude = ClampEffector2DValue(m_ForceMagnitude, -kEffector2DValueLimit, kEffector2DValueLimit);
    m_ForceVariation = ClampEffector2DValue(m_ForceVariation, -kEffector2DValueLimit, kEffector2DValueLimit);
    if (m_ForceTarget > kEffectorForceTargetCollider)
        m_ForceTarget = kEffectorForceTargetRigidbody;
    m_Drag = ClampEffector2DValue(m_Drag, 0.0f, kEffector2DValueLimit);
    m_AngularDrag = ClampEffector2DValue(m_AngularDrag, 0.0f, kEffector2DValueLimit);
}

void AreaEffector2D::SetForceAngle(float degrees) { m_ForceAngle = ClampEffector2DValue(degrees, -kEffector2DAngleLimit, kEffector2DAngleLimit); }
void AreaEffector2D::SetForceMagnitude(float magnitude) { m_ForceMagnitude = ClampEffector2DValue(magnitude, -kEffector2DValueLimit, kEffector2DValueLimit); }
void AreaEffector2D::SetForceVariation(float variation) { m_ForceVariation = ClampEffector2DValue(variation, -kEffector2DValueLimit, kEffector2DValueLimit); }
void AreaEffector2D::SetDrag(float drag) { m_Drag = ClampEffector2DValue(drag, 0.0f, kEffector2DValueLimit); }
void AreaEffector2D::SetAngularDrag(float drag) { m_AngularDrag = ClampEffector2DValue(drag, 0.0f, kEffector2DValueLimit); }

void AreaEffector2D::UpdateEffector(float step)
{
    // One draw serves all bodies of this step. With magnitude 10, variation 4 and a draw of 0.5,
    // each gets a force of 12.
    const float magnitude = m_ForceMagnitude + m_ForceVariation * DrawVariation();
    float angle = m_ForceAngle * kEffector2DDegreesToRadians;
    // A local angle turns with the object: 30 degrees on an object rotated by 90 pushes toward
    // 120. Without a GameObject or Transform the angle counts as a world angle.
    if (!m_UseGlobalAngle)
        if (const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr)
            angle += ZAngleOfRotation(transform->GetRotation());
    const b2Vec2 force(std::cos(angle) * magnitude, std::sin(angle) * magnitude);

    // FindContactGroupEnd joins neighbours only, so without the sort a body with scattered records
    // would be pushed several times in a step.
    SortContactsByBody();
    for (size_t first = 0; first < m_Contacts.size();)
    {
        const size_t end = FindContactGroupEnd(first);
        b2Body* body = m_Contacts[first].otherBody;
        if (body != nullptr && body->GetType() == b2_dynamicBody)
        {
            // A force at the centre of mass causes no torque; the collider target below can move
            // the point off it, which also turns the body.
            b2Vec2 point = body->GetWorldCenter();
            if (m_ForceTarget == kEffectorForceTargetCollider)
            {
                b2AABB bounds;
                const EffectorContact2D& firstRecord = m_Contacts[first];
                // The first record's box starts the union, so bounds never holds unset corners.
                // Boxes spanning x 0 to 1 and x 3 to 4 give a centre at x = 2, which may lie
                // outside both shapes.
                firstRecord.otherFixture->GetShape()->ComputeAABB(&bounds, body->GetTransform(), firstRecord.otherChild, true);
                for (size_t index = first + 1; index < end; ++index)
                {
                    const EffectorContact2D& record = m_Contacts[index];
                    b2AABB box;
                    record.otherFixture->GetShape()->ComputeAABB(&box, body->GetTransform(), record.otherChild, true);
                    bounds.Combine(box);
                }
                point = bounds.GetCenter();
            }
            // The force is accumulated until the solver integrates it, whereas the drag scales the
            // velocity at once, so this step's push is not damped by this call.
            body->ApplyForce(force, point);
            ApplyBodyDrag(*body, m_Drag, m_AngularDrag, step);
        }
        first = end;
    }
}

template<class TransferFunction>
void AreaEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    transfer.SetVersion(kVersion);
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(m_UseGlobalAngle, "m_UseGlobalAngle");
        transfer.Align();
        transfer.Transfer(m_ForceAngle, "m_ForceAngle");
        transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
        transfer.Transfer(m_ForceVariation, "m_ForceVariation");
        // The enum passes through an int32_t copy and is written back unchecked, whichever way the
        // transfer runs.
        int32_t target = static_cast<int32_t>(m_ForceTarget);
        transfer.Transfer(target, "m_ForceTarget");
        m_ForceTarget = static_cast<EffectorForceTarget2D>(target);
        transfer.Transfer(m_Drag, "m_Drag");
        transfer.Transfer(m_AngularDrag, "m_AngularDrag");
        // The first version's angle was always a world angle.
        if constexpr (requires { transfer.IsStoredVersionAtMost(1); })
        {
            // Stands after the field transfers so that none of them can overwrite the flag.
            if (transfer.IsStoredVersionAtMost(1))
                m_UseGlobalAngle = true;
        }
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AreaEffector2D);

void RegisterClass_AreaEffector2D()
{
    RegisterClass<AreaEffector2D>({.className = "AreaEffector2D",
                                   .module = "Physics2D",
                                   .classID = 249,
                                   .base = &Effector2D::s_TypeRecord,
                                   .flags = kClassSealed,
                                   .initializeClass = &AreaEffector2D::InitializeClass});
}
} // namespace morix
