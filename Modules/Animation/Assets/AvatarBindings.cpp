/*
 * Exposes avatars, the human bone and muscle tables and the avatar builder to scripts. Scripts
 * number bones by public ids while the native side uses internal ones, so bone arguments pass
 * through AvatarBoneFromPublic and bone results through BoneIndexToPublic; muscle numbers cross
 * unchanged. Instance calls resolve the avatar with NativeThisOrThrow and forward to it. Both
 * builder calls fill a native HumanDescription and meet in BuildAvatarForScript, which creates,
 * builds, wakes and wraps the avatar in that order.
 */
#include "Modules/Animation/Assets/AvatarBindings.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/Assets/HumanDescriptionExchange.h"
#include "Modules/Animation/Human/HumanTrait.h"

namespace morix
{
namespace
{
// Skipping this conversion would still compile, since both numberings are int32_t, but would
// address the wrong bone. The result is not checked here; the avatar's queries answer neutral
// values for a bone they cannot find.
int32_t AvatarBoneFromPublic(int32_t humanBone) { return HumanTrait::BoneIndexFromPublic(humanBone); }

// Copies the components in x, y, z, w order and does not normalise.
Quaternionf AvatarQuaternionToScript(const float4& q) { return Quaternionf(q.x, q.y, q.z, q.w); }

// Unlike the override controller's creator, this starts without a managed object: the wrapper is
// made only at the end of BuildAvatarForScript. The caller still has to call AwakeFromLoad on the
// result.
Avatar* NewAvatarForScript()
{
    Object* made = ProduceObjectOfClass<Avatar>(kMemBaseObject, CreationMode::kRegister);
    if (made == nullptr)
        return nullptr;
    Object::AssignNewInstanceID(made);
    made->Reset();
    return static_cast<Avatar*>(made);
}

// Builds into a new avatar, logs a refusal, wakes it as made by a script and hands its wrapper.
MonoObject* BuildAvatarForScript(GameObject* gameObject, const HumanDescription& description, AvatarBuildOptions options)
{
    Avatar* avatar = NewAvatarForScript();
    if (avatar == nullptr)
        return nullptr;
    // A refused build still returns an avatar, not null, so scripts must look at isValid. With the
    // game object missing nothing is built, and the avatar has no constant.
    if (gameObject == nullptr)
        // The builder needs a hierarchy: a missing one is a refused build, as its own refusals.
        MORIX_LOG_ERROR("AvatarBuilder '': the game object is missing");
    else
    {
        const String error = AvatarBuilder::BuildAvatar(*avatar, *gameObject, description, options);
        // An empty string means success. The message goes through "%s" because it can contain
        // names with percent signs, which would otherwise be read as format specifiers.
        if (!error.empty())
            MORIX_LOG_ERROR("%s", error.c_str());
    }
    // Runs after a refused build too, so the object handed to the script has always been woken.
    // The wrapper comes last, when the avatar's content is settled.
    avatar->AwakeFromLoad(kAwakeModeClone);
    return GetOrCreateManagedObject(avatar);
}
} // namespace

bool Avatar_get_isValid(MonoObject* self) { return NativeThisOrThrow<Avatar>(self).IsValid(); }

bool Avatar_get_isHuman(MonoObject* self)
{
    const Avatar& avatar = NativeThisOrThrow<Avatar>(self);
    return avatar.IsValid() && avatar.IsHuman();
}

void Avatar_SetMuscleMinMax(MonoObject* self, int32_t muscle, float minDegrees, float maxDegrees)
{
    NativeThisOrThrow<Avatar>(self).SetMuscleMinMax(muscle, minDegrees, maxDegrees);
}

// The index follows HumanParameter and is checked by the avatar: 4 sets the arm stretch, while -1
// or 7 changes nothing.
void Avatar_SetParameter(MonoObject* self, int32_t parameter, float value) { NativeThisOrThrow<Avatar>(self).SetHumanParameter(parameter, value); }

float Avatar_GetAxisLength(MonoObject* self, int32_t humanBone)
{
    return NativeThisOrThrow<Avatar>(self).GetAxisLength(AvatarBoneFromPublic(humanBone));
}

// The rotation goes back through the caller's pointer, which must not be null. If self is null or
// destroyed, the throw comes before the write and *rotation keeps its old value.
void Avatar_INTERNAL_CALL_GetPreRotation(MonoObject* self, int32_t humanBone, Quaternionf* rotation)
{
    *rotation = AvatarQuaternionToScript(NativeThisOrThrow<Avatar>(self).GetPreRotation(AvatarBoneFromPublic(humanBone)));
}

void Avatar_INTERNAL_CALL_GetPostRotation(MonoObject* self, int32_t humanBone, Quaternionf* rotation)
{
    *rotation = AvatarQuaternionToScript(NativeThisOrThrow<Avatar>(self).GetPostRotation(AvatarBoneFromPublic(humanBone)));
}

void Avatar_INTERNAL_CALL_GetZYRoll(MonoObject* self, int32_t humanBone, const Vector3f* muscles, Quaternionf* rotation)
{
    const Avatar& avatar = NativeThisOrThrow<Avatar>(self);
    *rotation = AvatarQuaternionToScript(avatar.GetZYRoll(AvatarBoneFromPublic(humanBone), float3(muscles->x, muscles->y, muscles->z)));
}

void Avatar_INTERNAL_CALL_GetZYPostQ(MonoObject* self, int32_t humanBone, const Quaternionf* parentRotation, const Quaternionf* childRotation,
                                     Quaternionf* rotation)
{
    // The avatar is resolved before either input pointer is read.
    const Avatar& avatar = NativeThisOrThrow<Avatar>(self);
    const float4 parent(parentRotation->x, parentRotation->y, parentRotation->z, parentRotation->w);
    const float4 child(childRotation->x, childRotation->y, childRotation->z, childRotation->w);
    *rotation = AvatarQuaternionToScript(avatar.GetZYPostQ(AvatarBoneFromPublic(humanBone), parent, child));
}

void Avatar_INTERNAL_CALL_GetLimitSign(MonoObject* self, int32_t humanBone, Vector3f* sign)
{
    const float3 value = NativeThisOrThrow<Avatar>(self).GetLimitSign(AvatarBoneFromPublic(humanBone));
    *sign = Vector3f(value.x, value.y, value.z);
}

int32_t HumanTrait_get_MuscleCount() { return HumanTrait::MuscleCount(); }
int32_t HumanTrait_get_BoneCount() { return HumanTrait::BoneCount(); }
int32_t HumanTrait_get_RequiredBoneCount() { return HumanTrait::RequiredBoneCount(); }

int32_t HumanTrait_MuscleFromBone(int32_t humanBone, int32_t degreeOfFreedom)
{
    return HumanTrait::MuscleFromBone(AvatarBoneFromPublic(humanBone), degreeOfFreedom);
}

// The reverse of the bone queries: the muscle goes in as it is and only the resulting bone needs
// converting.
int32_t HumanTrait_BoneFromMuscle(int32_t muscle) { return HumanTrait::BoneIndexToPublic(HumanTrait::BoneFromMuscle(muscle)); }

bool HumanTrait_RequiredBone(int32_t humanBone) { return HumanTrait::RequiredBone(AvatarBoneFromPublic(humanBone)); }

int32_t HumanTrait_GetParentBone(int32_t humanBone)
{
    // Converts twice, public to internal for the lookup and internal to public for the answer, so
    // a script can feed the result straight back in to climb the hierarchy.
    return HumanTrait::BoneIndexToPublic(HumanTrait::GetParentBone(AvatarBoneFromPublic(humanBone)));
}

float HumanTrait_GetMuscleDefaultMin(int32_t muscle) { return HumanTrait::GetMuscleDefaultMin(muscle); }
float HumanTrait_GetMuscleDefaultMax(int32_t muscle) { return HumanTrait::GetMuscleDefaultMax(muscle); }

MonoArray* HumanTrait_get_BoneName() { return NewManagedStringArray(HumanTrait::GetPublicBoneNames()); }
MonoArray* HumanTrait_get_MuscleName() { return NewManagedStringArray(HumanTrait::GetMuscleNames()); }

bool HumanTrait_HasCollider(MonoObject* avatar, int32_t humanBone)
{
    // The avatar is an ordinary argument here, yet a null or destroyed one throws just as a
    // missing self does.
    return NativeThisOrThrow<Avatar>(avatar).HasCollider(AvatarBoneFromPublic(humanBone));
}

MonoObject* AvatarBuilder_BuildGenericAvatar(MonoObject* gameObject, MonoString* rootMotionTransformName)
{
    GameObject* target = NativeOfManaged<GameObject>(gameObject);
    // Only the generic build throws for a missing game object, and it does so before the
    // description is constructed. The human build below passes the null on, which logs an error
    // and returns an avatar without a constant.
    if (target == nullptr)
        ThrowNullReferenceException("go is null");
    HumanDescription description;
    description.rootMotionBoneName = ManagedStringToEngineString(rootMotionTransformName);
    return BuildAvatarForScript(target, description, AvatarBuildOptions{kAvatarTypeGeneric, false});
}

MonoObject* AvatarBuilder_INTERNAL_CALL_BuildHumanAvatarMono(MonoObject* gameObject, const ManagedHumanDescription* description)
{
    HumanDescription native;
    // Without a managed description the build goes ahead with a default-constructed one.
    if (description != nullptr)
        HumanDescriptionFromManaged(*description, native);
    return BuildAvatarForScript(NativeOfManaged<GameObject>(gameObject), native, AvatarBuildOptions{kAvatarTypeHuman, true});
}
} // namespace morix
