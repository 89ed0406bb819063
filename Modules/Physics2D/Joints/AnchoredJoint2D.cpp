/*
 * Turns the stored, unscaled anchors into the local anchors the solver needs, and keeps a live
 * joint in step with edits. The derived joints call ComputeLocalAnchors from their
 * CreateSolverJoint, and that call may also rewrite m_ConnectedAnchor from the current poses. The
 * setters store first and only then have a live joint made again, so that it is built from the new
 * values; without a live joint the values wait for the next creation.
 */
#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"

#include <cmath>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Solver/Common/Math.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"

namespace morix
{
namespace
{
// One bad component drops both: (NaN, 3) becomes (0, 0), not (0, 3).
Vector2f FiniteOrZero(const Vector2f& value) { return std::isfinite(value.x) && std::isfinite(value.y) ? value : Vector2f(0.0f, 0.0f); }

// Without a game object or transform the scale is 1, which leaves the anchor as stored.
Vector2f LossyScaleOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (transform == nullptr)
        return Vector2f(1.0f, 1.0f);
    const Vector3f scale = transform->GetWorldScaleLossy();
    return Vector2f(scale.x, scale.y);
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(AnchoredJoint2D);

AnchoredJoint2D::AnchoredJoint2D(MemoryLabel label) : Joint2D(label) {}
AnchoredJoint2D::~AnchoredJoint2D() = default;

void AnchoredJoint2D::Reset()
{
    Joint2D::Reset();
    m_AutoConfigureConnectedAnchor = true;
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
}

void AnchoredJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    m_Anchor = FiniteOrZero(m_Anchor);
    m_ConnectedAnchor = FiniteOrZero(m_ConnectedAnchor);
}

void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    if (GetSolverJoint() != nullptr)
        RecreateSolverJoint(false);
}

// With automatic configuration on, the value given here is replaced when ComputeLocalAnchors next
// runs.
void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    m_ConnectedAnchor = anchor;
    if (GetSolverJoint() != nullptr)
        RecreateSolverJoint(false);
}

void AnchoredJoint2D::SetAutoConfigureConnectedAnchor(bool autoConfigure)
{
    m_AutoConfigureConnectedAnchor = autoConfigure;
    if (GetSolverJoint() != nullptr)
        RecreateSolverJoint(false);
}

// For example, anchor (1, 0) at own scale (2, 1) gives localAnchorA (2, 0). With the own body at
// (5, 0), unrotated, the world point is (7, 0). A connected body at (4, 0), unrotated, then gets
// localAnchorB (3, 0), and with its scale of (3, 1) m_ConnectedAnchor is stored as (1, 0).
void AnchoredJoint2D::ComputeLocalAnchors(b2Vec2& localAnchorA, b2Vec2& localAnchorB)
{
    const Vector2f ownScale = LossyScaleOf(*this);
    localAnchorA = b2Vec2(m_Anchor.x * ownScale.x, m_Anchor.y * ownScale.y);
    Rigidbody2D* connected = GetConnectedRigidbody();
    const Vector2f connectedScale = connected != nullptr ? LossyScaleOf(*connected) : Vector2f(1.0f, 1.0f);
    if (!m_AutoConfigureConnectedAnchor)
    {
        localAnchorB = b2Vec2(m_ConnectedAnchor.x * connectedScale.x, m_ConnectedAnchor.y * connectedScale.y);
        return;
    }
    const b2Body* own = GetSolverBody();
    const b2Vec2 world = own != nullptr ? b2Mul(own->GetTransform(), localAnchorA) : localAnchorA;
    const b2Body* connectedBody = connected != nullptr ? GetConnectedSolverBody() : nullptr;
    if (connectedBody != nullptr)
    {
        localAnchorB = b2MulT(connectedBody->GetTransform(), world);
        // Dividing by the scale undoes the multiplication of the manual branch, so the stored
        // anchor gives the same point once automatic configuration is turned off.
        m_ConnectedAnchor = Vector2f(localAnchorB.x / connectedScale.x, localAnchorB.y / connectedScale.y);
    }
    else
    {
        // The ground body sits at the origin, unrotated.
        localAnchorB = world;
        m_ConnectedAnchor = Vector2f(world.x, world.y);
    }
}

// A missing body counts as sitting at the origin, unrotated, so its local anchor is taken as a
// world point. Anchors that end up at (7, 0) and (3, 3) are 5 apart.
float AnchoredJoint2D::ComputeWorldAnchorDistance(const b2Vec2& localAnchorA, const b2Vec2& localAnchorB) const
{
    const b2Body* own = GetSolverBody();
    const b2Body* other = GetConnectedSolverBody();
    const b2Vec2 a = own != nullptr ? b2Mul(own->GetTransform(), localAnchorA) : localAnchorA;
    const b2Vec2 b = other != nullptr ? b2Mul(other->GetTransform(), localAnchorB) : localAnchorB;
    return (b - a).Length();
}

template<class TransferFunction>
void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Joint2D::Transfer(transfer);
    transfer.SetVersion(kVersion);
    if constexpr (!kIsReferenceRemapKind<TransferFunction>)
    {
        // Read before the version check below, which then overrides whatever was stored.
        transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
        transfer.Align();
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", kMetaFlagNotAnimatable);
        // Older data keeps the connected anchor it stored.
        if constexpr (kIsTypeTreeReadKind<TransferFunction>)
            if (transfer.IsStoredVersionAtMost(3))
                m_AutoConfigureConnectedAnchor = false;
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AnchoredJoint2D);

void RegisterClass_AnchoredJoint2D()
{
    RegisterClass<AnchoredJoint2D>(
        {.className = "AnchoredJoint2D", .module = "Physics2D", .classID = 229, .base = &Joint2D::s_TypeRecord, .flags = kClassAbstract});
}
} // namespace morix
