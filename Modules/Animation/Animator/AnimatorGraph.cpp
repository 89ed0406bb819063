// The Animator's own graph (its "AnimatorOuput" output and internal controller playable), the
// outputs bound to it, and the setters that rebuild it when its assets or modes change.
#include "Modules/Animation/Animator/Animator.h"

#include <cstring>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/AnimatorPasses.h"
#include "Modules/Animation/Animator/AnimatorPlayableTree.h"
#include "Modules/Animation/Assets/AnimatorOverrideController.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Controllers/RuntimeAnimatorController.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"

namespace morix
{
namespace
{
// The spelling is part of the behaviour: GetOutputNameHash hashes exactly these characters, so any
// edit gives the output another name hash.
constexpr char kAnimatorOutputName[] = "AnimatorOuput";

// The first animation playable of the chain that starts at the playable, each playable of
// another kind followed along its input number port; null when an input is empty or missing.
Playable* FollowBoundSource(Playable* playable, int32_t port)
{
    // An animation playable passed in is returned at once, before the port is looked at.
    while (playable != nullptr && playable->GetType() != PlayableType::Animation)
    {
        // The same port is used at every level. With port 1, each non-animation playable on the
        // way needs at least two inputs, otherwise the result is null.
        if (port < 0 || port >= playable->GetInputCount())
            return nullptr;
        Playable* next = playable->GetInput(port).source;
        playable = IsPlayablePeer(next) ? next : nullptr;
    }
    return playable;
}

// The test is by derivation, so types derived from AnimatorOverrideController count as well.
bool IsAnimatorOverrideController(const RuntimeAnimatorController* controller)
{
    return controller != nullptr && controller->IsDerivedFrom(AnimatorOverrideController::GetStaticTypeRecord());
}

// The controller itself, or the one an override controller ends at (null for a broken chain).
RuntimeAnimatorController* UnderlyingAnimatorController(RuntimeAnimatorController* controller)
{
    return controller != nullptr ? AnimatorOverrideController::GetBaseAnimatorController(controller) : nullptr;
}
} // namespace

uint32_t Animator::s_OutputNameHash = 0;

uint32_t Animator::GetOutputNameHash()
{
    // Zero means "not computed yet", so the hash is made on the first call and reused afterwards.
    // The length leaves out the terminating zero: the array has 14 bytes and 13 are hashed.
    if (s_OutputNameHash == 0)
        s_OutputNameHash = ComputeCrc32(kAnimatorOutputName, sizeof(kAnimatorOutputName) - 1);
    return s_OutputNameHash;
}

// Does nothing when a valid graph exists, so repeated calls keep the first one. Without a manager
// or a new graph the Animator's fields stay as they were. If only the output cannot be allocated,
// the graph is kept and still gets its update mode.
void Animator::CreatePlayableGraph()
{
    if (IsGraphValid())
        return;
    DirectorManager* manager = GetDirectorManager();
    PlayableGraph* graph = manager != nullptr ? manager->CreateGraph() : nullptr;
    if (graph == nullptr)
        return;
    m_Graph = graph->GetHandle();
    AnimationPlayableOutput* output = MORIX_NEW(AnimationPlayableOutput, kMemDirector, GetOutputNameHash(), graph);
    if (output != nullptr)
    {
        graph->AddOutput(*output);
        m_Output = output->GetHandle();
        // The target first: the output joins the bound list once it also has a source.
        output->SetTarget(this);
        if (m_ControllerPlayable != nullptr)
            output->SetSourcePlayable(m_ControllerPlayable);
    }
    // Only UnscaledTime selects the unscaled clock; every other mode runs on game time.
    // SetUpdateMode makes the same choice for a graph that already exists.
    graph->SetTimeUpdateMode(m_UpdateMode == static_cast<int32_t>(AnimatorUpdateMode::UnscaledTime) ? GraphTimeUpdateMode::UnscaledGameTime
                                                                                                    : GraphTimeUpdateMode::GameTime);
    ApplyUpdateModeToGraph();
}

// Makes the playable that runs m_Controller and connects it to the Animator's own output. It needs
// a controller, a graph and no existing playable, so a replacement has to go through
// ClearInternalControllerPlayable first; a second call in a row only invalidates the pass lists.
void Animator::CreateInternalControllerPlayable()
{
    InvalidateAnimatorPassLists();
    RuntimeAnimatorController* controller = m_Controller.Get();
    PlayableGraph* graph = GetGraph();
    if (controller == nullptr || m_ControllerPlayable != nullptr || graph == nullptr)
        return;
    AnimatorControllerPlayable* playable = AddAnimationPlayable<AnimatorControllerPlayable>(*graph);
    if (playable == nullptr)
        return;
    m_ControllerPlayable = playable;
    playable->SetAnimatorController(controller);
    if (AnimationPlayableOutput* output = GetOutput())
        output->SetSourcePlayable(playable);
    // The output's removal of an earlier source may have reset it.
    m_ControllerPlayable = playable;
    // Registered after the output has its source, because RemoveBoundOutput clears
    // m_ControllerUsers when it drops the internal playable; a registration made earlier could be
    // lost with it.
    controller->AddObjectUser(m_ControllerUsers);
    // An Animator that is not yet added to the manager gets its playable here, but its graph is
    // not started.
    if (IsAddedToManager())
        PlayGraph();
}

// Undoes CreateInternalControllerPlayable. With an invalid graph there is nothing to destroy or
// disconnect, so just the pointer and the controller registration are dropped.
void Animator::ClearInternalControllerPlayable()
{
    InvalidateAnimatorPassLists();
    if (m_ControllerPlayable != nullptr && IsGraphValid())
    {
        GetGraph()->DestroyPlayable(m_ControllerPlayable->GetHandle());
        if (AnimationPlayableOutput* output = GetOutput())
            output->SetSourcePlayable(nullptr);
    }
    m_ControllerPlayable = nullptr;
    m_ControllerUsers.Clear();
}

// Records an output that drives this Animator, together with the first animation playable behind
// it. The record keeps handles instead of pointers, so CollectControllerPlayables can later find
// out whether the source still exists.
void Animator::AddBoundOutput(PlayableOutput& output)
{
    InvalidateAnimatorPassLists();
    const PlayableOutputHandle handle = output.GetHandle();
    // Node and version must both match for a duplicate, so an output with the same node but
    // another version gets its own record.
    for (const AnimatorBoundOutput& record : m_BoundOutputs)
        if (record.output.node == handle.node && record.output.version == handle.version)
            return;
    AnimatorBoundOutput record;
    record.output = handle;
    record.port = output.GetSourceInputPort();
    Playable* source = FollowBoundSource(output.GetSourcePlayable(), record.port);
    record.source = source != nullptr ? source->GetHandle() : PlayableHandle::Null();
    m_BoundOutputs.push_back(record);
    // The set was made for the earlier outputs, so it is released before culling and the
    // controller list are brought up to date with the new record.
    ReleaseControllerBindingSet();
    ApplyCullingToOutputs();
    CollectControllerPlayables();
}

// Forgets a bound output. An output without a record returns before the internal controller
// playable is touched.
void Animator::RemoveBoundOutput(PlayableOutput& output)
{
    InvalidateAnimatorPassLists();
    const PlayableOutputHandle handle = output.GetHandle();
    size_t index = 0;
    while (index < m_BoundOutputs.size() &&
           (m_BoundOutputs[index].output.node != handle.node || m_BoundOutputs[index].output.version != handle.version))
        ++index;
    if (index == m_BoundOutputs.size())
        return;
    // The output was fed by the internal playable, so the Animator lets go of it, stops recording
    // or playback and unregisters from the controller. CreateInternalControllerPlayable sets its
    // pointer a second time because of this reset.
    if (m_ControllerPlayable != nullptr && output.GetSourcePlayableUnchecked() == m_ControllerPlayable)
    {
        m_RecorderMode = AnimatorRecorderMode::Off;
        m_ControllerPlayable = nullptr;
        m_ControllerUsers.Clear();
    }
    m_BoundOutputs.erase(m_BoundOutputs.begin() + index);
    CollectControllerPlayables();
}

// Rebuilds the controller list and the layer maximum from the bound records, starting from
// nothing, so it can be called after any change. Sources that no longer resolve or are marked
// destroyed are skipped.
void Animator::CollectControllerPlayables()
{
    m_ControllerPlayables.clear();
    dynamic_array<AnimationPlayable*> found(kMemTempAlloc);
    for (const AnimatorBoundOutput& record : m_BoundOutputs)
    {
        Playable* source = Playable::FromHandle(record.source);
        if (source != nullptr && !source->IsDestroyed() && source->GetType() == PlayableType::Animation)
            static_cast<AnimationPlayable*>(source)->CollectControllerPlayables(found);
    }
    m_MaxLayerCount = 0;
    for (AnimationPlayable* playable : found)
    {
        // The cast relies on the collection adding nothing but controller playables to the list.
        auto* controller = static_cast<AnimatorControllerPlayable*>(playable);
        m_ControllerPlayables.push_back(controller);
        const ControllerConstant* constant = controller->GetControllerConstant();
        // A playable without a constant counts as 0 layers. Playables with 3, 1 and no layers give
        // a maximum of 3.
        const int32_t layers = constant != nullptr ? static_cast<int32_t>(constant->m_LayerArray.size()) : 0;
        if (layers > m_MaxLayerCount)
            m_MaxLayerCount = layers;
    }
}

// Brings the bindings in line after a change in a graph that drives this Animator. An inactive
// game object ignores the call.
void Animator::OnBoundGraphChanged(Playable* sourcePlayable, int32_t port)
{
    if (!IsGameObjectActive())
        return;
    Playable* first = FollowBoundSource(sourcePlayable, port);
    if (first != nullptr && first->GetType() == PlayableType::Animation && static_cast<AnimationPlayable*>(first)->HasInputChanges())
    {
        // Without existing bindings there is nothing to rebuild, so refreshing the controller list
        // is enough.
        if (!IsInitialized())
        {
            CollectControllerPlayables();
            return;
        }
        // The order matters: defaults are written while the old binding set still exists, then the
        // set is replaced, and the playables are prepared after the new one is bound.
        WriteDefaultValues();
        ReleaseControllerBindingSet();
        BindController();
        PrepareBoundPlayables();
    }
    if (IsInitialized())
        FillEvaluationConstant();
    CollectControllerPlayables();
}

// The full rebuild shared by the controller and avatar setters, which store the new asset first so
// that Initialize works with it. Defaults are written before the old playable goes away.
void Animator::RebuildAfterAssetChange()
{
    WriteDefaultValues();
    ClearInternalControllerPlayable();
    // During a write pass the rebuild ends here, with the internal playable already cleared but no
    // new initialization.
    if (InWritePass())
        return;
    Initialize();
    UpdateVisibilityListeners();
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    if (controller == nullptr)
    {
        if (m_Controller.IsNull())
            return;
        m_Controller = PPtr<RuntimeAnimatorController>();
        RebuildAfterAssetChange();
        return;
    }
    // Setting the current controller again is a no-op, so its playable is not rebuilt.
    if (controller->GetInstanceID() == m_Controller.GetInstanceID())
        return;
    if (IsAnimatorOverrideController(controller))
    {
        RuntimeAnimatorController* underlying = UnderlyingAnimatorController(controller);
        // An override chain that ends nowhere, or at itself, is refused with an error and the
        // previous controller stays in place.
        if (underlying == nullptr || underlying == controller)
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                                   "Could not set Runtime Animator Controller. The controller %s is an AnimatorOverrideController with no "
                                   "AnimatorController to override.",
                                   controller->GetName());
            return;
        }
        // Both controllers end at the same base, so the existing playable is kept and only handed
        // the new override. With O1 and O2 both overriding C, going from O1 to O2 or from C to O1
        // takes this path; going from O1 back to C does not, since C is no override, and rebuilds
        // everything.
        if (underlying == UnderlyingAnimatorController(m_Controller.Get()) && m_AvatarBindingSet.constant != nullptr &&
            m_ControllerPlayable != nullptr)
        {
            m_Controller = PPtr<RuntimeAnimatorController>(controller);
            WriteDefaultValues();
            // Cleared before the new registration, so the previous controller no longer counts
            // this Animator as a user.
            m_ControllerUsers.Clear();
            controller->AddObjectUser(m_ControllerUsers);
            m_ControllerPlayable->SetAnimatorController(controller);
            RebuildControllerBindings();
            return;
        }
    }
    m_Controller = PPtr<RuntimeAnimatorController>(controller);
    RebuildAfterAssetChange();
}

void Animator::SetAvatar(Avatar* avatar)
{
    // Null becomes ID 0, so clearing an avatar that is already unset returns below without a
    // rebuild.
    const InstanceID id = avatar != nullptr ? avatar->GetInstanceID() : 0;
    if (id == m_Avatar.GetInstanceID())
        return;
    m_Avatar = PPtr<Avatar>::FromInstanceID(id);
    RebuildAfterAssetChange();
}

void Animator::SetUpdateMode(AnimatorUpdateMode mode)
{
    InvalidateAnimatorPassLists();
    const int32_t value = static_cast<int32_t>(mode);
    if (value == m_UpdateMode)
        return;
    m_UpdateMode = value;
    PlayableGraph* graph = GetGraph();
    // Here only the field changes; CreatePlayableGraph reads it when it makes a graph.
    if (!IsPlayModeActive() || !IsAddedToManager() || graph == nullptr)
        return;
    // The graph is stopped while its clock and mode change, and played again afterwards.
    graph->Stop();
    graph->SetTimeUpdateMode(mode == AnimatorUpdateMode::UnscaledTime ? GraphTimeUpdateMode::UnscaledGameTime
                                                                      : GraphTimeUpdateMode::GameTime);
    ApplyUpdateModeToGraph();
    graph->Play();
}

void Animator::SetHasTransformHierarchy(bool value)
{
    if (value == m_HasTransformHierarchy)
        return;
    m_HasTransformHierarchy = value;
    // In a write pass the bindings are left alone and only the flag changes.
    if (!InWritePass())
        ReleaseBindings();
}
} // namespace morix
