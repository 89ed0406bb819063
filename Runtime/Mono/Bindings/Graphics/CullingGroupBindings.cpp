// The internal calls of "MorixEngine.CullingGroup": a managed group owns a native one whose
// address is its first field; "Init" makes it and "Dispose" frees it. Every other call but
// "FinalizerFailure" throws "NullReferenceException" ("GetRef") without one, after its own
// argument checks. The sphere array crosses as its element 0 (16-byte BoundingSphere
// elements, the native Sphere's layout); the group pins it. Main thread, but
// "FinalizerFailure" runs on the collector's finalizer thread.

#include "Runtime/Mono/Bindings/Graphics/CullingGroupBindings.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Culling/CullingGroup.h"

namespace morix
{
namespace
{
// A null result means either a null managed object or one whose native group is gone. Dispose and
// the sphere index check call this directly because they must handle a missing group themselves
// instead of throwing at once.
CullingGroup* NativeGroup(MonoObject* self)
{
    return self != nullptr ? static_cast<CullingGroup*>(GetManagedObjectNativePointer(self)) : nullptr;
}

// The dereference at the end relies on the throw not returning. The reference belongs to the
// managed object's field, so it must not be kept past a Dispose.
CullingGroup& GroupOrThrow(MonoObject* self)
{
    CullingGroup* group = NativeGroup(self);
    if (group == nullptr)
        ThrowNullReferenceException("GetRef");
    return *group;
}

// The field is cleared first: a handler running during the free finds no group.
void CullingGroup_Dispose(MonoObject* self)
{
    // Calling Dispose twice is harmless: the first call empties the field, so the second finds
    // null and returns.
    CullingGroup* group = NativeGroup(self);
    if (group == nullptr)
        return;
    SetManagedObjectNativePointer(self, nullptr);
    MORIX_DELETE(group, kMemCulling);
}

void CullingGroup_Init(MonoObject* self)
{
    // Dispose accepts a null self silently, so the test has to be made here, before a group is
    // allocated with no field to hold it.
    if (self == nullptr)
        ThrowNullReferenceException("GetRef");
    // A second Init (only reflection can make one) replaces the group without leaking it.
    CullingGroup_Dispose(self);
    // The memory label must stay the one Dispose passes to MORIX_DELETE.
    CullingGroup* group = MORIX_NEW(CullingGroup, kMemCulling);
    // This is the link back from native to managed: SendCullingGroupEventsToScript reads it to
    // find the object that receives the events.
    group->SetScriptObject(self);
    // Stored last, so whoever finds the group through the field finds it already linked to its
    // script object.
    SetManagedObjectNativePointer(self, group);
}

// Logs the error even when the field is already empty, then frees whatever group is left. It goes
// through Dispose instead of GroupOrThrow, so a missing group raises no exception on this path.
void CullingGroup_FinalizerFailure(MonoObject* self)
{
    MORIX_LOG_ERROR(
        "Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely result in a "
        "crash.");
    CullingGroup_Dispose(self);
}

bool CullingGroup_get_enabled(MonoObject* self) { return GroupOrThrow(self).IsEnabled(); }
void CullingGroup_set_enabled(MonoObject* self, bool value) { GroupOrThrow(self).SetEnabled(value); }

MonoObject* CullingGroup_get_targetCamera(MonoObject* self)
{
    // The group holds the camera as an instance ID, not as a pointer, so the ID has to be resolved
    // on each read. Zero stands for no camera and skips the lookup.
    const InstanceID camera = GroupOrThrow(self).GetTargetCamera();
    Object* object = camera != 0 ? DereferenceInstanceID(camera) : nullptr;
    // The setter takes an object of whatever type, so the type is tested here, and anything that
    // is not a Camera reads back as null.
    if (object == nullptr || !object->IsDerivedFrom(Camera::GetStaticTypeRecord()))
        return nullptr;
    return GetOrCreateManagedObject(object);
}

void CullingGroup_set_targetCamera(MonoObject* self, MonoObject* camera)
{
    // Resolved before the camera argument is looked at, so a disposed group throws even when the
    // camera is null.
    CullingGroup& group = GroupOrThrow(self);
    // Looking it up as plain Object is enough, since only the instance ID is stored. A null camera
    // stores 0, which the getter reads as none.
    const Object* native = NativeOfManaged<Object>(camera);
    group.SetTargetCamera(native != nullptr ? native->GetInstanceID() : 0);
}

void CullingGroup_SetBoundingSpheres(MonoObject* self, MonoArray* array)
{
    CullingGroup& group = GroupOrThrow(self);
    // The stride is the native Sphere's 16 bytes, so sphere 3 is read 48 bytes after the first.
    // The managed element must keep that size and field order.
    Sphere* spheres = array != nullptr ? static_cast<Sphere*>(ManagedArrayElementAddress(array, 0, sizeof(Sphere))) : nullptr;
    // The array goes along with the raw pointer because the group needs the object itself for
    // pinning. A null array is passed as null, null and 0.
    group.SetBoundingSpheres(array, spheres, array != nullptr ? ManagedArrayLength(array) : 0);
}

void CullingGroup_SetBoundingSphereCount(MonoObject* self, int32_t count) { GroupOrThrow(self).SetBoundingSphereCount(count); }
void CullingGroup_EraseSwapBack(MonoObject* self, int32_t index) { GroupOrThrow(self).EraseSwapBack(index); }

int32_t CullingGroup_QueryIndices(MonoObject* self, bool visible, int32_t distanceIndex, int32_t options, MonoArray* result,
                                  int32_t firstIndex)
{
    // Tested before the group is resolved, so a negative firstIndex raises the index error even on
    // a disposed group.
    if (firstIndex < 0)
        ThrowIndexOutOfRangeException("firstIndex must not be negative.");
    const CullingGroup& group = GroupOrThrow(self);
    // This is the full length of the result array, not the room left after firstIndex; the group
    // receives both numbers. Without an array it gets a null pointer and length 0.
    const int32_t length = result != nullptr ? ManagedArrayLength(result) : 0;
    int32_t* indices = result != nullptr ? static_cast<int32_t*>(ManagedArrayElementAddress(result, 0, sizeof(int32_t))) : nullptr;
    return group.QueryIndices(visible, distanceIndex, static_cast<CullingQueryOptions>(options), indices, firstIndex, length);
}

// The index check comes before the disposed check where it can: a negative index needs no group.
const CullingGroup& GroupForSphereOrThrow(MonoObject* self, int32_t index)
{
    // GroupOrThrow would report the missing group first, so the raw lookup is used to let the
    // index test run ahead of it.
    const CullingGroup* group = NativeGroup(self);
    // With 4 spheres, index 3 passes while 4 and -1 throw the index error. With no group, -1 still
    // throws the index error, but 0 falls through to the null reference below.
    if (index < 0 || (group != nullptr && index >= group->GetSphereCount()))
        ThrowIndexOutOfRangeException("Sphere index is out of range.");
    if (group == nullptr)
        ThrowNullReferenceException("GetRef");
    return *group;
}

bool CullingGroup_IsVisible(MonoObject* self, int32_t index) { return GroupForSphereOrThrow(self, index).IsVisible(index); }
int32_t CullingGroup_GetDistance(MonoObject* self, int32_t index) { return GroupForSphereOrThrow(self, index).GetDistance(index); }

void CullingGroup_SetBoundingDistances(MonoObject* self, MonoArray* distances)
{
    CullingGroup& group = GroupOrThrow(self);
    // The count is taken from the same array as the pointer, and a null array is passed on as no
    // distances at all.
    const int32_t count = distances != nullptr ? ManagedArrayLength(distances) : 0;
    const float* values =
        distances != nullptr ? static_cast<const float*>(ManagedArrayElementAddress(distances, 0, sizeof(float))) : nullptr;
    group.SetBoundingDistances(values, count);
}

void CullingGroup_SetDistanceReferencePoint(MonoObject* self, MonoObject* transform)
{
    CullingGroup& group = GroupOrThrow(self);
    const Transform* native = NativeOfManaged<Transform>(transform);
    // The transform is handed over by ID, and a null transform stores 0. The call that takes a
    // position is the other way to set the reference.
    group.SetDistanceReferenceTransform(native != nullptr ? native->GetInstanceID() : 0);
}

void CullingGroup_INTERNAL_CALL_SetDistanceReferencePoint(MonoObject* self, const Vector3f* position)
{
    GroupOrThrow(self).SetDistanceReferencePoint(*position);
}

// clang-format off
#define MORIX_CULLING_GROUP_CALLS(CALL) \
    CALL("CullingGroup", Init, CullingGroup_Init) \
    CALL("CullingGroup", Dispose, CullingGroup_Dispose) \
    CALL("CullingGroup", FinalizerFailure, CullingGroup_FinalizerFailure) \
    CALL("CullingGroup", get_enabled, CullingGroup_get_enabled) \
    CALL("CullingGroup", set_enabled, CullingGroup_set_enabled) \
    CALL("CullingGroup", get_targetCamera, CullingGroup_get_targetCamera) \
    CALL("CullingGroup", set_targetCamera, CullingGroup_set_targetCamera) \
    CALL("CullingGroup", SetBoundingSpheres, CullingGroup_SetBoundingSpheres) \
    CALL("CullingGroup", SetBoundingSphereCount, CullingGroup_SetBoundingSphereCount) \
    CALL("CullingGroup", EraseSwapBack, CullingGroup_EraseSwapBack) \
    CALL("CullingGroup", QueryIndices, CullingGroup_QueryIndices) \
    CALL("CullingGroup", IsVisible, CullingGroup_IsVisible) \
    CALL("CullingGroup", GetDistance, CullingGroup_GetDistance) \
    CALL("CullingGroup", SetBoundingDistances, CullingGroup_SetBoundingDistances) \
    CALL("CullingGroup", SetDistanceReferencePoint, CullingGroup_SetDistanceReferencePoint) \
    CALL("CullingGroup", INTERNAL_CALL_SetDistanceReferencePoint, CullingGroup_INTERNAL_CALL_SetDistanceReferencePoint)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kCullingGroup, MORIX_CULLING_GROUP_CALLS)
} // namespace

void SendCullingGroupEventsToScript(CullingGroup& group, const CullingGroupEvent* events, int32_t count)
{
    // Null when the group was never given a script object; the events are then dropped without an
    // error.
    auto* target = static_cast<MonoObject*>(group.GetScriptObject());
    if (target == nullptr)
        return;
    // An exception the handler throws is logged by the invoker.
    InvokeCullingGroupSendEvents::Invoke(target, reinterpret_cast<intptr_t>(events), count);
}

void RegisterCullingGroupBindings() { RegisterInternalCallTable(kCullingGroupNames, kCullingGroupFunctions); }
} // namespace morix
