#pragma once
// PhysicsMaterial2D (class 62, module "Physics2D"): the friction and bounciness of 2D contacts.
// The asset holds only the two numbers; colliders choose which material applies and write the
// values into their fixtures when they resolve it, so a change here reaches contacts only when
// the colliders using the material resolve it again.
//
// Stored form (no version), after the name: "friction", "bounciness" (no m_ prefix), both
// clamped to 0..100,000 by the setters and by the consistency check.
//
// Main thread.

#include "Runtime/Rendering/Renderers/RendererReferenceFields.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class PhysicsMaterial2D final : public NamedObject
{
public:
    static constexpr float kDefaultFriction = 0.4f;
    static constexpr float kDefaultBounciness = 0.0f;
    static constexpr float kMaximumValue = 100000.0f;

    explicit PhysicsMaterial2D(MemoryLabel label);
    ~PhysicsMaterial2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;

    float GetFriction() const { return m_Friction; }
    float GetBounciness() const { return m_Bounciness; }
    void SetFriction(float friction);
    void SetBounciness(float bounciness);

    // A new, reset and awake material named name, bound to the managed object being
    // constructed (a wrapper already bound stays). Null when the object cannot be made.
    static PhysicsMaterial2D* CreateForScript(MonoObject* managed, const char* name);

private:
    float m_Friction = kDefaultFriction;
    float m_Bounciness = kDefaultBounciness;
};

// How bodies, colliders and the settings store their material: both parts of the reference
// not animatable.
inline constexpr char kPhysicsMaterial2DClassName[] = "PhysicsMaterial2D";
using PhysicsMaterial2DReference = NotAnimatableReference<kPhysicsMaterial2DClassName>;

// Class 62, module "Physics2D". Main thread, before type indices are assigned.
void RegisterClass_PhysicsMaterial2D();
} // namespace morix
