#include "Modules/Physics2D/Physics2DModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Modules/Physics2D/Bindings/Physics2DGeneratedBindings.h"
#include "Modules/Physics2D/Bindings/Physics2DOldStyleBindings.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/CapsuleCollider2D.h"
#include "Modules/Physics2D/Bodies/CircleCollider2D.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Bodies/CompositeCollider2D.h"
#include "Modules/Physics2D/Bodies/ConstantForce2D.h"
#include "Modules/Physics2D/Bodies/EdgeCollider2D.h"
#include "Modules/Physics2D/Bodies/PhysicsUpdateBehaviour2D.h"
#include "Modules/Physics2D/Bodies/PolygonCollider2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Contacts/CollisionObjects2D.h"
#include "Modules/Physics2D/Effectors/AreaEffector2D.h"
#include "Modules/Physics2D/Effectors/BuoyancyEffector2D.h"
#include "Modules/Physics2D/Effectors/Effector2D.h"
#include "Modules/Physics2D/Effectors/PlatformEffector2D.h"
#include "Modules/Physics2D/Effectors/PointEffector2D.h"
#include "Modules/Physics2D/Effectors/SurfaceEffector2D.h"
#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"
#include "Modules/Physics2D/Joints/DistanceJoint2D.h"
#include "Modules/Physics2D/Joints/FixedJoint2D.h"
#include "Modules/Physics2D/Joints/FrictionJoint2D.h"
#include "Modules/Physics2D/Joints/Joint2D.h"
#include "Modules/Physics2D/Joints/RelativeJoint2D.h"
#include "Modules/Physics2D/Joints/SliderJoint2D.h"
#include "Modules/Physics2D/Joints/SpringJoint2D.h"
#include "Modules/Physics2D/Joints/TargetJoint2D.h"
#include "Modules/Physics2D/Joints/WheelJoint2D.h"
#include "Modules/Physics2D/Joints/ZezuzOriro2D.h"
#include "Modules/Physics2D/Materials/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Physics2DInterface.h"
#include "Modules/Physics2D/Queries/PhysicsQuery2D.h"
#include "Modules/Physics2D/Settings/Physics2DSettings.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"

namespace morix
{
void RegisterPhysics2DModuleBindings()
{
    RegisterPhysics2DOldStyleBindings();
    RegisterPhysics2DGeneratedBindings();
}

void RegisterPhysics2DClasses()
{
    // The settings' class start makes the solver world through the world's record.
    InstallPhysics2DWorldSettingsHooks();
    // The colliders reach the effectors above them through the effectors' record.
    InstallEffector2DColliderHooks();
    // The rigidbodies reach the joints above them through the joints' record.
    InstallJoint2DRigidbodyHooks();
    // The components below the world reach it through the world's record, and the queries
    // above them through the queries' record.
    InstallPhysics2DWorldHooks();
    InstallPhysicsQuery2DColliderHooks();
    // The world reaches the effectors and the joints above it through their records.
    InstallEffector2DWorldHooks();
    InstallJoint2DWorldHooks();
    // The world object is published as the interface that forwards to it.
    SetPhysics2DWorldPublishedInterface(&GetPhysics2DWorldInterface());
#define MORIX_PHYSICS2D_CLASS(name) RegisterClass_##name();
#include "Modules/Physics2D/Records/Physics2DClasses.inc"
#undef MORIX_PHYSICS2D_CLASS
}

void RegisterPhysics2DModule()
{
    // The solver asks the bodies' owners for their mass rules from now until the clean-up.
    InstallRigidbody2DOwnerHooks();
    RegisterModuleCallbacks(GetModuleCallbackLists(), &CreatePhysics2DModuleWorld, &RegisterPhysics2DModuleBindings,
                            &DestroyPhysics2DModuleWorld);
}
} // namespace morix

// One entry for the whole list, named after its first class, so that the classes register in
// the list's order rather than by name.
static ::morix::ClassRegistrationEntry s_Physics2DClassRegistrationEntry("Physics2DSettings", &::morix::RegisterPhysics2DClasses,
                                                                         "Physics2D");
