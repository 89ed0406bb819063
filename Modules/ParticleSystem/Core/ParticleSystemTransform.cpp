// Where a particle system's emitter is: the state's matrices, scales and rotation by the
// scaling mode and the simulation space, the samples of an attached rigidbody, the system's
// interest in its transform's changes, and the basis modules move their vectors by.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

#include "Foundation/Math/Rotations.h"
#include "Foundation/Math/Vector2.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"

namespace morix
{
namespace
{
// The rigidbody classes belong to the physics modules; they are found by name.
const TypeRecord* RigidbodyType()
{
    // The lookup by name runs once, on the first call, and its result is kept for later calls, a
    // null one included; UpdateRigidbodyVelocity therefore tests the type before it searches with
    // it.
    static const TypeRecord* type = FindTypeByName("Rigidbody");
    return type;
}

const TypeRecord* Rigidbody2DType()
{
    static const TypeRecord* type = FindTypeByName("Rigidbody2D");
    return type;
}

Vector3f WorldPositionOf(const Component& body)
{
    // A body without a game object or transform counts as standing at the world origin.
    GameObject* gameObject = body.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    return transform != nullptr ? transform->GetLocalToWorldMatrix().GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

// Reads the matrix of the last UpdateEmitterTransform, not the live transform. In custom
// simulation space that matrix is the custom transform's, so this is then the custom transform's
// position.
Vector3f ParticleSystem::GetEmitterPosition() const { return m_State->localToWorld.GetPosition(); }

// Rebuilds the matrices, scales and rotation in the state. The scaling mode decides which part of
// the transform's scale reaches the matrix and which part goes to the shape; the custom simulation
// space is applied afterwards, and the inverse is taken last.
void ParticleSystem::UpdateEmitterTransform(Transform& emitterTransform)
{
    ParticleSystemState& state = *m_State;
    Transform* transform = &emitterTransform;
    int32_t mode = m_Settings->scalingMode;
    const ShapeModule& shape = m_Modules->shape;
    if (shape.enabled && shape.UsesRendererSource())
    {
        // A renderer source places particles on its mesh in world space: the hierarchy scale.
        mode = kParticleScalingHierarchy;
        // When the source has no transform, the system's own one stays in use, still with the
        // hierarchy scale.
        if (Transform* source = shape.ResolveSourceRendererTransform())
            transform = source;
    }
    const Vector3f one(1.0f, 1.0f, 1.0f);
    switch (mode)
    {
        // The matrix carries the scale of all parents. With a parent scaled by 2 and an own scale
        // of 3, emitterScale is 6 and the shape adds nothing.
        case kParticleScalingHierarchy:
            state.shapeScale = one;
            state.localToWorld = transform->GetLocalToWorldMatrix();
            state.emitterScale = transform->GetWorldScaleLossy();
            break;
        // Parent scales are left out: the matrix starts without scale and takes only the
        // transform's own. With the same parent of 2 and own scale of 3, emitterScale is 3.
        case kParticleScalingLocal:
            state.shapeScale = one;
            state.emitterScale = transform->GetLocalScale();
            state.localToWorld = transform->GetLocalToWorldMatrixNoScale();
            state.localToWorld.Scale(state.emitterScale);
            break;
        // The matrix stays unscaled and the whole world scale goes to the shape alone: for 2 and
        // 3, shapeScale is 6 and emitterScale is 1.
        default:
            state.emitterScale = one;
            state.localToWorld = transform->GetLocalToWorldMatrixNoScale();
            state.shapeScale = transform->GetWorldScaleLossy();
            break;
    }
    state.emitterLocalToWorld = state.localToWorld;
    if (m_Settings->moveWithTransform == kParticleSimulationCustom)
    {
        // A custom transform that does not resolve (destroyed, never set) stands as the identity.
        Matrix4x4f custom = Matrix4x4f::Identity();
        if (Transform* customTransform = m_Settings->moveWithCustomTransform.Get())
            custom = customTransform->GetLocalToWorldMatrix();
        Matrix4x4f inverse;
        custom.InvertAffine(inverse);
        // The product must be taken before localToWorld is replaced below. It maps the emitter
        // into the custom space: with an unrotated, unscaled custom transform at x 5 and the
        // emitter at x 7, emitterLocalToWorld has its position at x 2.
        MultiplyMatrices3x4(inverse, state.localToWorld, state.emitterLocalToWorld);
        state.localToWorld = custom;
    }
    state.emitterRotation = transform->GetLocalRotation();
    state.emitterRotationMatrix = QuaternionToMatrix3x3(state.emitterRotation);
    // Taken last because the custom space may have replaced localToWorld above.
    state.localToWorld.InvertAffine(state.worldToLocal);
}

// Samples the rigidbody found on the object or its parents. A 2D body is looked for only when no
// 3D one is found, and a kinematic body, or missing physics, counts as no body. Clearing
// hasRigidbodyPosition makes Run derive the emitter's velocity from its movement instead.
void ParticleSystem::UpdateRigidbodyVelocity()
{
    ParticleSystemState& state = *m_State;
    GameObject* gameObject = GetGameObjectPtr();
    if (!IsPlayModeActive() || !m_Settings->useRigidbodyForVelocity || gameObject == nullptr)
    {
        state.hasRigidbodyPosition = false;
        return;
    }
    const Component* body = nullptr;
    if (const TypeRecord* type = RigidbodyType())
        body = gameObject->FindComponentInParents(type);
    if (body != nullptr)
    {
        const PhysicsModuleInterface* physics = GetPhysicsInterface();
        Component& rigidbody = const_cast<Component&>(*body);
        if (physics == nullptr || physics->IsRigidbodyKinematic == nullptr || physics->GetRigidbodyVelocity == nullptr ||
            physics->IsRigidbodyKinematic(rigidbody))
        {
            state.hasRigidbodyPosition = false;
            body = nullptr;
        }
        else
            state.rigidbodyVelocity = physics->GetRigidbodyVelocity(rigidbody);
    }
    else if (const TypeRecord* type2D = Rigidbody2DType();
             type2D != nullptr && (body = gameObject->FindComponentInParents(type2D)) != nullptr)
    {
        const Physics2DModuleInterface* physics = GetPhysics2DInterface();
        Component& rigidbody = const_cast<Component&>(*body);
        if (physics == nullptr || physics->IsRigidbodyKinematic == nullptr || physics->GetRigidbodyVelocity == nullptr ||
            physics->IsRigidbodyKinematic(rigidbody))
        {
            state.hasRigidbodyPosition = false;
            body = nullptr;
        }
        else
        {
            Vector2f velocity(0.0f, 0.0f);
            physics->GetRigidbodyVelocity(velocity, rigidbody);
            state.rigidbodyVelocity = Vector3f(velocity.x, velocity.y, 0.0f);
        }
    }
    else
        state.hasRigidbodyPosition = false;
    if (body != nullptr)
    {
        const Vector3f position = WorldPositionOf(*body);
        // After a first update or a gap without a body there is no earlier sample, so the previous
        // position is set to the current one and the body shows no jump.
        state.previousRigidbodyPosition = state.firstUpdate || !state.hasRigidbodyPosition ? position : state.rigidbodyPosition;
        state.rigidbodyPosition = position;
        state.hasRigidbodyPosition = true;
    }
    if (m_Modules->inheritVelocity.enabled && m_Modules->inheritVelocity.InheritsAtBirth() && !m_Particles->hasInheritedVelocity)
        m_Particles->EnableInheritedVelocity();
}

void ParticleSystem::RefreshTransformState()
{
    // The old position must be read before UpdateEmitterTransform overwrites the matrix it comes
    // from; otherwise the emitter would seem to stand still.
    m_State->previousPosition = GetEmitterPosition();
    GameObject* gameObject = GetGameObjectPtr();
    if (Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr)
        UpdateEmitterTransform(*transform);
    UpdateRigidbodyVelocity();
}

// Answers from the hierarchy change system alone. Without a manager, a transform in a hierarchy or
// a registered system (a negative index means none), the answer is false.
bool ParticleSystem::HasTransformInterest() const
{
    const ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (manager == nullptr || transform == nullptr || transform->GetHierarchy() == nullptr || manager->GetHierarchyChangeSystem() < 0)
        return false;
    return TransformHierarchyChangeDispatch::IsSystemInterested(*transform->GetHierarchy(), transform->GetElementIndex(),
                                                                manager->GetHierarchyChangeSystem());
}

void ParticleSystem::SetTransformInterest(bool on)
{
    const ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (manager == nullptr || transform == nullptr || transform->GetHierarchy() == nullptr || manager->GetHierarchyChangeSystem() < 0)
        return;
    // Both systems are switched together below, so the one flag that HasTransformInterest reads
    // tells whether there is anything to change.
    if (HasTransformInterest() == on)
        return;
    // This system is optional: a negative index skips it, while the hierarchy change system was
    // required above.
    if (manager->GetTransformChangeSystem() >= 0)
        transform->SetSystemInterested(manager->GetTransformChangeSystem(), on);
    TransformHierarchyChangeDispatch::SetSystemInterested(*transform->GetHierarchy(), transform->GetElementIndex(),
                                                          manager->GetHierarchyChangeSystem(), on);
}
} // namespace morix
