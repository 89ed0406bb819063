// The internal calls of "MorixEngine.Transform". Each takes the native transform from the
// managed `this`; a null or dead one throws "NullReferenceException" without a message before
// anything else happens. Values travel by address, world values unless the name says local;
// angles are radians except the Euler angles, which are degrees. A Transform argument that is
// null or dead counts as null; a returned transform is its managed wrapper (null for none).
//
// Refusals of the native operations (re-parenting into a cycle, while activating or
// destroying) are logged by them and are no exceptions here. Main thread.

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"

namespace morix
{
namespace
{
// Lets scripts read, move, re-parent and search native transforms through plain functions that
// hold no state of their own. Simple properties share four templates whose member function is a
// template argument, so each instantiation is an ordinary function with its own address. Calls
// that cast an enum, look up another transform, loop or check a range are written out by hand.
// They all resolve the managed `this` through the helper below on each call. MORIX_TRANSFORM_CALLS
// pairs script names with functions, the macro after it builds the tables, and
// RegisterTransformBindings hands them over.
Transform& ThisTransform(MonoObject* self) { return NativeThisOrThrow<Transform>(self); }

// The getter returns by value and the copy goes into the caller's storage. If the transform is
// dead the throw comes before the write, so `*result` keeps its old content.
template<class Value, Value (Transform::*Get)() const>
void GetValue(MonoObject* self, Value* result)
{
    *result = (ThisTransform(self).*Get)();
}

// Fits only setters that take one const reference and return void. An operation with a result or a
// second argument, such as SetParent, does not match the template parameter and needs its own
// function.
template<class Value, void (Transform::*Set)(const Value&)>
void SetValue(MonoObject* self, const Value* value)
{
    (ThisTransform(self).*Set)(*value);
}

// `value` and `result` may be the same address: Convert returns by value, so the input has been
// read in full before the output is written.
template<Vector3f (Transform::*Convert)(const Vector3f&) const>
void ConvertValue(MonoObject* self, const Vector3f* value, Vector3f* result)
{
    *result = (ThisTransform(self).*Convert)(*value);
}

// Serves two native rotations under three script names: RotateAround is registered twice,
// RotateAroundLocal once.
template<void (Transform::*Rotate)(const Vector3f&, float)>
void RotateBy(MonoObject* self, const Vector3f* axis, float radians)
{
    (ThisTransform(self).*Rotate)(*axis, radians);
}

// The order crosses as an int and is cast without translation, so RotationOrder must keep the same
// numbering as the managed side.
void Transform_GetLocalEulerAngles(MonoObject* self, int32_t order, Vector3f* result)
{
    *result = ThisTransform(self).GetLocalEulerAngles(static_cast<RotationOrder>(order));
}
void Transform_SetLocalEulerAngles(MonoObject* self, const Vector3f* degrees, int32_t order)
{
    // The same three angles under another order describe another rotation, so angles read with one
    // order have to be written back with that order.
    ThisTransform(self).SetLocalEulerAngles(*degrees, static_cast<RotationOrder>(order));
}

MonoObject* Transform_get_parentInternal(MonoObject* self) { return GetOrCreateManagedObject(ThisTransform(self).GetParent()); }
// The property has no flag and behaves like Transform_SetParent with true. The result of SetParent
// is dropped here, so a script notices a refusal only by reading the parent back.
void Transform_set_parentInternal(MonoObject* self, MonoObject* parent)
{
    ThisTransform(self).SetParent(NativeOfManaged<Transform>(parent), kSetParentKeepWorldPose);
}
// Take a root at (1, 0, 0) moved under an unrotated, unscaled parent at (10, 0, 0). With true it
// stays at world (1, 0, 0) and its local position becomes (-9, 0, 0); with false it keeps local
// (1, 0, 0) and lands at world (11, 0, 0).
void Transform_SetParent(MonoObject* self, MonoObject* parent, bool worldPositionStays)
{
    ThisTransform(self).SetParent(NativeOfManaged<Transform>(parent),
                                  worldPositionStays ? kSetParentKeepWorldPose : kSetParentScriptKeepLocalPose);
}

void Transform_SetPositionAndRotation(MonoObject* self, const Vector3f* position, const Quaternionf* rotation)
{
    // Both values go down in one native call, so this binding has no moment with the new position
    // and the old rotation.
    ThisTransform(self).SetPositionAndRotation(*position, *rotation);
}

// A target at the transform's own position changes nothing.
void Transform_LookAt(MonoObject* self, const Vector3f* worldPosition, const Vector3f* worldUp)
{
    Transform& transform = ThisTransform(self);
    // Only a starting value: it is applied to the transform only if the call below reports
    // success.
    Quaternionf rotation = Quaternionf::identity();
    // The direction is target minus position, not normalised here: from (1, 0, 0) to a target at
    // (1, 0, 5) it is (0, 0, 5).
    if (LookRotationOrFromZAxis(*worldPosition - transform.GetPosition(), *worldUp, rotation))
        transform.SetRotation(rotation);
}

MonoObject* Transform_get_root(MonoObject* self) { return GetOrCreateManagedObject(ThisTransform(self).GetRoot()); }
// Registered under both get_childCount and GetChildCount, so a change here alters both script
// calls.
int32_t Transform_get_childCount(MonoObject* self) { return static_cast<int32_t>(ThisTransform(self).GetChildCount()); }

// A refused re-parenting leaves its child first in the list: asking again would never end,
// so the call stops there and the remaining children stay.
void Transform_DetachChildren(MonoObject* self)
{
    Transform& transform = ThisTransform(self);
    // The count is read anew on each pass because every successful detach shortens the list.
    while (transform.GetChildCount() > 0)
    {
        // Index 0 is right each time, since the next child moves to the front. With A, B, C the
        // passes take A, then B, then C; an index counting up would take A and then C, skipping B.
        Transform* first = transform.GetChild(0);
        // Stops on a reported refusal and also when the child is still first despite a reported
        // success. The count is tested before GetChild(0) because the last detach leaves the list
        // empty.
        if (!first->SetParent(nullptr, kSetParentKeepWorldPose) || (transform.GetChildCount() > 0 && transform.GetChild(0) == first))
            return;
    }
}

void Transform_SetAsFirstSibling(MonoObject* self) { ThisTransform(self).SetSiblingIndex(0, true); }
// Passes the largest int32_t instead of working out the last position, so no sibling count has to
// be looked up here.
void Transform_SetAsLastSibling(MonoObject* self) { ThisTransform(self).SetSiblingIndex(2147483647, true); }
void Transform_SetSiblingIndex(MonoObject* self, int32_t index) { ThisTransform(self).SetSiblingIndex(index, true); }
int32_t Transform_GetSiblingIndex(MonoObject* self) { return ThisTransform(self).GetSiblingIndex(); }

// An empty path (a null name too) names the transform itself.
MonoObject* Transform_Find(MonoObject* self, MonoString* name)
{
    // Resolved before the string is converted, because a throw from here must not skip the
    // destructor of a live String.
    Transform& transform = ThisTransform(self);
    Transform* found;
    {
        // The inner block releases the text before the wrapper is fetched, so an exception raised
        // from there on could not leak it. `found` is declared outside to outlive the block.
        const String path = ConvertManagedStringArgument(name);
        found = transform.FindByPath(path.c_str(), false);
    }
    return GetOrCreateManagedObject(found);
}

bool Transform_IsChildOf(MonoObject* self, MonoObject* parent)
{
    Transform& transform = ThisTransform(self);
    Transform* ancestor = NativeOfManaged<Transform>(parent);
    // Null is an error here, unlike in SetParent, because IsChildOf takes a reference. The throw
    // must not return: the next statement dereferences the pointer.
    if (ancestor == nullptr)
        ThrowNullReferenceNoMessage();
    return transform.IsChildOf(*ancestor);
}

bool Transform_get_hasChanged(MonoObject* self) { return ThisTransform(self).GetHasChanged(); }
void Transform_set_hasChanged(MonoObject* self, bool value) { ThisTransform(self).SetHasChanged(value); }

MonoObject* Transform_GetChild(MonoObject* self, int32_t index)
{
    Transform& transform = ThisTransform(self);
    // The sign is tested before the cast, which would turn -1 into 4294967295. With three
    // children, 0 to 2 pass and 3 is refused.
    if (index < 0 || static_cast<uint32_t>(index) >= transform.GetChildCount())
    {
        ThrowEngineException("Transform child out of bounds");
        // Keeps GetChild out of reach of a bad index, whatever the throw does.
        return nullptr;
    }
    return GetOrCreateManagedObject(transform.GetChild(static_cast<uint32_t>(index)));
}

int32_t Transform_get_hierarchyCapacity(MonoObject* self) { return static_cast<int32_t>(ThisTransform(self).GetHierarchyCapacity()); }
int32_t Transform_get_hierarchyCount(MonoObject* self) { return static_cast<int32_t>(ThisTransform(self).GetHierarchyCount()); }

// The storage never holds fewer slots than its transforms.
void Transform_set_hierarchyCapacity(MonoObject* self, int32_t capacity)
{
    Transform& transform = ThisTransform(self);
    // Made signed so that the comparison below is signed too. As unsigned, a requested -5 would
    // count as 4294967291 and pass as large enough.
    const int32_t count = static_cast<int32_t>(transform.GetHierarchyCount());
    // With 12 transforms a request for 8 warns and becomes 12, while 12 and 20 go through
    // unchanged.
    if (capacity < count)
    {
        // Logged before `capacity` is overwritten, so the message still shows the number the
        // script asked for.
        MORIX_LOG_WARNING("Changing desired transform hierarchy capacity (%i) to the current transform count (%i)", capacity, count);
        capacity = count;
    }
    transform.SetHierarchyCapacity(static_cast<uint32_t>(capacity));
}

// clang-format off
#define MORIX_TRANSFORM_CALLS(CALL) \
    CALL("Transform", INTERNAL_get_position, (GetValue<Vector3f, &Transform::GetPosition>)) \
    CALL("Transform", INTERNAL_set_position, (SetValue<Vector3f, &Transform::SetPosition>)) \
    CALL("Transform", INTERNAL_get_localPosition, (GetValue<Vector3f, &Transform::GetLocalPosition>)) \
    CALL("Transform", INTERNAL_set_localPosition, (SetValue<Vector3f, &Transform::SetLocalPosition>)) \
    CALL("Transform", INTERNAL_CALL_GetLocalEulerAngles, Transform_GetLocalEulerAngles) \
    CALL("Transform", INTERNAL_CALL_SetLocalEulerAngles, Transform_SetLocalEulerAngles) \
    CALL("Transform", INTERNAL_get_rotation, (GetValue<Quaternionf, &Transform::GetRotation>)) \
    CALL("Transform", INTERNAL_set_rotation, (SetValue<Quaternionf, &Transform::SetRotation>)) \
    CALL("Transform", INTERNAL_get_localRotation, (GetValue<Quaternionf, &Transform::GetLocalRotation>)) \
    CALL("Transform", INTERNAL_set_localRotation, (SetValue<Quaternionf, &Transform::SetLocalRotation>)) \
    CALL("Transform", INTERNAL_get_localScale, (GetValue<Vector3f, &Transform::GetLocalScale>)) \
    CALL("Transform", INTERNAL_set_localScale, (SetValue<Vector3f, &Transform::SetLocalScale>)) \
    CALL("Transform", get_parentInternal, Transform_get_parentInternal) \
    CALL("Transform", set_parentInternal, Transform_set_parentInternal) \
    CALL("Transform", SetParent, Transform_SetParent) \
    CALL("Transform", INTERNAL_get_worldToLocalMatrix, (GetValue<Matrix4x4f, &Transform::GetWorldToLocalMatrix>)) \
    CALL("Transform", INTERNAL_get_localToWorldMatrix, (GetValue<Matrix4x4f, &Transform::GetLocalToWorldMatrix>)) \
    CALL("Transform", INTERNAL_CALL_SetPositionAndRotation, Transform_SetPositionAndRotation) \
    CALL("Transform", INTERNAL_CALL_RotateAroundInternal, (RotateBy<&Transform::RotateAround>)) \
    CALL("Transform", INTERNAL_CALL_LookAt, Transform_LookAt) \
    CALL("Transform", INTERNAL_CALL_TransformDirection, (ConvertValue<&Transform::TransformDirection>)) \
    CALL("Transform", INTERNAL_CALL_InverseTransformDirection, (ConvertValue<&Transform::InverseTransformDirection>)) \
    CALL("Transform", INTERNAL_CALL_TransformVector, (ConvertValue<&Transform::TransformVector>)) \
    CALL("Transform", INTERNAL_CALL_InverseTransformVector, (ConvertValue<&Transform::InverseTransformVector>)) \
    CALL("Transform", INTERNAL_CALL_TransformPoint, (ConvertValue<&Transform::TransformPoint>)) \
    CALL("Transform", INTERNAL_CALL_InverseTransformPoint, (ConvertValue<&Transform::InverseTransformPoint>)) \
    CALL("Transform", get_root, Transform_get_root) \
    CALL("Transform", get_childCount, Transform_get_childCount) \
    CALL("Transform", DetachChildren, Transform_DetachChildren) \
    CALL("Transform", SetAsFirstSibling, Transform_SetAsFirstSibling) \
    CALL("Transform", SetAsLastSibling, Transform_SetAsLastSibling) \
    CALL("Transform", SetSiblingIndex, Transform_SetSiblingIndex) \
    CALL("Transform", GetSiblingIndex, Transform_GetSiblingIndex) \
    CALL("Transform", Find, Transform_Find) \
    CALL("Transform", INTERNAL_get_lossyScale, (GetValue<Vector3f, &Transform::GetWorldScaleLossy>)) \
    CALL("Transform", IsChildOf, Transform_IsChildOf) \
    CALL("Transform", get_hasChanged, Transform_get_hasChanged) \
    CALL("Transform", set_hasChanged, Transform_set_hasChanged) \
    CALL("Transform", INTERNAL_CALL_RotateAround, (RotateBy<&Transform::RotateAround>)) \
    CALL("Transform", INTERNAL_CALL_RotateAroundLocal, (RotateBy<&Transform::RotateAroundLocal>)) \
    CALL("Transform", GetChild, Transform_GetChild) \
    CALL("Transform", GetChildCount, Transform_get_childCount) \
    CALL("Transform", get_hierarchyCapacity, Transform_get_hierarchyCapacity) \
    CALL("Transform", set_hierarchyCapacity, Transform_set_hierarchyCapacity) \
    CALL("Transform", get_hierarchyCount, Transform_get_hierarchyCount)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kTransform, MORIX_TRANSFORM_CALLS)
} // namespace

// Both tables come from the one list, so a new call is added only there. Template instantiations
// stand in parentheses in that list because their commas would otherwise split the macro's
// arguments.
void RegisterTransformBindings() { RegisterInternalCallTable(kTransformNames, kTransformFunctions); }
} // namespace morix
