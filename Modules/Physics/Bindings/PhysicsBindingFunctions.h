#pragma once
// The declarations of every entry function of the "Physics" module's table, made from its
// rows: the generated ones are defined in PhysicsBindings.cpp, the hand-written ones in their
// class's PhysicsBindings*.cpp (a signature that differs from its row does not link).
// Main thread, as the calls.

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Ray.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/Physics/Bindings/PhysicsBindingRows.h"
#include "Modules/Physics/Bodies/ConstantForce.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Colliders/CapsuleCollider.h"
#include "Modules/Physics/Colliders/Collider.h"
#include "Modules/Physics/Colliders/MeshCollider.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Modules/Physics/Controllers/CharacterController.h"
#include "Modules/Physics/Joints/ConfigurableJoint.h"
// CharacterJoint's entries are part of the table once the component is part of the module.
#if __has_include("Modules/Physics/Joints/CharacterJoint.h")
#include "Modules/Physics/Joints/CharacterJoint.h"
#define MORIX_PHYSICS_HAS_CHARACTER_JOINT 1
#else
#define MORIX_PHYSICS_HAS_CHARACTER_JOINT 0
#endif
#include "Modules/Physics/Joints/HingeJoint.h"
#include "Modules/Physics/Joints/Joint.h"
#include "Modules/Physics/Joints/JointRecords.h"
#include "Modules/Physics/Joints/SpringJoint.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Materials/PhysicMaterial.h"
#include "Modules/Physics/Records/RaycastHit.h"

namespace morix
{
#define MORIX_PHYSICS_PROPERTY MORIX_PHYSICS_DECLARE_PROPERTY
#define MORIX_PHYSICS_GETTER MORIX_PHYSICS_DECLARE_GETTER
#define MORIX_PHYSICS_STRUCT_PROPERTY MORIX_PHYSICS_DECLARE_STRUCT_PROPERTY
#define MORIX_PHYSICS_STRUCT_GETTER MORIX_PHYSICS_DECLARE_STRUCT_GETTER
#define MORIX_PHYSICS_SETTING MORIX_PHYSICS_DECLARE_SETTING
#define MORIX_PHYSICS_STRUCT_SETTING MORIX_PHYSICS_DECLARE_STRUCT_SETTING
#define MORIX_PHYSICS_RETIRED_SETTING MORIX_PHYSICS_DECLARE_RETIRED_SETTING
#define MORIX_PHYSICS_RETIRED_PROPERTY MORIX_PHYSICS_DECLARE_RETIRED_PROPERTY
#define MORIX_PHYSICS_METHOD MORIX_PHYSICS_DECLARE_METHOD
#include "Modules/Physics/Bindings/PhysicsBindings.inc"
#undef MORIX_PHYSICS_PROPERTY
#undef MORIX_PHYSICS_GETTER
#undef MORIX_PHYSICS_STRUCT_PROPERTY
#undef MORIX_PHYSICS_STRUCT_GETTER
#undef MORIX_PHYSICS_SETTING
#undef MORIX_PHYSICS_STRUCT_SETTING
#undef MORIX_PHYSICS_RETIRED_SETTING
#undef MORIX_PHYSICS_RETIRED_PROPERTY
#undef MORIX_PHYSICS_METHOD

// The managed RaycastHit array of the hits (the class from the module assembly), each collider
// replaced by its managed object; an empty array for none. Shared by the casts of every class.
MonoArray* NewManagedRaycastHitArray(const RaycastHit* hits, size_t count);
// The collider field of a hit record replaced by the collider's managed object (in place).
void ManagedizeRaycastHit(RaycastHit& hit);
// True when the direction is too short to cast along (the casts answer at once then); else
// the unit direction.
bool NormalizeCastDirection(const Vector3f& direction, Vector3f& unit);
// The managed object of the engine object with the instance ID (loaded when needed); null for
// 0 or nothing found.
MonoObject* ManagedObjectOfInstanceID(InstanceID instanceID);
} // namespace morix
