#include "Modules/Animation/AnimationModule.h"

#include <new>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Scripts/ScriptMessageMethods.h"
#include "Runtime/Rendering/Lighting/LightAnimation.h"
#include "Runtime/Rendering/Lines/LineRenderer.h"
#include "Runtime/Rendering/Lines/TrailRenderer.h"
#include "Runtime/Rendering/MeshRenderers/BlendShapeWeightBinding.h"
#include "Runtime/Rendering/Renderers/RendererSortingGroups.h"
#include "Runtime/Rendering/Sprites/SpriteRendererAnimationBinding.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorBehaviourMessages.h"
#include "Modules/Animation/Animator/AnimatorSkeletonQuery.h"
#include "Modules/Animation/Animator/SkinPoseJob.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Assets/AnimatorOverrideController.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Assets/AvatarMask.h"
#include "Modules/Animation/Assets/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Clips/Motion.h"
#include "Modules/Animation/Controllers/RuntimeAnimatorController.h"
#include "Modules/Animation/Evaluation/HumanCurveChannels.h"
#include "Modules/Animation/Human/AvatarConstant.h"
#include "Modules/Animation/Human/SkeletonBoneMapping.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Playables/ScriptFieldBindings.h"
#include "Modules/Animation/PropertyBinding/AnimationBindingManager.h"
#include "Modules/Animation/Records/AnimationModuleClassTable.h"

namespace morix
{
namespace
{
// Skinning reaches the bone matrices of renderers without bone transforms through this job.
void InstallAnimatorPoseJobHook(AnimationModuleInterface& record) { record.AnimatorPoseJob = &AnimatorSkinPoseJob; }

void AddAnimatorUser(Animator& animator, ObjectUserList& users) { animator.AddUser(users); }

// The job still working on the Animator's data, which a skinning pose job must run after.
JobGroupHandle* AnimatorEvaluationFence(Animator& animator)
{
    JobGroupHandle& job = animator.GetPendingJob();
    return job.IsSet() ? &job : nullptr;
}

// Binders go to the runtime's binding manager; without one (outside the runtime's start-up and
// clean-up) there is nothing to register with.
void RegisterBinderWithManager(const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder)
{
    if (AnimationBindingManager* manager = GetAnimationBindingManager())
        manager->RegisterPropertyBinder(type, kind, binder);
}

void UnregisterBinderFromManager(const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder)
{
    if (AnimationBindingManager* manager = GetAnimationBindingManager())
        manager->UnregisterPropertyBinder(type, kind, binder);
}

// The module's service record in the Animation slot, from initialisation to clean-up.
AnimationModuleInterface* s_Interface = nullptr;
} // namespace

void RegisterAnimationClasses()
{
#define MORIX_ANIMATION_CLASS(name, classID) RegisterClass_##name();
#define MORIX_ANIMATION_CLASS_NOT_BUILT(name, classID)
#include "Modules/Animation/AnimationClasses.inc"
#undef MORIX_ANIMATION_CLASS_NOT_BUILT
#undef MORIX_ANIMATION_CLASS
}

void AnimationOnScriptCacheCreated(void* cacheEntry, intptr_t)
{
    MonoScriptCache& cache = *static_cast<MonoScriptCache*>(cacheEntry);
    const AnimationModuleClassTable* table = GetAnimationModuleClassTableIfLoaded();
    if (table == nullptr || cache.klass == nullptr)
        return;
    MonoClass* behaviour = table->Get(kAnimationClassStateMachineBehaviour);
    MonoClass* shared = table->Get(kAnimationClassSharedBetweenAnimatorsAttribute);
    cache.isStateMachineBehaviour = behaviour != nullptr && IsManagedSubclassOf(cache.klass, behaviour);
    cache.sharedBetweenAnimators = shared != nullptr && ClassHasAttribute(cache.klass, shared);
}

void AnimationModuleInitialize()
{
    void* block = MORIX_MALLOC_ALIGNED(kMemAnimation, sizeof(AnimationModuleInterface), 16);
    s_Interface = block != nullptr ? new (block) AnimationModuleInterface() : nullptr;
    if (s_Interface != nullptr)
    {
        InstallAnimatorPoseJobHook(*s_Interface);
        s_Interface->RegisterBindingInterface = &RegisterBinderWithManager;
        s_Interface->UnregisterBindingInterface = &UnregisterBinderFromManager;
        s_Interface->MapBoneHashes = &MapAnimatorBonesToSkeleton;
        s_Interface->SetAnimationOutputTarget = &SetAnimationPlayableOutputTarget;
        s_Interface->AddAnimatorObjectUser = &AddAnimatorUser;
        s_Interface->GetEvaluationFence = &AnimatorEvaluationFence;
        InstallScriptFieldBindingHooks(*s_Interface);
    }
    SetAnimationInterface(s_Interface);
    // The classes came up before the modules and found no interface to register their binders
    // with: they register now (each refuses a second registration).
    RegisterMonoBehaviourAnimationBinding();
    RegisterLightAnimationTable();
    RegisterRendererAnimationBindings();
    RegisterBlendShapeWeightBinding();
    RegisterSpriteRendererAnimationBinding();
    LineRenderer::RegisterAnimatableProperties();
    TrailRenderer::RegisterAnimatableProperties();
    RectTransform::RegisterAnimationBinding();
    GetEngineCallbacks().scriptClassCached.Register(&AnimationOnScriptCacheCreated);
    // The field renames and the human trait name tables come with the Animator's class.
    InitHumanCurveChannels();
}

void AnimationModuleCleanup()
{
    // The first entry of the callback without user data; the later entries keep their order.
    GetEngineCallbacks().scriptClassCached.Unregister(&AnimationOnScriptCacheCreated);
    if (s_Interface != nullptr)
        s_Interface->AnimatorPoseJob = nullptr;
    // Binders withdraw through the record only: once it is gone the manager must hold none, as
    // their owners may free them at any later point of the shutdown.
    if (AnimationBindingManager* bindings = GetAnimationBindingManager())
        bindings->ForgetBinders();
    // The slot lets go of the record before it is freed.
    SetAnimationInterface(nullptr);
    if (s_Interface != nullptr)
    {
        s_Interface->~AnimationModuleInterface();
        MORIX_FREE(kMemAnimation, s_Interface);
        s_Interface = nullptr;
    }
    CleanupHumanCurveChannelNames();
}

void RegisterStateMachineBehaviourMessages()
{
    for (const StateMachineMessageEntry& entry : kStateMachineMessages)
        RegisterScriptMessageMethod(
            entry.scriptCachePosition,
            entry.message >= kStateMachineMessageMachineEnter ? &FindStateMachineMessageMethod : &FindStateMessageMethod, entry.methodName);
}

void RegisterAnimationModule()
{
    RegisterStateMachineBehaviourMessages();
    RegisterModuleCallbacks(GetModuleCallbackLists(), &AnimationModuleInitialize, &RegisterAnimationModuleBindings,
                            &AnimationModuleCleanup);
}
} // namespace morix

// One entry for the whole list, named after its first built class, so that the classes register
// in the list's order rather than by name.
static ::morix::ClassRegistrationEntry s_AnimationClassRegistrationEntry("RuntimeAnimatorController", &::morix::RegisterAnimationClasses,
                                                                         "Animation");
