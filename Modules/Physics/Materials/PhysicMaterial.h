#pragma once
// PhysicMaterial (class 134, module "Physics"): the friction and bounce of collider surfaces.
// Each material owns one PhysX material, created at awake; the physics manager's default
// material is in addition copied into the SDK's first material, the one shapes without a
// material use.
//
// Combine modes are stored in PhysX's order (0 average, 1 minimum, 2 multiply, 3 maximum);
// scripts use 0 average, 1 multiply, 2 minimum, 3 maximum. Values outside 1..3 convert to 0
// both ways.
//
// Stored form (no version), after the name: dynamicFriction, staticFriction, bounciness,
// frictionCombine, bounceCombine. Older data names bounciness "bouncyness".
//
// Main thread.

#include <cstdint>

#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

namespace morix
{
class PhysicMaterial final : public NamedObject
{
public:
    explicit PhysicMaterial(MemoryLabel label);
    ~PhysicMaterial() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void Reset() override;
    void CleanupBeforeDestroy() override;

    // Script order to PhysX's order and back.
    static int32_t ScriptCombineToStored(int32_t script);
    static int32_t StoredCombineToScript(int32_t stored);

    float GetDynamicFriction() const { return m_DynamicFriction; }
    float GetStaticFriction() const { return m_StaticFriction; }
    float GetBounciness() const { return m_Bounciness; }
    // In script order.
    int32_t GetFrictionCombine() const { return StoredCombineToScript(m_FrictionCombine); }
    int32_t GetBounceCombine() const { return StoredCombineToScript(m_BounceCombine); }
    int32_t GetStoredFrictionCombine() const { return m_FrictionCombine; }
    int32_t GetStoredBounceCombine() const { return m_BounceCombine; }

    // Negative friction is reported and stored as 0. These two leave the SDK's first material
    // alone even for the default material.
    void SetDynamicFriction(float value);
    void SetStaticFriction(float value);
    // Outside 0..1 reported and clamped.
    void SetBounciness(float value);
    // Script order.
    void SetFrictionCombine(int32_t mode);
    void SetBounceCombine(int32_t mode);

    // The five properties into the target, or into the own PhysX material for null.
    void ApplyProperties(physx::PxMaterial* target) const;
    // Into the SDK's first material (the own one when the SDK has none).
    void ApplyToDefaultPhysXMaterial() const;
    void ReleasePhysXMaterial();
    physx::PxMaterial* GetPhysXMaterial() const { return m_Material; }
    InstanceID GetOwner() const { return m_Owner; }

    // The owner's own copy of the shared material: the shared material itself when it already
    // is that owner's copy, otherwise a new awake copy named "<name> (Instance)" ("Default
    // (Instance)" without a shared material).
    static PhysicMaterial* GetInstantiatedMaterial(PhysicMaterial* shared, const Object* owner);

    // The material last copied into the SDK's first material (one SDK, so one such material):
    // its edits follow it there. The physics manager sets it when it resolves its default; a
    // material going away clears it.
    static PhysicMaterial* GetAppliedDefault();
    static void SetAppliedDefault(PhysicMaterial* material);

private:
    bool IsDefaultMaterial() const;

    float m_DynamicFriction = 0.6f;
    float m_StaticFriction = 0.6f;
    float m_Bounciness = 0.0f;
    int32_t m_FrictionCombine = 0;
    int32_t m_BounceCombine = 0;
    physx::PxMaterial* m_Material = nullptr;
    InstanceID m_Owner = 0;
};

// Every material releases its PhysX material (PhysX shut-down).
void ReleaseEveryPhysicMaterialsPhysX();

void RegisterClass_PhysicMaterial();
} // namespace morix
