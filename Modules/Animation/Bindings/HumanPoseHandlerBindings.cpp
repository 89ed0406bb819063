// The internal calls of "MorixEngine.HumanPoseHandler": the managed object's first field holds
// the native handler (null before creation, after Dispose and when creation was refused).
#include "Modules/Animation/Bindings/AnimationModuleCallFunctions.h"

#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Bindings/HumanPoseHandler.h"

namespace morix
{
namespace
{
HumanPoseHandler* HandlerOf(MonoObject* self)
{
    return self != nullptr ? static_cast<HumanPoseHandler*>(GetManagedObjectNativePointer(self)) : nullptr;
}

// The first element of a float array holding every muscle; null for a missing or short array.
float* MusclesOf(MonoArray* muscles)
{
    if (muscles == nullptr || ManagedArrayLength(muscles) < kHumanPoseMuscleCount)
        return nullptr;
    return static_cast<float*>(ManagedArrayElementAddress(muscles, 0, sizeof(float)));
}
} // namespace

void HumanPoseHandler_Internal_HumanPoseHandler(MonoObject* self, MonoObject* avatar, MonoObject* root)
{
    if (self == nullptr)
        return;
    // A second creation on one object would lose the first handler: it is freed first.
    HumanPoseHandler::Destroy(HandlerOf(self));
    SetManagedObjectNativePointer(self, HumanPoseHandler::Create(NativeOfManaged<Avatar>(avatar), NativeOfManaged<Transform>(root)));
}

void HumanPoseHandler_Dispose(MonoObject* self)
{
    if (HumanPoseHandler* handler = HandlerOf(self))
    {
        SetManagedObjectNativePointer(self, nullptr);
        HumanPoseHandler::Destroy(handler);
    }
}

bool HumanPoseHandler_INTERNAL_CALL_Internal_GetHumanPose(MonoObject* self, Vector3f* bodyPosition, Quaternionf* bodyRotation,
                                                          MonoArray* muscles)
{
    HumanPoseHandler* handler = HandlerOf(self);
    float* values = MusclesOf(muscles);
    return handler != nullptr && values != nullptr && handler->GetHumanPose(*bodyPosition, *bodyRotation, values);
}

bool HumanPoseHandler_INTERNAL_CALL_Internal_SetHumanPose(MonoObject* self, const Vector3f* bodyPosition, const Quaternionf* bodyRotation,
                                                          MonoArray* muscles)
{
    HumanPoseHandler* handler = HandlerOf(self);
    const float* values = MusclesOf(muscles);
    return handler != nullptr && values != nullptr && handler->SetHumanPose(*bodyPosition, *bodyRotation, values);
}
} // namespace morix
