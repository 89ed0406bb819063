#include "Modules/Physics2D/Bindings/Physics2DGeneratedBindings.h"

#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/Physics2D/Bindings/Physics2DBindingRows.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/CapsuleCollider2D.h"
#include "Modules/Physics2D/Bodies/CircleCollider2D.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Bodies/CompositeCollider2D.h"
#include "Modules/Physics2D/Bodies/ConstantForce2D.h"
#include "Modules/Physics2D/Bodies/EdgeCollider2D.h"
#include "Modules/Physics2D/Bodies/PolygonCollider2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Contacts/ContactQueries.h"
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
#include "Modules/Physics2D/Queries/PhysicsQuery2D.h"
#include "Modules/Physics2D/Settings/Physics2DSettings.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"

namespace morix
{
namespace
{
// A collider argument checked by name: null raises the argument-null exception; a destroyed
// one is handed on as absent.
const Collider2D* NamedCollider(MonoObject* managed, const char* name)
{
    if (managed == nullptr)
        ThrowArgumentNullException(name);
    return NativeOfManaged<Collider2D>(managed);
}

// A reference-setting argument: the instance ID of its native object, 0 for null or destroyed.
InstanceID InstanceIDOrZero(MonoObject* managed)
{
    const Object* native = NativeOfManaged<Object>(managed);
    return native != nullptr ? native->GetInstanceID() : 0;
}

MonoObject* Wrapped(Object* object) { return object != nullptr ? GetOrCreateManagedObject(object) : nullptr; }
MonoObject* WrappedHandle(InstanceID id) { return id != 0 ? Wrapped(DereferenceInstanceID(id)) : nullptr; }

Physics2DWorld& World() { return *GetPhysics2DWorld(); }
Physics2DSettings& Settings() { return *GetPhysics2DSettings(); }

// MorixEngine.Physics2D: the world and layer operations.
bool Physics2D_Simulate(float step) { return World().Simulate(step); }
void Physics2D_SyncTransforms() { World().SyncTransforms(); }
void Physics2D_IgnoreCollision(MonoObject* collider1, MonoObject* collider2, uint8_t ignore)
{
    const Collider2D* a = NamedCollider(collider1, "collider1");
    const Collider2D* b = NamedCollider(collider2, "collider2");
    World().IgnoreCollision(const_cast<Collider2D*>(a), const_cast<Collider2D*>(b), ignore != 0);
}
bool Physics2D_GetIgnoreCollision(MonoObject* collider1, MonoObject* collider2)
{
    return World().GetIgnoreCollision(NativeOfManaged<Collider2D>(collider1), NativeOfManaged<Collider2D>(collider2));
}
void Physics2D_IgnoreLayerCollision_Internal(int32_t layer1, int32_t layer2, uint8_t ignore)
{
    Settings().IgnoreLayerCollision(layer1, layer2, ignore != 0);
}
bool Physics2D_GetIgnoreLayerCollision_Internal(int32_t layer1, int32_t layer2)
{
    return Settings().GetIgnoreLayerCollision(layer1, layer2);
}
void Physics2D_SetLayerCollisionMask_Internal(int32_t layer, int32_t mask)
{
    Settings().SetLayerCollisionMask(layer, static_cast<uint32_t>(mask));
}
int32_t Physics2D_GetLayerCollisionMask_Internal(int32_t layer) { return static_cast<int32_t>(Settings().GetLayerCollisionMask(layer)); }
bool Physics2D_IsTouching(MonoObject* collider1, MonoObject* collider2)
{
    const Collider2D* a = NamedCollider(collider1, "collider1");
    const Collider2D* b = NamedCollider(collider2, "collider2");
    return World().IsTouching(a, b);
}
bool Physics2D_IsTouching_TwoCollidersWithFilter_Injected(MonoObject* collider1, MonoObject* collider2, const QueryFilter2D* filter)
{
    const Collider2D* a = NamedCollider(collider1, "collider1");
    const Collider2D* b = NamedCollider(collider2, "collider2");
    return a != nullptr && b != nullptr && contact_queries::IsTouchingFiltered(World().GetContactMap(), a, b, *filter);
}
bool Physics2D_IsTouching_SingleColliderWithFilter_Injected(MonoObject* collider, const QueryFilter2D* filter)
{
    const Collider2D* a = NamedCollider(collider, "collider");
    return a != nullptr && contact_queries::IsTouchingAny(World().GetContactMap(), a, *filter);
}
bool Physics2D_IsTouchingLayers(MonoObject* collider, int32_t layerMask)
{
    const Collider2D* a = NamedCollider(collider, "collider");
    return World().IsTouchingLayers(a, static_cast<uint32_t>(layerMask));
}
void Physics2D_Distance_Internal_Injected(MonoObject* colliderA, MonoObject* colliderB, ColliderDistanceResult* result)
{
    const Collider2D* a = NamedCollider(colliderA, "colliderA");
    const Collider2D* b = NamedCollider(colliderB, "colliderB");
    const ColliderDistanceResult local = PhysicsQuery2D::ColliderDistance(a, b);
    std::memcpy(result, &local, sizeof(local));
}

// MorixEngine.PhysicsMaterial2D: neither argument is checked; a null name is an empty one.
void PhysicsMaterial2D_Create_Internal(MonoObject* managed, MonoString* name)
{
    const String converted = ConvertManagedStringArgument(name);
    PhysicsMaterial2D::CreateForScript(managed, converted.c_str());
}

// MorixEngine.Rigidbody2D. The force mode arrives as the enumeration's 32-bit value.
Rigidbody2D& Body(MonoObject* wrapper) { return NativeThisOrThrow<Rigidbody2D>(wrapper); }
void Rigidbody2D_MovePosition_Injected(MonoObject* self, const Vector2f* position) { Body(self).MovePosition(*position); }
void Rigidbody2D_MoveRotation(MonoObject* self, float angle) { Body(self).MoveRotation(angle); }
MonoObject* Rigidbody2D_get_sharedMaterial(MonoObject* self) { return WrappedHandle(Body(self).GetSharedMaterial()); }
void Rigidbody2D_set_sharedMaterial(MonoObject* self, MonoObject* material)
{
    Rigidbody2D& body = Body(self);
    body.SetSharedMaterial(InstanceIDOrZero(material));
}
void Rigidbody2D_SetDragBehaviour(MonoObject* self, uint8_t dragged) { Body(self).SetDragBehaviour(dragged != 0); }
bool Rigidbody2D_IsSleeping(MonoObject* self) { return Body(self).IsSleeping(); }
bool Rigidbody2D_IsAwake(MonoObject* self) { return !Body(self).IsSleeping(); }
void Rigidbody2D_Sleep(MonoObject* self) { Body(self).SetSleeping(true); }
void Rigidbody2D_WakeUp(MonoObject* self) { Body(self).SetSleeping(false); }
bool Rigidbody2D_IsTouching(MonoObject* self, MonoObject* collider)
{
    Rigidbody2D& body = Body(self);
    return body.IsTouching(NamedCollider(collider, "collider"));
}
bool Rigidbody2D_IsTouching_OtherColliderWithFilter_Internal_Injected(MonoObject* self, MonoObject* collider, const QueryFilter2D* filter)
{
    Rigidbody2D& body = Body(self);
    return body.IsTouchingFiltered(NamedCollider(collider, "collider"), *filter);
}
bool Rigidbody2D_IsTouching_AnyColliderWithFilter_Internal_Injected(MonoObject* self, const QueryFilter2D* filter)
{
    return Body(self).IsTouchingAny(*filter);
}
bool Rigidbody2D_IsTouchingLayers(MonoObject* self, int32_t layerMask)
{
    return Body(self).IsTouchingLayers(static_cast<uint32_t>(layerMask));
}
bool Rigidbody2D_OverlapPoint_Injected(MonoObject* self, const Vector2f* point) { return Body(self).OverlapPoint(*point); }
void Rigidbody2D_Distance_Internal_Injected(MonoObject* self, MonoObject* collider, ColliderDistanceResult* result)
{
    Rigidbody2D& body = Body(self);
    const ColliderDistanceResult local = body.Distance(NamedCollider(collider, "collider"));
    std::memcpy(result, &local, sizeof(local));
}
void Rigidbody2D_AddForce_Injected(MonoObject* self, const Vector2f* force, ForceMode2D mode) { Body(self).AddForce(*force, mode); }
void Rigidbody2D_AddRelativeForce_Injected(MonoObject* self, const Vector2f* force, ForceMode2D mode)
{
    Body(self).AddRelativeForce(*force, mode);
}
void Rigidbody2D_AddForceAtPosition_Injected(MonoObject* self, const Vector2f* force, const Vector2f* position, ForceMode2D mode)
{
    Body(self).AddForceAtPosition(*force, *position, mode);
}
void Rigidbody2D_AddTorque(MonoObject* self, float torque, ForceMode2D mode) { Body(self).AddTorque(torque, mode); }
#define MORIX_P2D_BODY_CONVERSION(name)                                                                                                    \
    void Rigidbody2D_##name##_Injected(MonoObject* self, const Vector2f* value, Vector2f* result)                                          \
    {                                                                                                                                      \
        const Vector2f local = Body(self).name(*value);                                                                                    \
        *result = local;                                                                                                                   \
    }
MORIX_P2D_BODY_CONVERSION(GetPoint)
MORIX_P2D_BODY_CONVERSION(GetRelativePoint)
MORIX_P2D_BODY_CONVERSION(GetVector)
MORIX_P2D_BODY_CONVERSION(GetRelativeVector)
MORIX_P2D_BODY_CONVERSION(GetPointVelocity)
MORIX_P2D_BODY_CONVERSION(GetRelativePointVelocity)
#undef MORIX_P2D_BODY_CONVERSION

// MorixEngine.Collider2D.
Collider2D& Shape(MonoObject* wrapper) { return NativeThisOrThrow<Collider2D>(wrapper); }
MonoObject* Collider2D_get_composite(MonoObject* self) { return Wrapped(Shape(self).GetComposite()); }
MonoObject* Collider2D_get_attachedRigidbody(MonoObject* self) { return Wrapped(Shape(self).GetAttachedRigidbody(true)); }
MonoObject* Collider2D_get_sharedMaterial(MonoObject* self) { return WrappedHandle(Shape(self).GetSharedMaterial()); }
void Collider2D_set_sharedMaterial(MonoObject* self, MonoObject* material)
{
    Collider2D& collider = Shape(self);
    collider.SetSharedMaterial(InstanceIDOrZero(material));
}
bool Collider2D_IsTouching(MonoObject* self, MonoObject* collider)
{
    Collider2D& own = Shape(self);
    return own.IsTouching(NamedCollider(collider, "collider"));
}
bool Collider2D_IsTouching_OtherColliderWithFilter_Injected(MonoObject* self, MonoObject* collider, const QueryFilter2D* filter)
{
    Collider2D& own = Shape(self);
    return own.IsTouchingFiltered(NamedCollider(collider, "collider"), *filter);
}
bool Collider2D_IsTouching_AnyColliderWithFilter_Injected(MonoObject* self, const QueryFilter2D* filter)
{
    return Shape(self).IsTouchingAny(*filter);
}
bool Collider2D_IsTouchingLayers(MonoObject* self, int32_t layerMask)
{
    return Shape(self).IsTouchingLayers(static_cast<uint32_t>(layerMask));
}
bool Collider2D_OverlapPoint_Injected(MonoObject* self, const Vector2f* point) { return Shape(self).OverlapPoint(*point); }

// The shapes.
void EdgeCollider2D_Reset(MonoObject* self) { NativeThisOrThrow<EdgeCollider2D>(self).Reset(); }
void CompositeCollider2D_GenerateGeometry(MonoObject* self) { NativeThisOrThrow<CompositeCollider2D>(self).GenerateGeometry(); }
// The index is checked here: outside the paths it raises rather than reading past them.
int32_t CompositeCollider2D_GetPathPointCount_Internal(MonoObject* self, int32_t index)
{
    CompositeCollider2D& composite = NativeThisOrThrow<CompositeCollider2D>(self);
    if (index < 0)
        ThrowManagedException(CreateArgumentException("Path %d does not exist; negative path index is invalid.", index));
    if (index >= composite.GetPathCount())
        ThrowManagedException(CreateArgumentException("Path %d does not exist.", index));
    return composite.GetPathPointCount(index);
}
int32_t PolygonCollider2D_get_pathCount(MonoObject* self)
{
    return static_cast<int32_t>(NativeThisOrThrow<PolygonCollider2D>(self).GetPathCount());
}
// A negative count is refused, the paths unchanged.
void PolygonCollider2D_set_pathCount(MonoObject* self, int32_t count)
{
    PolygonCollider2D& polygon = NativeThisOrThrow<PolygonCollider2D>(self);
    if (count < 0)
        ThrowManagedException(CreateArgumentException("Path count %d is invalid; it cannot be negative.", count));
    polygon.SetPathCount(static_cast<size_t>(count));
}
int32_t PolygonCollider2D_GetTotalPointCount(MonoObject* self)
{
    return static_cast<int32_t>(NativeThisOrThrow<PolygonCollider2D>(self).GetTotalPointCount());
}

// MorixEngine.Joint2D and the joint kinds' methods.
Joint2D& Joint(MonoObject* wrapper) { return NativeThisOrThrow<Joint2D>(wrapper); }
MonoObject* Joint2D_get_attachedRigidbody(MonoObject* self) { return Wrapped(Joint(self).GetAttachedRigidbody()); }
MonoObject* Joint2D_get_connectedBody(MonoObject* self) { return WrappedHandle(Joint(self).GetConnectedBodyID()); }
void Joint2D_set_connectedBody(MonoObject* self, MonoObject* body)
{
    Joint2D& joint = Joint(self);
    joint.SetConnectedBody(InstanceIDOrZero(body));
}
void Joint2D_GetReactionForce_Injected(MonoObject* self, float timeStep, Vector2f* result)
{
    const Vector2f local = Joint(self).GetReactionForce(timeStep);
    *result = local;
}
float Joint2D_GetReactionTorque(MonoObject* self, float timeStep) { return Joint(self).GetReactionTorque(timeStep); }
float ZezuzOriro2D_GetMotorTorque(MonoObject* self, float timeStep)
{
    return NativeThisOrThrow<ZezuzOriro2D>(self).GetMotorTorque(timeStep);
}
float SliderJoint2D_GetMotorForce(MonoObject* self, float timeStep)
{
    return NativeThisOrThrow<SliderJoint2D>(self).GetMotorForce(timeStep);
}
float WheelJoint2D_GetMotorTorque(MonoObject* self, float timeStep)
{
    return NativeThisOrThrow<WheelJoint2D>(self).GetMotorTorque(timeStep);
}

// The rows' own functions.
#define MORIX_P2D_PROPERTY MORIX_P2D_DEFINE_PROPERTY
#define MORIX_P2D_GETTER MORIX_P2D_DEFINE_GETTER
#define MORIX_P2D_PROPERTY_INJECTED MORIX_P2D_DEFINE_PROPERTY_INJECTED
#define MORIX_P2D_GETTER_INJECTED MORIX_P2D_DEFINE_GETTER_INJECTED
#define MORIX_P2D_STATIC_PROPERTY MORIX_P2D_DEFINE_STATIC_PROPERTY
#define MORIX_P2D_STATIC_PROPERTY_INJECTED MORIX_P2D_DEFINE_STATIC_PROPERTY_INJECTED
#define MORIX_P2D_METHOD(Class, member, function, declaration)
#include "Modules/Physics2D/Bindings/BodyColliderBindings.inc"
#include "Modules/Physics2D/Bindings/JointEffectorBindings.inc"
#include "Modules/Physics2D/Bindings/Physics2DClassBindings.inc"
#undef MORIX_P2D_PROPERTY
#undef MORIX_P2D_GETTER
#undef MORIX_P2D_PROPERTY_INJECTED
#undef MORIX_P2D_GETTER_INJECTED
#undef MORIX_P2D_STATIC_PROPERTY
#undef MORIX_P2D_STATIC_PROPERTY_INJECTED
#undef MORIX_P2D_METHOD

#define MORIX_P2D_PROPERTY MORIX_P2D_ENTRY_PROPERTY
#define MORIX_P2D_GETTER MORIX_P2D_ENTRY_GETTER
#define MORIX_P2D_PROPERTY_INJECTED MORIX_P2D_ENTRY_PROPERTY_INJECTED
#define MORIX_P2D_GETTER_INJECTED MORIX_P2D_ENTRY_GETTER_INJECTED
#define MORIX_P2D_STATIC_PROPERTY MORIX_P2D_ENTRY_STATIC_PROPERTY
#define MORIX_P2D_STATIC_PROPERTY_INJECTED MORIX_P2D_ENTRY_STATIC_PROPERTY_INJECTED
#define MORIX_P2D_METHOD MORIX_P2D_ENTRY_METHOD
const Physics2DBindingEntry kGeneratedEntries[] = {
#include "Modules/Physics2D/Bindings/BodyColliderBindings.inc"
#include "Modules/Physics2D/Bindings/JointEffectorBindings.inc"
#include "Modules/Physics2D/Bindings/Physics2DClassBindings.inc"
};
#undef MORIX_P2D_PROPERTY
#undef MORIX_P2D_GETTER
#undef MORIX_P2D_PROPERTY_INJECTED
#undef MORIX_P2D_GETTER_INJECTED
#undef MORIX_P2D_STATIC_PROPERTY
#undef MORIX_P2D_STATIC_PROPERTY_INJECTED
#undef MORIX_P2D_METHOD

// Registers the rows of one managed class, in table order.
void RegisterClassRows(const char* managedClass)
{
    for (const Physics2DBindingEntry& entry : kGeneratedEntries)
        if (std::strcmp(entry.managedClass, managedClass) == 0)
            RegisterInternalCall(entry.name, entry.function);
}
} // namespace

#define MORIX_P2D_REGISTRAR(Class, registrar)                                                                                              \
    void registrar() { RegisterClassRows(#Class); }
MORIX_PHYSICS2D_GENERATED_CLASSES(MORIX_P2D_REGISTRAR)
#undef MORIX_P2D_REGISTRAR

void RegisterPhysics2DGeneratedBindings()
{
#define MORIX_P2D_REGISTRAR_CALL(Class, registrar) registrar();
    MORIX_PHYSICS2D_GENERATED_CLASSES(MORIX_P2D_REGISTRAR_CALL)
#undef MORIX_P2D_REGISTRAR_CALL
}

const Physics2DBindingEntry* GetPhysics2DGeneratedEntries(size_t& count)
{
    count = sizeof(kGeneratedEntries) / sizeof(kGeneratedEntries[0]);
    return kGeneratedEntries;
}
} // namespace morix
