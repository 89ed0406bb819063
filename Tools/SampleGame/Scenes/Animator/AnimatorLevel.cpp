#include <string>
#include <vector>
#include "Foundation/Strings/String.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Clips/StreamedKeyList.h"
#include "Modules/Animation/Constants/BlendTreeConstant.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Constants/StateMachineBuilders.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstantBuilder.h"
#include "Modules/Animation/PropertyBinding/AnimationBindingManager.h"
#include "Modules/Animation/Values/ValueArray.h"
#include "Tools/SampleGame/Builder/StoredController.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/Animator/AnimatorEntry.h"

namespace morix
{
namespace AnimatorLevel
{
// A clip of the ribbon's Animator (ListedAnimatorClip): its streamed part keys both bones' local
// rotations (curves 0 to 3 "Bone 0", 4 to 7 "Bone 1"), each component a cubic Hermite segment
// between keys with the neighbouring slopes as tangents; its range is its keys' and it loops as
// the scene file says.
AnimationClip* MakeAnimatorClip(const ListedAnimatorClip& listed)
{
    AnimationClip* clip = Make<AnimationClip>();
    clip->SetName(listed.name.c_str());
    BlockBlobAllocator& blocks = clip->GetBlockAllocator();
    Clip* curves = CreateClip(blocks);
    StreamedKeyList* list = StreamedKeyList::Create(8, 64);
    if (curves == nullptr || list == nullptr)
        Fail("cannot make the clip " + listed.name);
    for (int b = 0; b < 2; ++b)
    {
        const std::vector<ListedBoneKey>& keys = listed.bones[b];
        const std::vector<Quaternionf> slopes = AnimatorBoneSlopes(keys);
        AnimationCurveTpl<Quaternionf> curve;
        for (size_t k = 0; k < keys.size(); ++k)
        {
            KeyframeQuaternion key(keys[k].time, AnimatorBoneValue(keys[k]));
            key.inSlope = slopes[k];
            key.outSlope = slopes[k];
            curve.AddKey(key);
        }
        curve.SetPreInfinity(kCurveWrapClamp);
        curve.SetPostInfinity(kCurveWrapClamp);
        list->AddQuaternionCurve(4 * b, curve);
    }
    const bool built = list->Build(curves->m_StreamedClip, blocks);
    StreamedKeyList::Destroy(list);
    if (!built)
        Fail("cannot build the key stream of " + listed.name);
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(curves, blocks);
    if (muscle == nullptr)
        Fail("cannot make the muscle clip of " + listed.name);
    muscle->m_StartTime = listed.bones[0].front().time;
    muscle->m_StopTime = listed.bones[0].back().time;
    muscle->m_LoopTime = listed.loop;
    clip->SetMuscleClip(muscle, 4096);
    for (int b = 0; b < 2; ++b)
    {
        GenericBinding binding;
        CreateTransformBinding(String(("Bone " + std::to_string(b)).c_str()), kTransformPropertyRotation, binding);
        clip->GetBindingConstant().genericBindings.push_back(binding);
    }
    return clip;
}

// The ribbon's controller (ListedAnimator): one layer whose state machine starts in the rest
// state (its one clip) and leaves it by one transition without conditions, at the exit time,
// of a fixed duration and the offset, to the sway state: a 1D blend tree on the float parameter
// whose two leaves play the sway clips at their thresholds. Its clip list is the scene file's
// clips in order.
AnimatorController* MakeRibbonController(const ListedAnimator& animated, const std::vector<AnimationClip*>& clips)
{
    LinearBlobAllocator allocator(kMemTempAlloc);
    const std::string restPath = animated.layerName + "." + animated.restState;
    const std::string swayPath = animated.layerName + "." + animated.swayState;
    const uint32_t parameterID = NameHash(animated.parameter);

    TransitionConstant leave;
    leave.m_DestinationState = 1;
    leave.m_FullPathID = NameHash(restPath + " -> " + swayPath);
    leave.m_ID = NameHash(animated.restState + " -> " + animated.swayState);
    leave.m_TransitionDuration = animated.transitionDuration;
    leave.m_TransitionOffset = animated.transitionOffset;
    leave.m_ExitTime = animated.exitTime;
    leave.m_HasExitTime = true;
    leave.m_HasFixedDuration = true;
    TransitionConstant* transition = CreateTransitionConstant(0, nullptr, leave, allocator);

    BlendTreeConstant* restTree = CreateSingleClipBlendTree(uint32_t(animated.restClip), allocator);
    StateConstant restSettings;
    restSettings.m_NameID = NameHash(animated.restState);
    restSettings.m_PathID = NameHash(restPath);
    restSettings.m_FullPathID = restSettings.m_PathID;
    restSettings.m_Loop = false;
    StateConstant* rest = CreateStateConstant(1, &transition, 1, &restTree, restSettings, allocator);

    const uint32_t children[2] = {1, 2};
    BlendTreeNodeConstant* nodes[3] = {CreateBlendTreeNode1D(parameterID, 2, children, animated.thresholds, allocator),
                                       CreateBlendTreeLeafNode(uint32_t(animated.swayClips[0]), false, 1.0f, 0.0f, allocator),
                                       CreateBlendTreeLeafNode(uint32_t(animated.swayClips[1]), false, 1.0f, 0.0f, allocator)};
    BlendTreeConstant* swayTree = CreateBlendTreeConstant(nodes, 3, allocator);
    StateConstant swaySettings;
    swaySettings.m_NameID = NameHash(animated.swayState);
    swaySettings.m_PathID = NameHash(swayPath);
    swaySettings.m_FullPathID = swaySettings.m_PathID;
    swaySettings.m_Loop = true;
    StateConstant* sway = CreateStateConstant(0, nullptr, 1, &swayTree, swaySettings, allocator);
    if (transition == nullptr || restTree == nullptr || rest == nullptr || swayTree == nullptr || sway == nullptr)
        Fail("cannot build the states of " + animated.controllerName);

    StateConstant* states[2] = {rest, sway};
    StateMachineConstant* machine = CreateStateMachineConstant(2, states, 0, nullptr, 0, nullptr, 0, 1, allocator);
    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    const uint32_t types[1] = {kFloatType};
    ValueArrayConstant* values = ValueArrayConstantAllocFromTypes(types, 1, allocator);
    if (machine == nullptr || layer == nullptr || values == nullptr)
        Fail("cannot build the state machine of " + animated.controllerName);
    values->m_ValueArray[0].m_ID = parameterID;
    ValueArray* defaults = ValueArrayAlloc(*values, allocator);
    StoredAnimatorController stored;
    stored.name = animated.controllerName.c_str();
    stored.allocator = &allocator;
    stored.constant = CreateControllerConstant(1, &layer, 1, &machine, values, defaults, allocator);
    if (defaults == nullptr || stored.constant == nullptr)
        Fail("cannot build the constant of " + animated.controllerName);
    for (const std::string& name : {animated.layerName, animated.restState, animated.swayState, restPath, swayPath, animated.parameter})
    {
        stored.names.emplace_back().first = NameHash(name);
        stored.names.back().second = name.c_str();
    }
    for (const AnimationClip* clip : clips)
        stored.clips.emplace_back().m_InstanceID = clip->GetInstanceID();
    return ReadBackController(stored, allocator);
}

// The ribbon's Animator (ListedAnimator) on its rig: no avatar (the Animator builds its generic
// skeleton from the rig's hierarchy), the transform hierarchy kept, always animating in the
// normal update without root motion (the defaults, set without their setters, which would link
// the component into the animation managers the builder has not made), playing the ribbon's
// controller over the scene file's clips; the clips and controller go into the level's file.
void AddRibbonAnimator(ListedLevel& level)
{
    const ListedAnimator& animated = *level.listed.Find<ListedAnimator>();
    GameObject* rig = nullptr;
    for (GameObject* gameObject : level.GameObjects())
        if (std::string(gameObject->GetName()) == "Rig")
            rig = gameObject;
    if (rig == nullptr)
        Fail("the Animator of " + level.listed.name + " has no rig to turn");
    std::vector<AnimationClip*> clips;
    for (const ListedAnimatorClip& entry : animated.clips)
    {
        AnimationClip* clip = MakeAnimatorClip(entry);
        level.Own(*clip);
        level.Add(*clip, "the clip " + entry.name);
        clips.push_back(clip);
    }
    AnimatorController* controller = MakeRibbonController(animated, clips);
    level.Own(*controller);
    level.Add(*controller, "the controller " + animated.controllerName);
    Animator* animator = Make<Animator>();
    rig->AppendComponentPair(animator);
    animator->SetApplyRootMotion(false);
    if (!animator->GetHasTransformHierarchy() || animator->GetCullingMode() != AnimatorCullingMode::AlwaysAnimate ||
        animator->GetUpdateMode() != AnimatorUpdateMode::Normal)
        Fail("a new Animator is not an always-animating one of the normal update over its hierarchy");
    animator->SetRuntimeAnimatorController(controller);
}

// The driver plays the scene under its capture frame rate and sets the controller's parameter
// when it loads.
void Drive(const ListedScene& listed, ListedSceneDriving& driving)
{
    const ListedAnimator& animated = *listed.Find<ListedAnimator>();
    if (driving.captureFramerate == 0)
        driving.captureFramerate = animated.captureFramerate;
    driving.animatorParameter = animated.parameter;
    driving.animatorValue = animated.parameterValue;
}
} // namespace AnimatorLevel

const SceneKindWriting kAnimatorWriting = {
    .afterCubes = AnimatorLevel::AddRibbonAnimator,
    .driving = AnimatorLevel::Drive,
};
} // namespace morix
