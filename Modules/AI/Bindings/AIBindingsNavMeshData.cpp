// The internal calls of "NavMeshData": made by a script's constructor, its box and its placement.
#include "Runtime/Objects/BaseObject/AwakeFromLoadMode.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/AI/Bindings/AIBindingFunctions.h"
#include "Modules/AI/Data/NavMeshData.h"

namespace morix
{
void NavMeshData_Internal_Create(MonoObject* managed, int32_t agentTypeID)
{
    NavMeshData* data = static_cast<NavMeshData*>(ProduceObjectOfClass<NavMeshData>(kMemBaseObject, CreationMode::kRegister));
    // After a failed creation the managed object is simply left unbound; nothing is thrown from
    // the constructor.
    if (data == nullptr)
        return;
    Object::AssignNewInstanceID(data);
    data->Reset();
    // Set after Reset, so that Reset cannot overwrite it, and before AwakeFromLoad, so that the
    // awakened data already has its agent type.
    data->SetAgentTypeID(agentTypeID);
    BindManagedWrapper(managed, data);
    data->AwakeFromLoad(kAwakeModeClone);
}

// The native object is resolved before anything is written, so a null or destroyed one leaves the
// output untouched.
void NavMeshData_INTERNAL_get_sourceBounds(MonoObject* self, AABB* bounds)
{
    *bounds = NativeThisOrThrow<NavMeshData>(self).GetSourceBounds();
}

void NavMeshData_INTERNAL_get_position(MonoObject* self, Vector3f* position)
{
    *position = NativeThisOrThrow<NavMeshData>(self).GetPosition();
}

// Instances added already keep the placement they were added with.
void NavMeshData_INTERNAL_set_position(MonoObject* self, const Vector3f* position)
{
    NativeThisOrThrow<NavMeshData>(self).SetPosition(*position);
}

void NavMeshData_INTERNAL_get_rotation(MonoObject* self, Quaternionf* rotation)
{
    *rotation = NativeThisOrThrow<NavMeshData>(self).GetRotation();
}

void NavMeshData_INTERNAL_set_rotation(MonoObject* self, const Quaternionf* rotation)
{
    // The quaternion is handed over as the script gave it; it is not normalised at this level.
    NativeThisOrThrow<NavMeshData>(self).SetRotation(*rotation);
}
} // namespace morix
