#include "Modules/Physics2D/Bodies/Rigidbody2D.h"

#include <cmath>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"

namespace morix
{
namespace
{

b2BodyType SolverType(RigidbodyType2D type)
{
    switch (type)
    {
    case kRigidbodyType2DDynamic: return b2_dynamicBody;
    case kRigidbodyType2DKinematic: return b2_kinematicBody;
    default: return b2_staticBody;
    }
}

Transform* TransformOf(const Rigidbody2D& rigidbody)
{
    return rigidbody.GetGameObjectPtr() != nullptr ? rigidbody.GetGameObject().QueryTransform() : nullptr;
}
} // namespace

float ZAngleOfRotation(const Quaternionf& rotation)
{
    const Quaternionf q = rotation.w < 0.0f ? -rotation : rotation;
    return 2.0f * std::atan2(q.z, q.w);
}

MORIX_IMPLEMENT_TYPE_RECORD(Rigidbody2D);

Rigidbody2D::Rigidbody2D(MemoryLabel label) : Component(label) {}

Rigidbody2D::~Rigidbody2D() { DestroyBody(); }

void Rigidbody2D::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Component::AwakeFromLoad(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        CreateBody();
}

void Rigidbody2D::Deactivate(DeactivateOperation reason)
{
    DestroyBody();
    Component::Deactivate(reason);
}

void Rigidbody2D::WillDestroyComponent()
{
    DestroyBody();
    Component::WillDestroyComponent();
}

void Rigidbody2D::CreateBody()
{
    Physics2DWorld* world = GetPhysics2DWorld();
    b2World* solverWorld = world != nullptr ? world->GetSolverWorld() : nullptr;
    Transform* transform = TransformOf(*this);
    if (m_Body != nullptr || solverWorld == nullptr || transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    b2BodyDef def;
    def.type = SolverType(m_BodyType);
    def.position = b2Vec2(position.x, position.y);
    def.angle = ZAngleOfRotation(transform->GetRotation());
    def.gravityScale = m_GravityScale;
    def.userData = this;
    m_Body = solverWorld->CreateBody(&def);
    m_Body->ResetMassData();
    ResetInterpolation(true);
    world->AddRigidbody(*this);
    world->AddRigidbodyTransformInterest(*this);
    FindParentRigidbody();
}

void Rigidbody2D::DestroyBody()
{
    if (m_Body == nullptr)
        return;
    if (Physics2DWorld* world = GetPhysics2DWorld())
    {
        world->RemoveRigidbody(*this);
        world->RemoveRigidbodyTransformInterest(*this);
        if (world->GetSolverWorld() != nullptr)
            world->GetSolverWorld()->DestroyBody(m_Body);
    }
    m_Body = nullptr;
    m_ParentRigidbody = nullptr;
    m_InterpolationValid = false;
}

void Rigidbody2D::ForgetBody()
{
    if (Physics2DWorld* world = GetPhysics2DWorld())
        world->RemoveRigidbody(*this);
    m_Body = nullptr;
    m_ParentRigidbody = nullptr;
    m_InterpolationValid = false;
}

void Rigidbody2D::SetBodyType(RigidbodyType2D type)
{
    m_BodyType = type;
    if (m_Body != nullptr)
        m_Body->SetType(SolverType(type));
}

void Rigidbody2D::SetInterpolation(RigidbodyInterpolation2D interpolation)
{
    if (interpolation == m_Interpolate)
        return;
    m_Interpolate = interpolation;
    // The world rebuilds its interpolation list from the buckets in its next step.
    if (m_Body != nullptr)
        if (Physics2DWorld* world = GetPhysics2DWorld())
            world->AddRigidbody(*this);
}

void Rigidbody2D::SetGravityScale(float scale)
{
    m_GravityScale = scale;
    if (m_Body != nullptr)
        m_Body->m_gravityScale = scale;
}

Vector2f Rigidbody2D::GetVelocity() const
{
    if (m_Body == nullptr)
        return Vector2f();
    const b2Vec2& velocity = m_Body->GetLinearVelocity();
    return Vector2f(velocity.x, velocity.y);
}

float Rigidbody2D::GetAngularVelocity() const { return m_Body != nullptr ? m_Body->GetAngularVelocity() * kPhysics2DRadiansToDegrees : 0.0f; }

bool Rigidbody2D::IsSleeping() const { return m_Body == nullptr || !m_Body->IsAwake(); }

void Rigidbody2D::FindParentRigidbody()
{
    m_ParentRigidbody = nullptr;
    Transform* transform = TransformOf(*this);
    for (Transform* ancestor = transform != nullptr ? transform->GetParent() : nullptr; ancestor != nullptr; ancestor = ancestor->GetParent())
    {
        GameObject* gameObject = ancestor->GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        if (Rigidbody2D* parent = gameObject->QueryComponent<Rigidbody2D>())
        {
            m_ParentRigidbody = parent;
            return;
        }
    }
}

void Rigidbody2D::SaveInterpolationPose()
{
    m_PreviousPose = m_CurrentPose;
    m_InterpolationValid = true;
}

void Rigidbody2D::ResetInterpolation(bool resetPoses)
{
    m_InterpolationValid = false;
    if (!resetPoses)
        return;
    if (Transform* transform = TransformOf(*this))
    {
        const RigidbodyPose2D pose{transform->GetPosition(), transform->GetRotation()};
        m_PreviousPose = pose;
        m_CurrentPose = pose;
        m_LastWrittenPose = pose;
    }
}

void Rigidbody2D::ApplyPendingVelocity()
{
    if (!m_HasPendingVelocity || m_Body == nullptr)
        return;
    m_Body->SetLinearVelocity(b2Vec2(m_PendingVelocity.x, m_PendingVelocity.y));
    m_HasPendingVelocity = false;
}

void Rigidbody2D::ApplyPendingAngularVelocity()
{
    if (!m_HasPendingAngularVelocity || m_Body == nullptr)
        return;
    m_Body->SetAngularVelocity(m_PendingAngularVelocity / kPhysics2DRadiansToDegrees);
    m_HasPendingAngularVelocity = false;
}

void Rigidbody2D::ResetBodyPose()
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    m_Body->SetAngularVelocity(0.0f);
}

template<class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Rigidbody2D);

void RegisterClass_Rigidbody2D()
{
    RegisterClass<Rigidbody2D>({.className = "Rigidbody2D", .module = "Physics2D", .classID = 50, .base = &Component::s_TypeRecord});
}
} // namespace morix
