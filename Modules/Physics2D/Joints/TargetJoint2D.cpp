/*
 * Drives a solver mouse joint that draws an anchor on the joint's own body to a point in the
 * world. Creation drops any connection, takes the target from the transform if that is automatic,
 * and builds the definition from the fields. Afterwards PushSpring carries force, damping and
 * frequency into the live joint, while the target has its own call and a new anchor needs a new
 * joint.
 */
#include "Modules/Physics2D/Joints/TargetJoint2D.h"

#include <cmath>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/MouseJoint.h"

namespace morix
{
namespace
{
// One bad component discards both: (NaN, 5) becomes (0, 0), not (0, 5).
Vector2f FiniteTargetOrZero(const Vector2f& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y) ? value : Vector2f(0.0f, 0.0f);
}

// Returns null without a game object or without a transform, so callers must test the result.
Transform* TransformOfJoint(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(TargetJoint2D);

TargetJoint2D::TargetJoint2D(MemoryLabel label) : Joint2D(label) {}
TargetJoint2D::~TargetJoint2D() = default;

void TargetJoint2D::Reset()
{
    Joint2D::Reset();
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_Target = Vector2f(0.0f, 0.0f);
    m_AutoConfigureTarget = true;
    m_MaxForce = 10000.0f;
    m_DampingRatio = 1.0f;
    m_Frequency = 5.0f;
}

void TargetJoint2D::ResetDefaults()
{
    // Without a transform the target keeps the value it had.
    if (Transform* transform = TransformOfJoint(*this))
    {
        const Vector3f position = transform->GetPosition();
        m_Target = Vector2f(position.x, position.y);
    }
}

void TargetJoint2D::Clamp()
{
    m_MaxForce = ClampJoint2DValue(m_MaxForce, 0.0f, kMaximumValue);
    m_DampingRatio = ClampJoint2DValue(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = ClampJoint2DValue(m_Frequency, 0.0f, kMaximumValue);
}

void TargetJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    // Removes a connection that came in with the data, before creation is ever reached.
    ClearConnection();
    // Clamp does not cover the two points, so they are checked for finite values here.
    m_Anchor = FiniteTargetOrZero(m_Anchor);
    m_Target = FiniteTargetOrZero(m_Target);
    Clamp();
}

void TargetJoint2D::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Joint2D::AwakeFromLoad(awakeMode);
    if ((awakeMode & kAwakeModeAnimatedWrite) != 0)
    {
        Clamp();
        PushSpring();
        // Written separately because PushSpring leaves the target out.
        if (b2Joint* joint = GetSolverJoint())
            static_cast<b2MouseJoint*>(joint)->SetTarget(b2Vec2(m_Target.x, m_Target.y));
    }
}

void TargetJoint2D::CreateSolverJoint()
{
    // Whatever the data named, the target joint holds to the ground.
    ClearConnection();
    Transform* transform = TransformOfJoint(*this);
    if (transform == nullptr)
        return;
    // Overwrites the stored target, so GetTarget returns the position used here. Turn the
    // automatic target off to keep a chosen point across creations.
    if (m_AutoConfigureTarget)
    {
        const Vector3f position = transform->GetPosition();
        m_Target = Vector2f(position.x, position.y);
    }
    const Vector3f scale = transform->GetWorldScaleLossy();
    b2MouseJointDef def;
    def.target = b2Vec2(m_Target.x, m_Target.y);
    // The own body is the solver's second body, since the connected side comes first, so its
    // anchor goes into slot B. Solver bodies carry no scale, so it is applied here: anchor (0.5,
    // 1) under scale (2, 3) becomes (1, 3).
    def.localAnchorB = b2Vec2(m_Anchor.x * scale.x, m_Anchor.y * scale.y);
    def.maxForce = m_MaxForce;
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    CreateJointFromDef(def);
}

void TargetJoint2D::PushSpring()
{
    if (b2Joint* joint = GetSolverJoint())
    {
        b2MouseJoint* mouse = static_cast<b2MouseJoint*>(joint);
        mouse->SetMaxForce(m_MaxForce);
        mouse->SetDampingRatio(m_DampingRatio);
        mouse->SetFrequency(m_Frequency);
    }
}

void TargetJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    // The solver's mouse joint takes its local anchor only from the definition, so a changed
    // anchor needs a new joint. With automatic target that creation also moves m_Target to the
    // game object's position.
    if (GetSolverJoint() != nullptr)
        RecreateSolverJoint(false);
}

void TargetJoint2D::SetTarget(const Vector2f& target)
{
    // With automatic target on, this point holds only until the next creation.
    m_Target = target;
    if (b2Joint* joint = GetSolverJoint())
        static_cast<b2MouseJoint*>(joint)->SetTarget(b2Vec2(target.x, target.y));
}

void TargetJoint2D::SetMaxForce(float force)
{
    m_MaxForce = ClampJoint2DValue(force, 0.0f, kMaximumValue);
    PushSpring();
}

void TargetJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampJoint2DValue(ratio, 0.0f, 1.0f);
    PushSpring();
}

void TargetJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampJoint2DValue(frequency, 0.0f, kMaximumValue);
    PushSpring();
}

template<class TransferFunction>
void TargetJoint2D::Transfer(TransferFunction& transfer)
{
    Joint2D::Transfer(transfer);
    transfer.SetVersion(kVersion);
    // A pass that only remaps references skips these fields, as none of them is a reference.
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_AutoConfigureTarget, "m_AutoConfigureTarget");
        transfer.Align();
        transfer.Transfer(m_MaxForce, "m_MaxForce");
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
        transfer.Transfer(m_Frequency, "m_Frequency");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(TargetJoint2D);

void RegisterClass_TargetJoint2D()
{
    // The base is Joint2D, not AnchoredJoint2D: this joint stores its single anchor itself.
    RegisterClass<TargetJoint2D>({.className = "TargetJoint2D", .module = "Physics2D", .classID = 257, .base = &Joint2D::s_TypeRecord});
}
} // namespace morix
