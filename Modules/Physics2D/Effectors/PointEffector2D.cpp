/*
 * Pushes or pulls the dynamic bodies touching the effector's colliders, once per step, along the
 * line from a source point to a target point. UpdateEffector sorts the contact records so that
 * each body's records form a run, averages the force and the point of application over the run,
 * and applies one force and one drag per body. Settings are read afresh in each update, so the
 * setters only clamp and store.
 */
#include "Modules/Physics2D/Effectors/PointEffector2D.h"

#include <cmath>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/Shape.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"

namespace morix
{
namespace
{
// Keeps the distance scale above zero, so that distance never drops out of the inverse modes
// entirely.
constexpr float kMinimumDistanceScale = 0.0001f;

// Works from the body's present transform and one child of the shape, so a shape with several
// children, such as a chain, gives a separate point for each touching child.
b2Vec2 ChildBoxCentre(const b2Fixture& fixture, const b2Body& body, int32_t child)
{
    b2AABB box;
    fixture.GetShape()->ComputeAABB(&box, body.GetTransform(), child, true);
    return box.GetCenter();
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(PointEffector2D);

PointEffector2D::PointEffector2D(MemoryLabel label) : Effector2D(label) {}
PointEffector2D::~PointEffector2D() = default;

void PointEffector2D::Reset()
{
    Effector2D::Reset();
    m_ForceMagnitude = -10.0f;
    m_ForceVariation = 0.0f;
    m_DistanceScale = 1.0f;
    m_ForceSource = kEffectorForceSourceRigidbody;
    m_ForceTarget = kEffectorForceTargetRigidbody;
    m_ForceMode = kEffectorForceModeConstant;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
}

void PointEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    m_ForceMagnitude = ClampEffector2DValue(m_ForceMagnitude, -kEffector2DValueLimit, kEffector2DValueLimit);
    m_ForceVariation = ClampEffector2DValue(m_ForceVariation, -kEffector2DValueLimit, kEffector2DValueLimit);
    m_DistanceScale = ClampEffector2DValue(m_DistanceScale, kMinimumDistanceScale, kEffector2DValueLimit);
    // Unknown source and target values fall back to the rigidbody, while an unknown mode falls
    // back to the last one, inverse squared.
    if (m_ForceSource > kEffectorForceSourceCollider)
        m_ForceSource = kEffectorForceSourceRigidbody;
    if (m_ForceTarget > kEffectorForceTargetCollider)
        m_ForceTarget = kEffectorForceTargetRigidbody;
    if (m_ForceMode > kEffectorForceModeInverseSquared)
        m_ForceMode = kEffectorForceModeInverseSquared;
    m_Drag = ClampEffector2DValue(m_Drag, 0.0f, kEffector2DValueLimit);
    m_AngularDrag = ClampEffector2DValue(m_AngularDrag, 0.0f, kEffector2DValueLimit);
}

void PointEffector2D::SetForceMagnitude(float magnitude) { m_ForceMagnitude = ClampEffector2DValue(magnitude, -kEffector2DValueLimit, kEffector2DValueLimit); }
void PointEffector2D::SetForceVariation(float variation) { m_ForceVariation = ClampEffector2DValue(variation, -kEffector2DValueLimit, kEffector2DValueLimit); }
void PointEffector2D::SetDistanceScale(float scale) { m_DistanceScale = ClampEffector2DValue(scale, kMinimumDistanceScale, kEffector2DValueLimit); }
void PointEffector2D::SetDrag(float drag) { m_Drag = ClampEffector2DValue(drag, 0.0f, kEffector2DValueLimit); }
void PointEffector2D::SetAngularDrag(float drag) { m_AngularDrag = ClampEffector2DValue(drag, 0.0f, kEffector2DValueLimit); }

void PointEffector2D::UpdateEffector(float step)
{
    // One draw serves all bodies in the step, and it is made even when there are no contacts. With
    // magnitude -10, variation 4 and a draw of 0.5 the result is -8. Directions run from source to
    // target, so a negative magnitude attracts.
    const float magnitude = m_ForceMagnitude + m_ForceVariation * DrawVariation();
    SortContactsByBody();
    if (m_Contacts.empty())
        return;

    b2Vec2 source(0.0f, 0.0f);
    if (m_ForceSource == kEffectorForceSourceRigidbody)
    {
        // One source serves every record in this mode, taken from the first record's body. A body
        // without user data does not count as the source: the game object's transform stands in,
        // and without a transform the source stays at the origin.
        const b2Body* selfBody = m_Contacts[0].selfBody;
        if (selfBody != nullptr && selfBody->GetUserData() != nullptr)
            source = selfBody->GetPosition();
        else if (const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr)
        {
            const Vector3f position = transform->GetPosition();
            source = b2Vec2(position.x, position.y);
        }
    }

    for (size_t first = 0; first < m_Contacts.size();)
    {
        // Relies on the sort above: scattered records would split a body into several groups, each
        // applying its own force and drag.
        const size_t end = FindContactGroupEnd(first);
        b2Body* body = m_Contacts[first].otherBody;
        if (body != nullptr && body->GetType() == b2_dynamicBody)
        {
            b2Vec2 forceSum(0.0f, 0.0f);
            b2Vec2 pointSum(0.0f, 0.0f);
            int count = 0;
            for (size_t index = first; index < end; ++index)
            {
                const EffectorContact2D& record = m_Contacts[index];
                // In collider mode the source is replaced for each record, so two colliders of the
                // effector pull the same body from different points.
                if (m_ForceSource != kEffectorForceSourceRigidbody)
                    source = ChildBoxCentre(*record.selfFixture, *record.selfBody, record.selfChild);
                // Aiming at the centre of mass also makes it the point of application, so the
                // force causes no spin. Box centres can average to a point off the centre of mass
                // and turn the body.
                const b2Vec2 target = m_ForceTarget == kEffectorForceTargetRigidbody ? body->GetWorldCenter()
                                                                                     : ChildBoxCentre(*record.otherFixture, *body, record.otherChild);
                pointSum += target;
                b2Vec2 direction = target - source;
                float distance = direction.Length();
                // Nearly coincident points are not normalised, which avoids dividing by zero. The
                // direction keeps its tiny length, so the record adds hardly any force.
                if (distance < kCoincidentDistance)
                    distance = 0.0f;
                else
                    direction = b2Vec2(direction.x / distance, direction.y / distance);
                // The floor of 1 stops the inverse modes from growing without bound close to the
                // source. With magnitude -10 and scale 1, a distance of 0.5 still gives -10, while
                // a distance of 4 gives -2.5 for inverse linear and -0.625 for inverse squared.
                const float scaled = std::fmax(distance * m_DistanceScale, 1.0f);
                switch (m_ForceMode)
                {
                case kEffectorForceModeConstant: forceSum += magnitude * direction; break;
                case kEffectorForceModeInverseLinear: forceSum += (magnitude / scaled) * direction; break;
                case kEffectorForceModeInverseSquared: forceSum += (magnitude / (scaled * scaled)) * direction; break;
                default: forceSum += direction; break;
                }
                ++count;
            }
            // Dividing by the record count keeps a body made of many shapes from being pushed
            // harder than one with a single shape. The count is at least 1, because a run includes
            // its first record.
            const float n = static_cast<float>(count);
            body->ApplyForce(b2Vec2(forceSum.x / n, forceSum.y / n), b2Vec2(pointSum.x / n, pointSum.y / n));
            ApplyBodyDrag(*body, m_Drag, m_AngularDrag, step);
        }
        first = end;
    }
}

template<class TransferFunction>
void PointEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
        transfer.Transfer(m_ForceVariation, "m_ForceVariation");
        transfer.Transfer(m_DistanceScale, "m_DistanceScale");
        // The enums travel as 32-bit integers through locals, which are copied back afterwards so
        // that one path serves both reading and writing. No range check happens here;
        // CheckConsistency does that.
        int32_t source = static_cast<int32_t>(m_ForceSource);
        int32_t target = static_cast<int32_t>(m_ForceTarget);
        int32_t mode = static_cast<int32_t>(m_ForceMode);
        transfer.Transfer(source, "m_ForceSource");
        transfer.Transfer(target, "m_ForceTarget");
        transfer.Transfer(mode, "m_ForceMode");
        m_ForceSource = static_cast<EffectorForceSource2D>(source);
        m_ForceTarget = static_cast<EffectorForceTarget2D>(target);
        m_ForceMode = static_cast<EffectorForceMode2D>(mode);
        transfer.Transfer(m_Drag, "m_Drag");
        transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(PointEffector2D);

void RegisterClass_PointEffector2D()
{
    RegisterClass<PointEffector2D>(
        {.className = "PointEffector2D", .module = "Physics2D", .classID = 250, .base = &Effector2D::s_TypeRecord, .flags = kClassSealed});
}
} // namespace morix
