/*
 * Holds a surface's friction, bounce and combine modes in plain fields and mirrors them into a
 * PhysX material. The fields come first: loading, Reset and the setters write them, and PhysX
 * receives them from AwakeFromLoad, ApplyProperties or the setter itself. The mirror may be
 * missing, before awake or without an SDK, so its users test it for null. One shared pointer,
 * s_AppliedDefault, marks the material whose values also go into the SDK's first material.
 */
#include "Modules/Physics/Materials/PhysicMaterial.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Physics/Module/PhysicsModule.h"

namespace morix
{
namespace
{
// Used at the PhysX boundary as well as in SetBounciness, because loaded data reaches m_Bounciness
// without passing the setter: a stored 1.5 stays 1.5 in the field and becomes 1 in PhysX.
float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// Stored values outside 0..3 (damaged data) reach PhysX as average.
physx::PxCombineMode::Enum ToPhysXCombine(int32_t stored)
{
    return stored >= 0 && stored <= 3 ? static_cast<physx::PxCombineMode::Enum>(stored) : static_cast<physx::PxCombineMode::Enum>(0);
}

// {2, 1, 3} for 1..3, both ways.
int32_t ConvertCombine(int32_t value)
{
    // The table swaps 1 and 2 and keeps 3, so it is its own inverse and serves both directions:
    // script 1 gives kTable[0] = 2, and stored 2 gives kTable[1] = 1. The value 0 falls outside
    // the tested range and still maps to 0.
    constexpr int32_t kTable[] = {2, 1, 3};
    return value >= 1 && value <= 3 ? kTable[value - 1] : 0;
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(PhysicMaterial);

PhysicMaterial::PhysicMaterial(MemoryLabel label) : NamedObject(label) {}

PhysicMaterial::~PhysicMaterial() = default;

int32_t PhysicMaterial::ScriptCombineToStored(int32_t script) { return ConvertCombine(script); }
int32_t PhysicMaterial::StoredCombineToScript(int32_t stored) { return ConvertCombine(stored); }

// Fills only the fields; an existing PhysX material keeps its old values until the next
// AwakeFromLoad or ApplyProperties.
void PhysicMaterial::Reset()
{
    NamedObject::Reset();
    m_DynamicFriction = 0.6f;
    m_StaticFriction = 0.6f;
    m_Bounciness = 0.0f;
    m_FrictionCombine = 0;
    m_BounceCombine = 0;
}

namespace
{
// Not owned. CleanupBeforeDestroy clears it when the material it points to goes away, so it does
// not dangle.
PhysicMaterial* s_AppliedDefault = nullptr;
} // namespace

PhysicMaterial* PhysicMaterial::GetAppliedDefault() { return s_AppliedDefault; }

void PhysicMaterial::SetAppliedDefault(PhysicMaterial* material) { s_AppliedDefault = material; }

bool PhysicMaterial::IsDefaultMaterial() const { return s_AppliedDefault == this; }

// Can run more than once on the same object: the PhysX material is created the first time, and
// later calls only push the fields again. If creation failed or the SDK was absent, m_Material
// stays null and the next awake tries again.
void PhysicMaterial::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    NamedObject::AwakeFromLoad(awakeMode);
    if (m_Material == nullptr)
    {
        if (physx::PxPhysics* sdk = GetPhysicsSDK())
        {
            // PhysX takes static friction before dynamic friction here.
            m_Material = sdk->createMaterial(m_StaticFriction, m_DynamicFriction, Clamp01(m_Bounciness));
            if (m_Material == nullptr)
                PostLogMessageFormat(kLogModeError, GetInstanceID(), MORIX_SOURCE_FILE, __LINE__, "%s",
                                     "Could not create Material. Maybe you have too many materials in your scene. Only 65535 are allowed.");
        }
    }
    // Needed even right after creation, since createMaterial does not take the combine modes.
    if (m_Material != nullptr)
        ApplyProperties(m_Material);
    if (IsDefaultMaterial())
        ApplyToDefaultPhysXMaterial();
}

void PhysicMaterial::ApplyProperties(physx::PxMaterial* target) const
{
    if (target == nullptr)
        target = m_Material;
    if (target == nullptr)
        return;
    target->setDynamicFriction(m_DynamicFriction);
    target->setStaticFriction(m_StaticFriction);
    target->setRestitution(Clamp01(m_Bounciness));
    target->setFrictionCombineMode(ToPhysXCombine(m_FrictionCombine));
    target->setRestitutionCombineMode(ToPhysXCombine(m_BounceCombine));
}

void PhysicMaterial::ApplyToDefaultPhysXMaterial() const
{
    // getMaterials returns how many pointers it wrote, so 0 means the SDK has no material yet. In
    // that case, or without an SDK, the values go to the own material, and if that is null too
    // ApplyProperties returns without doing anything.
    physx::PxMaterial* first = nullptr;
    if (physx::PxPhysics* sdk = GetPhysicsSDK(); sdk == nullptr || sdk->getMaterials(&first, 1, 0) == 0)
        first = nullptr;
    ApplyProperties(first != nullptr ? first : m_Material);
}

// Gives up this object's reference and nulls the pointer, so calling it again is harmless: after
// the PhysX shut-down has released the material, CleanupBeforeDestroy finds null and does not
// touch the SDK.
void PhysicMaterial::ReleasePhysXMaterial()
{
    if (m_Material != nullptr)
        m_Material->release();
    m_Material = nullptr;
}

void PhysicMaterial::CleanupBeforeDestroy()
{
    ReleasePhysXMaterial();
    if (s_AppliedDefault == this)
        s_AppliedDefault = nullptr;
    NamedObject::CleanupBeforeDestroy();
}

void PhysicMaterial::SetDynamicFriction(float value)
{
    if (value < 0.0f)
    {
        MORIX_LOG_ERROR("Physics material %s cannot have dynamicFriction = %f", GetName(), static_cast<double>(value));
        value = 0.0f;
    }
    m_DynamicFriction = value;
    if (m_Material != nullptr)
        m_Material->setDynamicFriction(value);
}

// Static and dynamic friction are not compared with each other, so a static value below the
// dynamic one is kept as given.
void PhysicMaterial::SetStaticFriction(float value)
{
    if (value < 0.0f)
    {
        MORIX_LOG_ERROR("Physics material %s cannot have staticFriction = %f", GetName(), static_cast<double>(value));
        value = 0.0f;
    }
    m_StaticFriction = value;
    if (m_Material != nullptr)
        m_Material->setStaticFriction(value);
}

void PhysicMaterial::SetBounciness(float value)
{
    if (value < 0.0f || value > 1.0f)
    {
        MORIX_LOG_ERROR("Physics material %s cannot have bounciness = %f", GetName(), static_cast<double>(value));
        value = Clamp01(value);
    }
    m_Bounciness = value;
    if (m_Material != nullptr)
        m_Material->setRestitution(value);
    // Copies all five properties, not just the bounce, so friction values set earlier on the
    // default material reach the SDK's first material here as well.
    if (IsDefaultMaterial())
        ApplyToDefaultPhysXMaterial();
}

void PhysicMaterial::SetFrictionCombine(int32_t mode)
{
    // The field keeps PhysX's order: script mode 2 (minimum) is stored as 1, and an unknown mode
    // such as 9 is stored as 0 (average).
    m_FrictionCombine = ScriptCombineToStored(mode);
    if (m_Material != nullptr)
        m_Material->setFrictionCombineMode(ToPhysXCombine(m_FrictionCombine));
    if (IsDefaultMaterial())
        ApplyToDefaultPhysXMaterial();
}

void PhysicMaterial::SetBounceCombine(int32_t mode)
{
    m_BounceCombine = ScriptCombineToStored(mode);
    if (m_Material != nullptr)
        m_Material->setRestitutionCombineMode(ToPhysXCombine(m_BounceCombine));
    if (IsDefaultMaterial())
        ApplyToDefaultPhysXMaterial();
}

// Returns null only when the new object cannot be produced. A null owner counts as ID 0, which is
// also the owner of a material that was never instantiated, so such a shared material is returned
// as it is.
PhysicMaterial* PhysicMaterial::GetInstantiatedMaterial(PhysicMaterial* shared, const Object* owner)
{
    const InstanceID ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    if (shared != nullptr && shared->m_Owner == ownerID)
        return shared;
    Object* made = ProduceObject(nullptr, PhysicMaterial::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    if (made == nullptr)
        return nullptr;
    PhysicMaterial* copy = static_cast<PhysicMaterial*>(made);
    // Gives the copy its default values, which stay in place when there is no shared material to
    // copy from.
    copy->Reset();
    if (shared != nullptr)
    {
        const String name = FormatString("%s (Instance)", shared->GetName());
        copy->SetName(name.c_str());
        copy->m_FrictionCombine = shared->m_FrictionCombine;
        copy->m_BounceCombine = shared->m_BounceCombine;
        copy->m_DynamicFriction = shared->m_DynamicFriction;
        copy->m_StaticFriction = shared->m_StaticFriction;
        copy->m_Bounciness = shared->m_Bounciness;
    }
    else
        copy->SetName("Default (Instance)");
    copy->m_Owner = ownerID;
    // Comes after the fields are copied, because awake creates the PhysX material from them.
    copy->AwakeFromLoad(kAwakeModeDefault);
    return copy;
}

template<class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // The five properties hold no object references, so a remap pass has nothing to visit in them.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        (void)transfer;
    else
    {
        transfer.Transfer(m_DynamicFriction, "dynamicFriction");
        transfer.Transfer(m_StaticFriction, "staticFriction");
        transfer.Transfer(m_Bounciness, "bounciness");
        transfer.Transfer(m_FrictionCombine, "frictionCombine");
        transfer.Transfer(m_BounceCombine, "bounceCombine");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(PhysicMaterial);

// Must run while the SDK still exists. The objects themselves survive with their fields intact and
// without a PhysX material.
void ReleaseEveryPhysicMaterialsPhysX()
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindAllOfType(PhysicMaterial::GetStaticTypeRecord(), materials, false);
    for (Object* material : materials)
        static_cast<PhysicMaterial*>(material)->ReleasePhysXMaterial();
}

void RegisterClass_PhysicMaterial()
{
    RegisterClass<PhysicMaterial>({.className = "PhysicMaterial", .module = "Physics", .classID = 134, .base = &NamedObject::s_TypeRecord});
}
MORIX_REGISTER_MODULE_CLASS(Physics, PhysicMaterial);
} // namespace morix
