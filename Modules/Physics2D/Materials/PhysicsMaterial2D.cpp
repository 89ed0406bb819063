/*
 * Holds the two contact numbers of a 2D material inside a fixed range. Values arrive through the
 * setters, which clamp at once, or through Transfer, which writes the fields raw and leaves the
 * clamping to CheckConsistency. CreateForScript runs the start-up steps in order for a material
 * made by a script.
 */
#include "Modules/Physics2D/Materials/PhysicsMaterial2D.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"

namespace morix
{
namespace
{
// Silently, as every 2D setter; NaN falls to 0.
float ClampMaterialValue(float value)
{
    // The negated test also catches NaN, since comparing with NaN is false: -2 gives 0, 0.4 passes
    // unchanged, 250,000 gives 100,000.
    if (!(value > 0.0f))
        return 0.0f;
    return value > PhysicsMaterial2D::kMaximumValue ? PhysicsMaterial2D::kMaximumValue : value;
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(PhysicsMaterial2D);

PhysicsMaterial2D::PhysicsMaterial2D(MemoryLabel label) : NamedObject(label) {}

PhysicsMaterial2D::~PhysicsMaterial2D() = default;

void PhysicsMaterial2D::Reset()
{
    NamedObject::Reset();
    m_Friction = kDefaultFriction;
    m_Bounciness = kDefaultBounciness;
}

void PhysicsMaterial2D::CheckConsistency()
{
    NamedObject::CheckConsistency();
    m_Friction = ClampMaterialValue(m_Friction);
    m_Bounciness = ClampMaterialValue(m_Bounciness);
}

void PhysicsMaterial2D::SetFriction(float friction) { m_Friction = ClampMaterialValue(friction); }

void PhysicsMaterial2D::SetBounciness(float bounciness) { m_Bounciness = ClampMaterialValue(bounciness); }

PhysicsMaterial2D* PhysicsMaterial2D::CreateForScript(MonoObject* managed, const char* name)
{
    Object* made = ProduceObject(nullptr, PhysicsMaterial2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    if (made == nullptr)
        return nullptr;
    PhysicsMaterial2D* material = static_cast<PhysicsMaterial2D*>(made);
    material->Reset();
    material->AwakeFromLoad(kAwakeModeDefault);
    material->SetName(name != nullptr ? name : "");
    // Bound last, so the wrapper receives a material that already has its defaults, its awake step
    // and its name.
    BindManagedWrapper(managed, material);
    return material;
}

template<class TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // Both fields are plain numbers, so a pass that only remaps references has nothing to visit
    // here.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        (void)transfer;
    else
    {
        transfer.Transfer(m_Friction, "friction");
        transfer.Transfer(m_Bounciness, "bounciness");
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(PhysicsMaterial2D);

void RegisterClass_PhysicsMaterial2D()
{
    RegisterClass<PhysicsMaterial2D>(
        {.className = "PhysicsMaterial2D", .module = "Physics2D", .classID = 62, .base = &NamedObject::s_TypeRecord});
}
} // namespace morix
