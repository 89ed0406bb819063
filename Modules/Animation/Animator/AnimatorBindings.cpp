// Building and releasing an Animator's bindings: the avatar side (its avatar's constant, or a
// generic skeleton of its own hierarchy, with the evaluation records and the skeleton
// bindings), the controller side (a binding description bound to the hierarchy), the evaluation
// constant handed to the bound playables, and the write-back of the rest values.
#include "Modules/Animation/Animator/Animator.h"

#include <cstring>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Modules/Animation/Animator/AnimatorAvatarPose.h"
#include "Modules/Animation/Animator/AnimatorHierarchyAvatar.h"
#include "Modules/Animation/Animator/AnimatorPasses.h"
#include "Modules/Animation/Animator/AnimatorPlayableTree.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/BindingTables/AnimatorBindingSet.h"
#include "Modules/Animation/BindingTables/AvatarRootSearch.h"
#include "Modules/Animation/BindingTables/AvatarTransformBindings.h"
#include "Modules/Animation/BindingTables/GenericBindingTable.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Controllers/RuntimeAnimatorController.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Values/ValueArrayOperations.h"

namespace morix
{
namespace
{
// Resolves a bound output to its animation playable, or null when the source is gone, destroyed or
// of another type. The handle is resolved on each call, so no pointer is kept between uses.
AnimationPlayable* BoundSourceOf(const AnimatorBoundOutput& record)
{
    Playable* playable = Playable::FromHandle(record.source);
    return playable != nullptr && !playable->IsDestroyed() && playable->GetType() == PlayableType::Animation
               ? static_cast<AnimationPlayable*>(playable)
               : nullptr;
}

// Has the signature that releaseDescription needs. ReleaseControllerBindingSet calls it with
// m_Allocator, the same allocator BindController creates the table from.
void ReleaseClipBindingDescription(GenericBindingTable* description, BlobAllocator& allocator)
{
    DestroyGenericBindingTable(description, allocator);
}

bool IsPropertyBlockBinding(BoundPropertyKind kind) { return kind == kBoundPropertyRenderer || kind == kBoundPropertyRendererSecond; }
} // namespace

// Gives the transform that binding paths start from. When the avatar's root bone is not found in
// the hierarchy, the game object's own transform serves instead, so null is returned only when
// there is no transform at all.
Transform* Animator::FindBindingRoot() const
{
    Transform* root = GetGameObject().QueryTransform();
    const AvatarConstant* constant = m_AvatarBindingSet.constant;
    // Only an avatar asset names a root bone; the generic skeleton is the hierarchy itself.
    if (root == nullptr || constant == nullptr || m_AvatarBindingSet.ownsConstant)
        return root;
    const Skeleton* skeleton = constant->m_AvatarSkeleton.Get();
    if (skeleton == nullptr || skeleton->m_Count == 0)
        return root;
    Transform* found =
        FindAvatarRoot(*skeleton, constant->m_SkeletonNameIDArray.Get(), constant->m_SkeletonNameIDCount, *root, m_HasTransformHierarchy);
    return found != nullptr ? found : root;
}

// Rebuilds everything in dependency order. BindController needs the avatar's constant, output and
// skeleton bindings; the playables need the evaluation constant it fills; and the renderer list is
// read from the finished binding set.
void Animator::Initialize()
{
    // This test precedes the release, so a call during a write pass or on an inactive object
    // leaves the present bindings untouched.
    if (InWritePass() || !IsGameObjectActive())
        return;
    ReleaseBindings();
    BindAvatar();
    // Without a skeleton there is nothing to bind curves to, and the Animator stays released.
    if (m_AvatarBindingSet.constant == nullptr)
        return;
    CreatePlayableGraph();
    CreateInternalControllerPlayable();
    BindController();
    PrepareBoundPlayables();
    CollectPropertyBlockRenderers();
}

void Animator::Rebind(bool writeDefaultValues)
{
    // The defaults live in the binding set that Initialize releases, so they must be written
    // first.
    if (writeDefaultValues)
        WriteDefaultValues();
    Initialize();
    UpdateVisibilityListeners();
}

// Binds on demand. Initialize can return without binding, for example on an inactive object, so
// the condition is tested again instead of assumed.
bool Animator::EnsureInitialized()
{
    if (!m_AvatarBindingSet.bound || m_ControllerBindingSet.set == nullptr)
        Initialize();
    return m_AvatarBindingSet.bound && m_ControllerBindingSet.set != nullptr;
}

// An avatar whose GetAsset gives null is handled like no avatar: a null constant makes
// InitializeAvatarBindingSet try the hierarchy itself. The user registration lasts until
// ReleaseBindings clears m_AvatarUser.
void Animator::BindAvatar()
{
    const AvatarConstant* constant = nullptr;
    if (Avatar* avatar = m_Avatar.Get())
    {
        constant = avatar->GetAsset();
        avatar->AddObjectUser(m_AvatarUser);
    }
    InitializeAvatarBindingSet(constant);
}

// Creates the evaluation records and skeleton bindings for a constant. On the early returns
// set.constant is not assigned, which is how Initialize learns of the failure.
void Animator::InitializeAvatarBindingSet(const AvatarConstant* constant)
{
    InvalidateAnimatorPassLists();
    Transform* transform = GetGameObject().QueryTransform();
    if (transform == nullptr)
        return;
    AnimatorAvatarBindingSet& set = m_AvatarBindingSet;
    if (constant == nullptr)
    {
        // A generic skeleton is built from the child transforms, so without a transform hierarchy
        // there is no source for one.
        if (!m_HasTransformHierarchy)
            return;
        constant = CreateHierarchyAvatarConstant(*transform, m_HierarchyAvatarBlocks);
        if (constant == nullptr)
            return;
        // Tells ReleaseAvatarBindingSet to destroy the constant, and FindBindingRoot to use the
        // game object's transform without a search.
        set.ownsConstant = true;
    }
    set.constant = constant;
    set.input = AvatarFrameInputCreate(m_AvatarAllocator);
    set.memory = AvatarEvalMemoryCreate(m_AvatarAllocator);
    set.workspace = AvatarHumanWorkspaceCreate(*constant, m_AvatarAllocator);
    set.output = AvatarEvalOutputCreate(*constant, !m_HasTransformHierarchy, m_AvatarAllocator);
    set.skeletonBindings = m_HasTransformHierarchy ? CreateSkeletonTransformBindings(*transform, *constant, m_AvatarAllocator)
                                                   : CreateExposedTransformBindings(*transform, *constant, m_AvatarAllocator);
    set.bound = true;
    // The root starts from the transform's present world placement.
    if (set.memory != nullptr)
        CopyWorldTransform(*transform, *set.memory);
}

void Animator::ReleaseAvatarBindingSet()
{
    InvalidateAnimatorPassLists();
    AnimatorAvatarBindingSet& set = m_AvatarBindingSet;
    AvatarEvalOutputDestroy(set.output, m_AvatarAllocator);
    AvatarHumanWorkspaceDestroy(set.workspace, m_AvatarAllocator);
    // A nonzero memorySize marks memory held as one plain block, which goes straight back to the
    // allocator; otherwise the record's own destroy function takes it apart.
    if (set.memorySize != 0)
        m_AvatarAllocator.Deallocate(set.memory);
    else
        AvatarEvalMemoryDestroy(set.memory, m_AvatarAllocator);
    AvatarFrameInputDestroy(set.input, m_AvatarAllocator);
    DestroyAvatarTransformBindings(set.skeletonBindings, m_AvatarAllocator);
    // Only a constant built from the hierarchy is destroyed here; one that came from an Avatar
    // stays with that asset. The blocks are released after the constant that lives in them.
    if (set.ownsConstant)
    {
        DestroyHierarchyAvatarConstant(const_cast<AvatarConstant*>(set.constant), m_HierarchyAvatarBlocks);
        m_HierarchyAvatarBlocks.ReleaseAll();
    }
    // Starting over from a default set leaves no pointer to the records destroyed above.
    set = AnimatorAvatarBindingSet();
}

void Animator::ClearAnimationClips() { m_AnimationClips.clear(); }

// Binds the curves of the clips in use to the hierarchy and readies the values the avatar output
// evaluates into. A description that is already present is kept, so ReleaseControllerBindingSet
// has to run first if it is to be chosen anew.
void Animator::BindController()
{
    InvalidateAnimatorPassLists();
    ClearAnimationClips();
    for (const AnimatorBoundOutput& record : m_BoundOutputs)
        if (AnimationPlayable* source = BoundSourceOf(record))
            source->CollectAnimationClips(m_AnimationClips);

    AnimatorControllerBindingSet& binding = m_ControllerBindingSet;
    RuntimeAnimatorController* controller = m_Controller.Get();
    if (binding.description == nullptr)
    {
        // With a single output and a controller, the controller's own table is borrowed, and the
        // null release function keeps it from being destroyed here. Two outputs, or no controller,
        // lead to a table built from the collected clips, which this Animator releases itself.
        if (controller != nullptr && m_BoundOutputs.size() == 1)
        {
            binding.description = controller->GetAnimationSetBindings();
            binding.descriptionLabel = kMemAnimation;
            binding.releaseDescription = nullptr;
        }
        else
        {
            binding.description = CreateGenericBindingTable(m_AnimationClips, m_Allocator);
            binding.descriptionLabel = GetMemoryLabel();
            binding.releaseDescription = &ReleaseClipBindingDescription;
            // The table made here depends on these clips and controllers, so m_ClipUsers is
            // registered with them; ReleaseControllerBindingSet clears it.
            for (const AnimatorBoundOutput& record : m_BoundOutputs)
                if (AnimationPlayable* source = BoundSourceOf(record))
                    source->RegisterControllerUser(m_ClipUsers);
            for (AnimationClip* clip : m_AnimationClips)
                if (clip != nullptr)
                    clip->AddObjectUser(m_ClipUsers);
        }
    }

    AnimatorAvatarBindingSet& avatar = m_AvatarBindingSet;
    Transform* root = FindBindingRoot();
    if (binding.description != nullptr && avatar.constant != nullptr && root != nullptr)
    {
        DestroyAnimatorBindingSet(binding.set, m_ControllerAllocator);
        binding.set = nullptr;
        // The output's values were bound with the old set's value constant, so they go together
        // with that set before new ones are bound.
        AvatarEvalOutputUnbindValues(avatar.output, m_AvatarAllocator);
        if (m_HasTransformHierarchy)
            binding.set = CreateAnimatorBindingSet(*binding.description, *root, *avatar.constant, m_AllowConstantClipSamplingOptimization,
                                                   m_ControllerAllocator);
        else if (avatar.skeletonBindings != nullptr)
            binding.set = CreateOptimizedAnimatorBindingSet(*binding.description, *root, *avatar.constant, *avatar.skeletonBindings,
                                                            m_AllowConstantClipSamplingOptimization, m_ControllerAllocator);
        const BindingValueStore* store = binding.set != nullptr ? binding.set->valueStore : nullptr;
        if (store != nullptr && store->valueConstant != nullptr && avatar.output != nullptr)
        {
            const bool human = avatar.constant->m_Human.Get() != nullptr;
            const bool rootNode = avatar.constant->m_RootMotionBoneIndex != -1;
            const ClipCurveMapSet* clips = binding.description->clipSet;
            const bool ownSetting = clips != nullptr && clips->hasRootMotion != 0;
            // The clips decide only when root motion is not applied, the avatar is not human and
            // no root motion bone is named. With all three so and hasRootMotion 0 the result is
            // false; a bone index of 0 alone makes it true.
            const bool withMotion = (!m_ApplyRootMotion && !human && !rootNode) ? ownSetting : true;
            AvatarEvalOutputBindValues(*avatar.output, withMotion, *store->valueConstant, m_AvatarAllocator);
            // The output begins as a copy of the default values instead of unset ones.
            if (avatar.output->m_Values != nullptr && store->values != nullptr)
                ValueArrayCopy(*store->values, *avatar.output->m_Values);
        }
    }

    // The clips of the description as the playables look them up.
    m_ClipBindingEntries.clear();
    // An entry's number is its position in the clip set, and a null clip keeps its entry so the
    // numbering has no gaps. The entries point at curve maps inside the description and must be
    // cleared when it is released.
    if (const ClipCurveMapSet* clips = binding.description != nullptr ? binding.description->clipSet : nullptr)
        for (uint32_t i = 0; i < clips->clipCount; ++i)
        {
            const ClipCurveMap& map = clips->clips[i];
            m_ClipBindingEntries.push_back(AnimationClipBindingEntry{
                map.clip, static_cast<int32_t>(i), map.clip != nullptr ? map.clip->GetValidMuscleClip() : nullptr, &map.curves});
        }
    // Comes after the loop because the constant stores the address and size of the entry array,
    // which push_back can move.
    FillEvaluationConstant();
}

// Undoes BindController. The set goes before the description it was created from, and whatever
// points into either is cleared afterwards.
void Animator::ReleaseControllerBindingSet()
{
    InvalidateAnimatorPassLists();
    AnimatorControllerBindingSet& binding = m_ControllerBindingSet;
    ClearAnimationClips();
    DestroyAnimatorBindingSet(binding.set, m_ControllerAllocator);
    binding.set = nullptr;
    // A table borrowed from the controller has no release function and is merely forgotten.
    if (binding.releaseDescription != nullptr && binding.description != nullptr)
        binding.releaseDescription(binding.description, m_Allocator);
    binding.description = nullptr;
    binding.releaseDescription = nullptr;
    m_ClipBindingEntries.clear();
    // The tree was given pointers into the set and description released above, so it is detached
    // from them.
    if (m_ControllerPlayable != nullptr && !m_ControllerPlayable->IsDestroyed())
        UnbindPlayableTree(*m_ControllerPlayable);
    m_ClipUsers.Clear();
    m_EvaluationConstant = AnimationEvaluationConstant();
}

// Gathers what the playables need for evaluation. It is built in a local and assigned whole, so
// without a binding set the member returns to its defaults instead of keeping old pointers.
void Animator::FillEvaluationConstant()
{
    AnimationEvaluationConstant constant;
    const AnimatorBindingSet* set = m_ControllerBindingSet.set;
    if (set != nullptr)
    {
        if (const BindingValueStore* store = set->valueStore)
        {
            constant.valueConstant = store->valueConstant;
            constant.defaultValues = store->values;
            constant.nodeSlots = store->nodeSlots;
            // The count follows the pointer: null slots give 0, whatever nodeCount says.
            constant.nodeSlotCount = store->nodeSlots != nullptr ? store->nodeCount : 0;
        }
        const AvatarConstant* avatar = m_AvatarBindingSet.constant;
        constant.avatar = avatar;
        constant.clipBindings = m_ClipBindingEntries.data();
        constant.clipBindingCount = static_cast<int32_t>(m_ClipBindingEntries.size());
        const GenericBindingTable* description = m_ControllerBindingSet.description;
        if (description != nullptr && description->clipSet != nullptr)
            constant.gravityWeightIndex = description->clipSet->gravityWeightIndex;
        constant.rootPositionIndex = set->rootPositionSlot;
        constant.rootRotationIndex = set->rootRotationSlot;
        constant.rootScaleIndex = set->rootScaleSlot;
        // One bound root slot is enough: slots 3, -1 and -1 give true.
        constant.hasRootValues = set->rootPositionSlot != -1 || set->rootRotationSlot != -1 || set->rootScaleSlot != -1;
        constant.humanoid = avatar != nullptr && AvatarConstantIsHumanoid(*avatar);
        constant.rootMotion = avatar != nullptr && avatar->m_Human.Get() == nullptr && avatar->m_RootMotionBoneIndex != -1;
        constant.layersAffectMassCenter = m_AvatarBindingSet.input != nullptr && m_AvatarBindingSet.input->m_LayersAffectMassCenter;
        // Starts true and is turned false by one output with positive weight whose source is
        // missing or lacks the conversion. Outputs of weight 0 have no say, and with no outputs it
        // stays true.
        constant.motionConvertedToDelta = true;
        for (const AnimatorBoundOutput& record : m_BoundOutputs)
        {
            const PlayableOutput* output = PlayableOutput::FromHandle(record.output);
            const AnimationPlayable* source = BoundSourceOf(record);
            if (output != nullptr && output->GetWeight() > 0.0f)
                constant.motionConvertedToDelta = constant.motionConvertedToDelta && source != nullptr && source->HasMotionXToDelta();
        }
    }
    m_EvaluationConstant = constant;
}

// Passes the evaluation constant to the bound trees, each of which is rebound before its
// PrepareEvaluation. The constant is filled again first, so it reflects the output weights at this
// moment.
void Animator::PrepareBoundPlayables()
{
    FillEvaluationConstant();
    for (const AnimatorBoundOutput& record : m_BoundOutputs)
        if (AnimationPlayable* source = BoundSourceOf(record))
        {
            RebindPlayableTree(*source, m_EvaluationConstant);
            source->PrepareEvaluation();
        }
    // The behaviour messages carry this Animator; their pass runs when any playable has some.
    m_HasStateMachineBehaviours = false;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        playable->SetBehaviourMessageOwner(this);
        // GetBehavioursByKey relies on this flag and returns nothing while it is false.
        m_HasStateMachineBehaviours |= !playable->GetBehaviourInstances().empty();
    }
}

// Renews the controller side and leaves the avatar side bound. The clips are reassigned first
// because BindController collects them from the playables; releasing the old set also drops the
// description, so it is chosen again.
void Animator::RebuildControllerBindings()
{
    if (InWritePass())
        return;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playable->ReassignClips();
    ReleaseControllerBindingSet();
    BindController();
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
    {
        // The playables are bound only now, since the release reset the evaluation constant and
        // BindController filled it again.
        BindPlayableTree(*playable, m_EvaluationConstant);
        playable->PrepareEvaluation();
    }
}

// Lists the renderers whose float curves use one of the two renderer kinds.
void Animator::CollectPropertyBlockRenderers()
{
    m_PropertyBlockRenderers.clear();
    const AnimatorBindingSet* set = m_ControllerBindingSet.set;
    if (set == nullptr)
        return;
    for (uint64_t i = 0; i < set->floatCount; ++i)
    {
        const BoundProperty& bound = set->floatCurves[i];
        if (bound.target == nullptr || !IsPropertyBlockBinding(bound.kind))
            continue;
        const InstanceID id = bound.target->GetInstanceID();
        // Only the last entry is compared, which merges neighbouring curves of one renderer: ids
        // 5, 5, 8, 5 give 5, 8, 5.
        if (m_PropertyBlockRenderers.empty() || m_PropertyBlockRenderers.back() != id)
            m_PropertyBlockRenderers.push_back(id);
    }
}

void Animator::ReleaseBindings()
{
    // Raised while the bindings still exist, before anything below frees them.
    Object::InvokeEvent(this, kObjectEventBindingsReleased);
    // A pending job may still be working on these records, so it has to finish before they are
    // freed.
    SyncJobGroup(m_PendingJob);
    ReleaseAvatarBindingSet();
    ReleaseControllerBindingSet();
    // An Animator still added to the manager keeps its graph and internal playable through a
    // rebind; otherwise the graph is stopped and the playable cleared.
    if (!IsAddedToManager() && IsGraphValid())
    {
        StopGraph();
        ClearInternalControllerPlayable();
    }
    m_RecorderMode = AnimatorRecorderMode::Off;
    m_AvatarUser.Clear();
}

// Puts the bound properties back to the set's default values. It needs both the avatar and the
// controller side bound and does nothing otherwise.
void Animator::WriteDefaultValues()
{
    const AnimatorBindingSet* set = m_ControllerBindingSet.set;
    const AnimatorAvatarBindingSet& avatar = m_AvatarBindingSet;
    if (set == nullptr || !avatar.bound || set->valueStore == nullptr || set->valueStore->values == nullptr)
        return;
    const ValueArray& defaults = *set->valueStore->values;
    AnimatorBindingSet::WriteFloatValues(*set, defaults);
    AnimatorBindingSet::WriteIntValues(*set, defaults);
    AnimatorBindingSet::WritePPtrValues(*set, defaults);
    // The mask stays 0 unless the update mode is AnimatePhysics and a change dispatch exists.
    uint64_t mask = 0;
    if (m_UpdateMode == static_cast<int32_t>(AnimatorUpdateMode::AnimatePhysics))
        if (const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            mask = dispatch->GetCombinedInterestMask(kTransformChangeAnimation);
    // A humanoid's skeleton pose is written ahead of the transform values, so where both reach the
    // same transform the later write stands.
    if (avatar.constant != nullptr && AvatarConstantIsHumanoid(*avatar.constant) && avatar.skeletonBindings != nullptr &&
        avatar.skeletonBindings->pose != nullptr)
        AvatarTransformBindings::WriteSkeletonPose(*avatar.skeletonBindings, *avatar.skeletonBindings->pose, 1, mask);
    Transform* root = GetGameObject().QueryTransform();
    AnimatorBindingSet::WriteTransformValues(*set, defaults, m_ApplyRootMotion ? root : nullptr, mask);
    // Queued once after all the writes above, not after each of them.
    if (root != nullptr)
        root->QueueChangeDispatch();
}
} // namespace morix
