/*
 * Runs an animator controller as a playable. SetAnimatorController creates the input, memory and
 * workspace records from the controller's constant, then builds the clip table, the mixer tree and
 * the behaviours, in that order. PrepareFrame steps the state machines on these records and turns
 * the resulting layer weights into mixer weights. The parameter getters and setters work on the
 * same memory, so a written value is seen by the next step. That memory exists either as separate
 * records or as one compact block, which can be recorded and restored for playback.
 */
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/BlobWrite.h"
#include "Runtime/Director/PlayableTraversal.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Constants/BlendTreeConstant.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Constants/ControllerWorkspace.h"
#include "Modules/Animation/Constants/StateMachineConstant.h"
#include "Modules/Animation/Constants/StateMachineRecords.h"
#include "Modules/Animation/Controllers/AnimatorControllerParameter.h"
#include "Modules/Animation/Controllers/RuntimeAnimatorController.h"
#include "Modules/Animation/Playables/AnimationClipPlayable.h"
#include "Modules/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Playables/AnimatorStateMixerPlayable.h"
#include "Modules/Animation/Records/AnimatorClipInfo.h"
#include "Modules/Animation/StateMachine/StateMachine.h"

namespace morix
{
namespace
{
// The top-most animation playable of p's single-output chain (RequestRebind's walk).
AnimationPlayable* TopAnimationPlayable(Playable* p)
{
    if (p == nullptr || p->GetType() != PlayableType::Animation)
        return nullptr;
    Playable* current = p;
    for (;;)
    {
        // With no output, or several, there is no single parent to follow, so the walk ends at
        // this playable.
        if (current->GetOutputCount() != 1)
            break;
        Playable* parent = current->GetOutput(0).destination;
        // ReservedPeer() can stand in an output in place of a playable, so it is ruled out before
        // GetType is called on the parent.
        if (parent == nullptr || parent == ReservedPeer() || parent->GetType() != PlayableType::Animation)
            break;
        current = parent;
    }
    // The cast holds because the start and each parent taken on the way were checked to be of the
    // Animation type.
    return static_cast<AnimationPlayable*>(current);
}
} // namespace

AnimatorControllerPlayable::AnimatorControllerPlayable() { SetRestrictions(kRestrictions); }

AnimatorControllerPlayable::~AnimatorControllerPlayable() { ReleaseRecords(); }

// Frees the records but leaves the tree and the behaviours alone. The constant comes from the
// controller, so its pointer is only dropped and not freed.
void AnimatorControllerPlayable::ReleaseRecords()
{
    AnimationAllocator& allocator = GetAllocator();
    DestroyControllerWorkspace(m_Workspace, allocator);
    ReleaseMemory();
    DestroyControllerInput(m_Input, allocator);
    m_Workspace = nullptr;
    m_Input = nullptr;
    m_Constant = nullptr;
}

// A nonzero m_CompactSize marks memory that is one block of m_CompactAllocator and is freed in one
// call; otherwise the memory came from CreateControllerMemory with the playable's own allocator.
// The three fields are reset together, so that memory made later is not freed in the wrong way.
void AnimatorControllerPlayable::ReleaseMemory()
{
    if (m_CompactSize != 0 && m_CompactAllocator != nullptr)
        m_CompactAllocator->Deallocate(m_Memory);
    else
        DestroyControllerMemory(m_Memory, GetAllocator());
    m_Memory = nullptr;
    m_CompactSize = 0;
    m_CompactAllocator = nullptr;
}

ControllerMemory* AnimatorControllerPlayable::FlattenMemory(const ControllerMemory& memory, BlobAllocator& allocator, size_t& size)
{
    return CopyBlobImage(memory, allocator, size);
}

// Replaces the memory by a copy in a single block. Memory that is already compact counts as
// success and the given allocator is then not used. If the block cannot be had, the old memory
// stays in place.
bool AnimatorControllerPlayable::CompactControllerMemory(BlobAllocator& allocator)
{
    if (m_Memory == nullptr || m_CompactSize != 0)
        return m_Memory != nullptr;
    size_t size = 0;
    ControllerMemory* block = FlattenMemory(*m_Memory, allocator, size);
    if (block == nullptr)
    {
        MORIX_LOG_ERROR("Could not allocate the compact controller memory (%zu bytes)", size);
        return false;
    }
    // The old memory goes only once its copy exists. This call must also come before the compact
    // fields are set, because ReleaseMemory reads them to choose how to free.
    ReleaseMemory();
    m_Memory = block;
    m_CompactSize = size;
    // Kept by address for the later Deallocate, so the allocator has to outlive the block.
    m_CompactAllocator = &allocator;
    return true;
}

// Puts a recorded memory in place of the current one and switches to playback, in which
// PrepareFrame no longer steps the machines. Each failure returns before anything is changed, so
// the previous memory stays in use.
bool AnimatorControllerPlayable::RestoreControllerMemory(const ControllerMemory& recorded, BlobAllocator& allocator)
{
    if (m_Constant == nullptr)
        return false;
    // A recording of another controller would index past this one's records.
    if (!ValidateControllerMemory(recorded, *m_Constant, m_Controller != nullptr ? m_Controller->GetName() : ""))
        return false;
    // The image is built in a temporary array first, which gives its size before a target is
    // chosen. From then on the recording itself is not read again.
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    BlobWrite writer(bytes, kTransferOptionNone, kBlobTargetRunningPlayer);
    writer.SetReduceCopy(false);
    writer.TransferRoot(const_cast<ControllerMemory&>(recorded));
    if (bytes.empty())
        return false;
    // An existing compact block is written over when the image fits. A block of 512 bytes takes an
    // image of 480 in place, and m_CompactSize stays 512 because it stands for the room in the
    // block. Memory made of separate records cannot be overwritten this way, hence the test for a
    // nonzero size.
    if (m_Memory != nullptr && m_CompactSize != 0 && bytes.size() <= m_CompactSize)
        std::memcpy(static_cast<void*>(m_Memory), bytes.data(), bytes.size());
    else
    {
        void* block = allocator.Allocate(bytes.size(), 16);
        if (block == nullptr)
        {
            MORIX_LOG_ERROR("Could not allocate the restored controller memory (%zu bytes)", bytes.size());
            return false;
        }
        std::memcpy(block, bytes.data(), bytes.size());
        ReleaseMemory();
        m_Memory = static_cast<ControllerMemory*>(block);
        m_CompactSize = bytes.size();
        m_CompactAllocator = &allocator;
    }
    // Set after the copy, which would otherwise overwrite the flag with the recorded value.
    m_Memory->m_InPlayback = true;
    for (uint32_t s = 0; s < m_StateMachines.size() && s < m_Memory->m_StateMachineMemory.size(); ++s)
    {
        const StateMachineMemory* memory = m_Memory->m_StateMachineMemory[s].Get();
        // The foot IK choice comes from this playable's workspace and not from the recording;
        // without an output it counts as false.
        const StateMachineOutput* output =
            m_Workspace != nullptr && s < m_Workspace->m_StateMachineCount ? m_Workspace->m_StateMachineOutputs[s] : nullptr;
        // The state mixers are held as raw pointers. A live layer mixer is the sign that the tree
        // below it still exists and that they may be used.
        if (memory == nullptr || GetLayerMixer() == nullptr)
            continue;
        for (AnimatorStateMixerPlayable* mixer : m_StateMachines[s].mixers)
            if (mixer != nullptr)
                mixer->SetInterruptionState(memory->m_InInterruptedTransition, output != nullptr && output->m_IKOnFeet);
    }
    return true;
}

// The inputs are marked as changed whether or not the connection succeeded.
bool AnimatorControllerPlayable::ConnectInput(Playable* source, int32_t port)
{
    const bool connected = AnimationPlayable::ConnectInput(source, port);
    SetInputsChanged(true);
    return connected;
}

void AnimatorControllerPlayable::RegisterControllerUser(ObjectUserList& user)
{
    if (m_Controller != nullptr)
        m_Controller->AddObjectUser(user);
}

void AnimatorControllerPlayable::CollectControllerPlayables(dynamic_array<AnimationPlayable*>& controllers)
{
    // The internal tree holds no controller of its own.
    controllers.push_back(this);
}

Object* AnimatorControllerPlayable::GetAnimationAsset() const { return m_Controller; }

// Swaps the controller and rebuilds all that depends on it. Setting the current controller again
// does nothing, while null goes through the whole teardown and leaves the playable without
// records. The tree goes before the records because DestroyPlayableTree still writes to the
// workspace.
void AnimatorControllerPlayable::SetAnimatorController(RuntimeAnimatorController* controller)
{
    if (controller != nullptr && controller == m_Controller)
        return;
    DestroyPlayableTree();
    DestroyStateMachineBehaviours();
    ReleaseRecords();
    m_Controller = controller;
    m_ParameterCurveMap.clear();
    if (controller != nullptr)
    {
        m_Constant = controller->GetControllerConstant(true);
        if (m_Constant == nullptr)
            MORIX_LOG_WARNING("The Animator Controller (%s) you have used is not valid. Animations will not play", controller->GetName());
    }
    if (m_Constant != nullptr)
    {
        AnimationAllocator& allocator = GetAllocator();
        m_Input = CreateControllerInput(*m_Constant, allocator);
        m_Memory = CreateControllerMemory(*m_Constant, allocator);
        m_Workspace = CreateControllerWorkspace(*m_Constant, allocator);
        // The three records are wanted together or not at all. ReleaseRecords also drops the
        // constant, so BuildClipTable and BuildPlayableTree below stop after clearing what they
        // hold.
        if (m_Input == nullptr || m_Memory == nullptr || m_Workspace == nullptr)
        {
            MORIX_LOG_ERROR("Could not allocate the records of the Animator Controller (%s)", controller->GetName());
            ReleaseRecords();
        }
    }
    // The tree needs the records made above. The behaviours come last because a clone's Awake can
    // run script code that reaches this playable, which by then has its clips and mixers.
    BuildClipTable();
    BuildPlayableTree();
    InstantiateStateMachineBehaviours();
    RequestRebind(this);
    // A clone's Awake may have destroyed the controller.
    const bool multiThreaded = m_Controller != nullptr && m_Controller->GetMultiThreadedStateMachine();
    // The graph is told only when the mode changes. No controller counts as single-threaded, so
    // clearing a multi-threaded controller also takes this path.
    if (multiThreaded != m_MultiThreaded)
    {
        m_MultiThreaded = multiThreaded;
        if (PlayableGraph* graph = GetGraph())
        {
            if (!multiThreaded)
                graph->MarkHasScriptPlayables();
            graph->RequestRecomputeNativeOnly();
        }
    }
}

// Gives one entry per clip of the controller, at the same index as in its list. The entries live
// in m_ClipEntries, and m_Clips is the view of them that is handed to the state machines.
void AnimatorControllerPlayable::BuildClipTable()
{
    m_ClipEntries.clear();
    // Reset before the early return, since the view would otherwise still point at entries that
    // were just cleared.
    m_Clips = AnimatorClipTable();
    if (m_Controller == nullptr || m_Constant == nullptr)
        return;
    // An override answers its own clips in the places of the controller's.
    const AnimationClipList& clips = m_Controller->GetClipList();
    m_ClipEntries.resize_initialized(clips.size(), AnimatorClipTableEntry());
    for (size_t i = 0; i < clips.size(); ++i)
    {
        Object* object = clips[i].m_InstanceID != 0 ? DereferenceInstanceID(clips[i].m_InstanceID) : nullptr;
        // A missing clip leaves an empty entry and is not dropped, so the indices of the clips
        // after it stay right.
        if (object == nullptr || !object->IsDerivedFrom(AnimationClip::GetStaticTypeRecord()))
            continue;
        m_ClipEntries[i].m_Clip = object;
        m_ClipEntries[i].m_MuscleConstant = static_cast<AnimationClip*>(object)->GetValidMuscleClip();
    }
    // The address is taken after the resize, which may move the entries.
    m_Clips.m_Entries = m_ClipEntries.data();
    m_Clips.m_Count = uint32_t(m_ClipEntries.size());
}

// Changes clips in the existing tree without rebuilding it, by comparing the clip table before and
// after. If the old table is Walk, Run, Walk and the new one is Sneak, Run, Sneak, a playable with
// Walk finds it at index 0 and gets Sneak, while one with Run is left alone. A clip that was not
// in the old table stays as it is.
void AnimatorControllerPlayable::ReassignClips()
{
    // Copied first, because BuildClipTable clears the entries.
    const dynamic_array<AnimatorClipTableEntry> previous(m_ClipEntries, kMemTempAlloc);
    BuildClipTable();
    dynamic_array<AnimationClipPlayable*> playables(kMemTempAlloc);
    CollectClipPlayables(playables);
    for (AnimationClipPlayable* playable : playables)
    {
        const Object* current = playable->GetClip();
        if (current == nullptr)
            continue;
        // An override replaces a clip at every index that holds it: the first one tells.
        for (size_t i = 0; i < previous.size(); ++i)
            if (previous[i].m_Clip == current)
            {
                // An index past the end of the new table gives null, which takes the clip away
                // from the playable.
                const Object* now = i < m_ClipEntries.size() ? m_ClipEntries[i].m_Clip : nullptr;
                if (now != current)
                    playable->SetClip(now);
                break;
            }
    }
}

// Goes through the handle each time, so a tree that the graph destroyed by itself answers null.
// Other methods use this as the test before they touch the raw pointers in m_StateMachines.
AnimationLayerMixerPlayable* AnimatorControllerPlayable::GetLayerMixer() const
{
    Playable* playable = Playable::FromHandle(m_LayerMixer);
    return playable != nullptr && !playable->IsDestroyed() ? static_cast<AnimationLayerMixerPlayable*>(playable) : nullptr;
}

// The layer mixer is asked for only to learn whether the tree still exists; the stored pointers
// cannot tell that themselves.
AnimatorStateMixerPlayable* AnimatorControllerPlayable::GetStateMixer(uint32_t stateMachine, uint32_t motionSet) const
{
    if (GetLayerMixer() == nullptr || stateMachine >= m_StateMachines.size() || motionSet >= m_StateMachines[stateMachine].mixers.size())
        return nullptr;
    return m_StateMachines[stateMachine].mixers[motionSet];
}

// Works also when the graph has already destroyed the tree: then only the references to it are
// dropped.
void AnimatorControllerPlayable::DestroyPlayableTree()
{
    if (AnimationLayerMixerPlayable* layerMixer = GetLayerMixer(); layerMixer != nullptr && GetGraph() != nullptr)
        GetGraph()->DestroySubgraph(layerMixer->GetHandle());
    m_LayerMixer = PlayableHandle();
    m_StateMachines.clear();
    // The outputs point into the interface arrays that were just cleared with m_StateMachines, so
    // they must be emptied too or the machines would reach freed storage.
    if (m_Workspace != nullptr)
        for (uint32_t s = 0; s < m_Workspace->m_StateMachineCount; ++s)
            if (StateMachineOutput* output = m_Workspace->m_StateMachineOutputs[s])
            {
                output->m_StateMixers = nullptr;
                output->m_StateMixerCount = 0;
            }
}

// Builds the tree as input 0 to the layer mixer, with one port per layer, and a state mixer on
// each port that has a usable machine and motion set. It first removes any earlier tree, so it may
// be called again.
void AnimatorControllerPlayable::BuildPlayableTree()
{
    DestroyPlayableTree();
    PlayableGraph* graph = GetGraph();
    if (graph == nullptr || m_Constant == nullptr || m_Memory == nullptr || m_Workspace == nullptr)
        return;
    SetInputCount(1);
    AnimationLayerMixerPlayable* layerMixer = AddAnimationPlayable<AnimationLayerMixerPlayable>(*graph);
    if (layerMixer == nullptr)
        return;
    layerMixer->SetRestrictions(kInternalPlayableRestrictions);
    m_LayerMixer = layerMixer->GetHandle();
    const uint32_t layerCount = m_Constant->m_LayerArray.size();
    layerMixer->SetInputCount(int32_t(layerCount));
    ConnectAnimationInput(layerMixer, this, 0, 0);
    // The layer mixer is the controller's whole output: the walks that weigh inputs (the event
    // ranges) see it at full weight.
    Playable::SetInputWeight(0, 1.0f);

    const uint32_t machineCount = std::min(m_Constant->m_StateMachineArray.size(), m_Workspace->m_StateMachineCount);
    // Sized once, before any address inside it is given to the outputs at the end.
    m_StateMachines.resize(machineCount);
    for (uint32_t s = 0; s < machineCount; ++s)
        if (const StateMachineConstant* machine = m_Constant->m_StateMachineArray[s].Get())
        {
            // Both arrays hold the same mixers under two types: this class uses the first, the
            // state machine outputs get the second.
            m_StateMachines[s].mixers.resize_initialized(machine->m_MotionSetCount, nullptr);
            m_StateMachines[s].interfaces.resize_initialized(machine->m_MotionSetCount, nullptr);
        }
    // One state mixer per layer, on its machine's row at its motion set: a layer whose machine
    // or motion set lies outside the table gets none, and its port stays empty.
    for (uint32_t l = 0; l < layerCount; ++l)
    {
        const LayerConstant* layer = m_Constant->m_LayerArray[l].Get();
        const float weight = l < m_Memory->m_LayerWeights.size() ? m_Memory->m_LayerWeights[l] : 0.0f;
        // Given before the checks below, so a port that stays empty has its weight too. The base
        // layer counts fully whatever the memory says.
        layerMixer->SetInputWeight(int32_t(l), l == 0 ? 1.0f : weight);
        if (layer == nullptr || layer->m_StateMachineIndex >= machineCount)
            continue;
        const uint32_t s = layer->m_StateMachineIndex;
        const uint32_t set = layer->m_StateMachineMotionSetIndex;
        const StateMachineConstant* machine = m_Constant->m_StateMachineArray[s].Get();
        StateMachineMixers& record = m_StateMachines[s];
        // A row and motion set take one mixer. If layers 0 and 2 both name machine 1 with set 0,
        // layer 0 gets it and the port of layer 2 stays empty.
        if (machine == nullptr || set >= record.mixers.size() || record.mixers[set] != nullptr)
            continue;
        // The new mixer holds no captured pose, so an interruption left over in the memory would
        // refer to a pose that went with the old tree.
        if (s < m_Memory->m_StateMachineMemory.size())
            if (StateMachineMemory* memory = m_Memory->m_StateMachineMemory[s].Get())
                memory->m_InInterruptedTransition = false;
        // Every state's blend tree fits: one clip playable per node of the largest.
        AnimatorStateMixerPlayable* mixer = AnimatorStateMixerPlayable::Create(*graph, StateMachineMaxBlendTreeNodeCount(*machine));
        if (mixer == nullptr)
            continue;
        record.mixers[set] = mixer;
        record.interfaces[set] = mixer;
        ConnectAnimationInput(mixer, layerMixer, 0, int32_t(l));
        // Repeated after connecting, so that the port ends with the layer's weight whatever the
        // connection did to it.
        layerMixer->SetInputWeight(int32_t(l), l == 0 ? 1.0f : weight);
    }
    // The addresses are handed out only now that the arrays are filled and will not grow. They
    // hold until DestroyPlayableTree takes them back.
    for (uint32_t s = 0; s < machineCount; ++s)
        if (StateMachineOutput* output = m_Workspace->m_StateMachineOutputs[s])
        {
            output->m_StateMixers = m_StateMachines[s].interfaces.data();
            output->m_StateMixerCount = int32_t(m_StateMachines[s].interfaces.size());
        }
    // For the layers it covers, this replaces the plain weights set above by those that include
    // the motion-set weight, and it sets the blending mode.
    ApplyLayerWeights();
}

// The records go after the tree, because DestroyPlayableTree clears the mixer pointers in the
// workspace outputs.
void AnimatorControllerPlayable::OnDestroy()
{
    DestroyPlayableTree();
    DestroyStateMachineBehaviours();
    ReleaseRecords();
    AnimationPlayable::OnDestroy();
}

// Finds a parameter by ID and checks that it may be used as the access asks. The index is written
// only on success and counts within the array of the parameter's type, not within the parameter
// list: the second float may be the fifth parameter and still get index 1.
uint32_t AnimatorControllerPlayable::FindParameter(uint32_t id, ParameterAccess access, bool setter, uint32_t& index) const
{
    if (m_Memory == nullptr || m_Memory->m_Values.IsNull() || m_Constant == nullptr || m_Constant->m_Values.IsNull())
        return kAnimatorParameterNotInitialized;
    const ValueArrayConstant& values = *m_Constant->m_Values;
    uint32_t found = values.m_ValueArray.size();
    for (uint32_t i = 0; i < values.m_ValueArray.size(); ++i)
        if (values.m_ValueArray[i].m_ID == id)
        {
            found = i;
            break;
        }
    if (found == values.m_ValueArray.size())
        return kAnimatorParameterMissing;
    // Only setters are refused; a curve-driven parameter can still be read. The test comes before
    // the type check, so a setter of the wrong type on such a parameter also reports the curve.
    if (setter && found < m_ParameterCurveMap.size() && m_ParameterCurveMap[found] != -1)
        return kAnimatorParameterCurveDriven;
    const ValueConstant& value = values.m_ValueArray[found];
    bool matches = false;
    const ValueArray& array = *m_Memory->m_Values;
    // An index outside the memory's array is reported as a type mismatch too, so success means
    // that the callers may index without a further check.
    switch (access)
    {
        case ParameterAccess::kFloat: matches = value.m_Type == kFloatType && value.m_Index < array.m_FloatValues.size(); break;
        case ParameterAccess::kInt: matches = value.m_Type == kIntType && value.m_Index < array.m_IntValues.size(); break;
        // Bools and triggers share the bool array and one access kind. SetBool therefore works on
        // a trigger, and SetTrigger on a plain bool.
        case ParameterAccess::kBool:
            matches = (value.m_Type == kBoolType || value.m_Type == kTriggerType) && value.m_Index < array.m_BoolValues.size();
            break;
    }
    if (!matches)
        return kAnimatorParameterTypeMismatch;
    index = value.m_Index;
    return kAnimatorParameterDone;
}

// The value is written in any case, as 0 on failure, so the caller never reads an unset variable.
// GetInteger and GetBool do the same.
uint32_t AnimatorControllerPlayable::GetFloat(uint32_t id, float& value) const
{
    uint32_t index = 0;
    const uint32_t result = FindParameter(id, ParameterAccess::kFloat, false, index);
    value = result == kAnimatorParameterDone ? m_Memory->m_Values->m_FloatValues[index] : 0.0f;
    return result;
}

// Writes straight to the controller memory, where the next state machine step reads it. On failure
// nothing is changed and the result tells why.
uint32_t AnimatorControllerPlayable::SetFloat(uint32_t id, float value)
{
    uint32_t index = 0;
    const uint32_t result = FindParameter(id, ParameterAccess::kFloat, true, index);
    if (result == kAnimatorParameterDone)
        m_Memory->m_Values->m_FloatValues[index] = value;
    return result;
}

uint32_t AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value) const
{
    uint32_t index = 0;
    const uint32_t result = FindParameter(id, ParameterAccess::kInt, false, index);
    value = result == kAnimatorParameterDone ? m_Memory->m_Values->m_IntValues[index] : 0;
    return result;
}

uint32_t AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value)
{
    uint32_t index = 0;
    const uint32_t result = FindParameter(id, ParameterAccess::kInt, true, index);
    if (result == kAnimatorParameterDone)
        m_Memory->m_Values->m_IntValues[index] = value;
    return result;
}

uint32_t AnimatorControllerPlayable::GetBool(uint32_t id, bool& value) const
{
    uint32_t index = 0;
    const uint32_t result = FindParameter(id, ParameterAccess::kBool, false, index);
    value = result == kAnimatorParameterDone ? m_Memory->m_Values->m_BoolValues[index] : false;
    return result;
}

// For a trigger, the value stays set until UpdateStateMachines finds it used by a transition or
// ResetTrigger clears it.
uint32_t AnimatorControllerPlayable::SetBool(uint32_t id, bool value)
{
    uint32_t index = 0;
    const uint32_t result = FindParameter(id, ParameterAccess::kBool, true, index);
    if (result == kAnimatorParameterDone)
        m_Memory->m_Values->m_BoolValues[index] = value;
    return result;
}

uint32_t AnimatorControllerPlayable::ResetTrigger(uint32_t id) { return SetBool(id, false); }

uint32_t AnimatorControllerPlayable::SetTrigger(uint32_t id) { return SetBool(id, true); }

// Steps the controller for this frame and passes what it needs from the graph, a new binding or a
// prepare step, up to the top animation playable of its chain.
void AnimatorControllerPlayable::PrepareFrame(PlayableTraversalContext& context)
{
    if (!IsInitialized() || ResolveAnimationInput(this, 0) == nullptr)
        return;
    // In playback the memory comes from RestoreControllerMemory, and a step would overwrite the
    // restored state.
    if (m_Memory->m_InPlayback)
        return;
    // A frame without time does not count as the first evaluation. With deltas of 0 and then
    // 0.016, the state stays pending in the first call and changes in the second. The machines get
    // it as m_FirstUpdate, and AdvanceFirstEval ends it.
    if (m_Memory->m_FirstEval == kControllerFirstEvalPending && context.delta != 0.0)
        m_Memory->m_FirstEval = kControllerFirstEvalThisFrame;
    UpdateStateMachines(static_cast<float>(context.delta));
    // The search starts at the parent this traversal came through, and at the controller itself
    // when there is none.
    AnimationPlayable* top = TopAnimationPlayable(context.parent != nullptr ? context.parent : this);
    if (top == nullptr)
        return;
    // Read after the step, because the machines may have changed the clips below and so made a new
    // binding necessary.
    if (GetNeedsBind() || !IsBound() || GetSubtreeNeedsBind())
        top->SetSubtreeNeedsBind(true);
    if (GetPrepareRequested())
        top->SetPrepareRequested(true);
}

// Steps each state machine once, then clears the used triggers and writes the layer weights.
// kLostMemory means that the records went away during a step and the rest of the update was left
// out.
StateMachineUpdateResult AnimatorControllerPlayable::UpdateStateMachines(float deltaTime)
{
    // Cleared first, so that a request reflects this step alone and not an earlier one.
    SetPrepareRequested(false);
    if (!IsInitialized())
        return StateMachineUpdateResult::kDone;
    // A tree the graph destroyed leaves no state mixer behind for the machines to reach.
    if (!m_StateMachines.empty() && GetLayerMixer() == nullptr)
        DestroyPlayableTree();
    ControllerWorkspace& workspace = *m_Workspace;
    // Cleared once per update and not per machine, so the flags gather the triggers used by all
    // the machines.
    if (workspace.m_ValueFlags != nullptr)
        std::memset(workspace.m_ValueFlags, 0, workspace.m_ValueFlagCount);
    const ControllerConstant& constant = *m_Constant;
    const uint32_t layerCount = constant.m_LayerArray.size();
    const uint32_t machineCount =
        std::min({constant.m_StateMachineArray.size(), workspace.m_StateMachineCount, m_Memory->m_StateMachineMemory.size()});
    for (uint32_t s = 0; s < machineCount; ++s)
    {
        const StateMachineConstant* machine = constant.m_StateMachineArray[s].Get();
        StateMachineMemory* memory = m_Memory->m_StateMachineMemory[s].Get();
        StateMachineWorkspace* machineWorkspace = workspace.m_StateMachineWorkspaces[s];
        StateMachineOutput* output = workspace.m_StateMachineOutputs[s];
        if (machine == nullptr || memory == nullptr || machineWorkspace == nullptr || output == nullptr)
            continue;
        // The motion-set weights: the owning layer's set counts fully, a synchronized layer's
        // by its weight when it affects timing.
        const uint32_t motionSets = std::min(machine->m_MotionSetCount, workspace.m_MotionSetWeightCount);
        // The buffer is shared by the machines, so the weights of the previous one are wiped in
        // full.
        std::fill(workspace.m_MotionSetWeights, workspace.m_MotionSetWeights + workspace.m_MotionSetWeightCount, 0.0f);
        int32_t owner = -1;
        for (uint32_t l = 0; l < layerCount; ++l)
        {
            const LayerConstant* layer = constant.m_LayerArray[l].Get();
            if (layer == nullptr || layer->m_StateMachineIndex != s || layer->m_StateMachineMotionSetIndex >= motionSets)
                continue;
            const uint32_t set = layer->m_StateMachineMotionSetIndex;
            // Motion set 0 marks the layer that owns the machine; other sets belong to
            // synchronized layers. If layer 0 has set 0 and layer 2 has set 1 with weight 0.4, the
            // weights are 1 and 0.4 when layer 2 affects timing, otherwise 1 and 0. The owner is 0
            // in both cases.
            if (set == 0)
            {
                owner = int32_t(l);
                workspace.m_MotionSetWeights[set] = 1.0f;
            }
            else
                workspace.m_MotionSetWeights[set] =
                    layer->m_SyncedLayerAffectsTiming && l < m_Memory->m_LayerWeights.size() ? m_Memory->m_LayerWeights[l] : 0.0f;
        }
        machineWorkspace->m_Values = constant.m_Values.Get();
        machineWorkspace->m_TriggerMask = workspace.m_ValueFlags;
        StateMachineInput input;
        input.m_DeltaTime = deltaTime;
        input.m_Speed = m_Input->m_SpeedFactor;
        input.m_Values = m_Memory->m_Values.Get();
        input.m_MotionSetWeights = workspace.m_MotionSetWeights;
        // State change requests are kept per layer and looked up by the owning layer. Without an
        // owner the machine gets none, and its layer index is -1.
        input.m_GotoStateInfo = owner >= 0 && m_Input->m_GotoStateInfos != nullptr ? &m_Input->m_GotoStateInfos[owner] : nullptr;
        input.m_LayerIndex = owner;
        input.m_MessageTarget = this;
        input.m_FirstUpdate = m_Memory->m_FirstEval;
        input.m_Clips = &m_Clips;
        StateMachine::Evaluate(*machine, input, *output, *memory, *machineWorkspace);
        // A pose snapshot waits for the next evaluation's prepare step.
        if (memory->m_InInterruptedTransition || output->m_InterruptedThisStep || output->m_PoseSnapshotHasPose)
            SetPrepareRequested(true);
        memory->m_ResetPlayableGraph = false;
        if (!IsInitialized())
            return StateMachineUpdateResult::kLostMemory;
    }
    // Triggers a transition used are spent.
    ValueArray& values = *m_Memory->m_Values;
    // The flags match the bool values by index: flags of 0, 1, 0 clear only the second value. This
    // waits until the last machine has run, so one machine's use of a trigger does not clear it
    // here before the others are stepped.
    for (uint32_t i = 0; workspace.m_ValueFlags != nullptr && i < workspace.m_ValueFlagCount && i < values.m_BoolValues.size(); ++i)
        if (workspace.m_ValueFlags[i] != 0)
            values.m_BoolValues[i] = false;
    // Comes after the steps, because it reads the motion-set weights from the memory the machines
    // were just given to update.
    ApplyLayerWeights();
    return StateMachineUpdateResult::kDone;
}

// Sets two weights per layer: the layer weight is the one from memory, while the input weight is
// also multiplied by the automatic weight of the layer's motion set. A layer at 0.5 whose motion
// set stands at 0.8 gets 0.5 and 0.4.
void AnimatorControllerPlayable::ApplyLayerWeights()
{
    AnimationLayerMixerPlayable* layerMixer = GetLayerMixer();
    if (layerMixer == nullptr || m_Memory == nullptr || m_Constant == nullptr)
        return;
    const uint32_t layerCount = std::min(m_Constant->m_LayerArray.size(), m_Memory->m_LayerWeights.size());
    for (uint32_t i = 0; i < layerCount; ++i)
    {
        const LayerConstant* layer = m_Constant->m_LayerArray[i].Get();
        if (layer == nullptr)
            continue;
        if (i == 0)
        {
            // The base layer always mixes fully.
            layerMixer->SetInputWeight(0, 1.0f);
            layerMixer->SetLayerWeight(0, 1.0f);
        }
        else
        {
            const float w = m_Memory->m_LayerWeights[i];
            // Stays 0 when the layer's machine or motion set lies outside the memory, so the input
            // of such a layer has no weight.
            float m = 0.0f;
            if (layer->m_StateMachineIndex < m_Memory->m_StateMachineMemory.size())
                if (const StateMachineMemory* memory = m_Memory->m_StateMachineMemory[layer->m_StateMachineIndex].Get())
                    if (layer->m_StateMachineMotionSetIndex < memory->m_MotionSetAutoWeightArray.size())
                        m = memory->m_MotionSetAutoWeightArray[layer->m_StateMachineMotionSetIndex];
            layerMixer->SetInputWeight(int32_t(i), m * w);
            layerMixer->SetLayerWeight(int32_t(i), w);
        }
        layerMixer->SetLayerAdditive(int32_t(i), layer->m_LayerBlendingMode == kLayerBlendingAdditive);
    }
}

// Lists the clips with weight on one side of a layer's state mixer. False means there is no answer
// for this layer or side; true can still come with an empty list, when no clip there has any
// weight.
bool AnimatorControllerPlayable::GetAnimatorClipInfo(int32_t layerIndex, bool current, dynamic_array<AnimatorClipInfo>& clips) const
{
    clips.clear();
    if (m_Constant == nullptr || m_Memory == nullptr || layerIndex < 0 || uint32_t(layerIndex) >= m_Constant->m_LayerArray.size())
        return false;
    const LayerConstant* layer = m_Constant->m_LayerArray[uint32_t(layerIndex)].Get();
    if (layer == nullptr)
        return false;
    const uint32_t machine = layer->m_StateMachineIndex;
    const StateMachineMemory* memory =
        machine < m_Memory->m_StateMachineMemory.size() ? m_Memory->m_StateMachineMemory[machine].Get() : nullptr;
    // After an interruption the current side stands for a captured pose and not for clips, so only
    // the next side can be listed.
    if (current && memory != nullptr && memory->m_InInterruptedTransition)
        return false;
    const AnimatorStateMixerPlayable* mixer = GetStateMixer(machine, layer->m_StateMachineMotionSetIndex);
    if (mixer == nullptr)
        return false;
    // The weight of input 0 is the share of the current state, and the next state gets the rest.
    // With 0.7 here, a clip at 0.5 in the next state is reported as 0.5 * 0.3 = 0.15. The base
    // class is named because the mixer has its own GetInputWeight, which takes a side.
    const float w = mixer->Playable::GetInputWeight(0);
    const StateMixerSide side = current ? kStateMixerCurrent : kStateMixerNext;
    const float stateWeight = current ? w : 1.0f - w;
    const uint32_t inputs = mixer->GetInputCount(side);
    if (inputs == 0)
        return false;
    // Stops before the last input, which is the pose snapshot and not a clip.
    for (uint32_t i = 0; i + 1 < inputs; ++i)
    {
        const AnimationClipPlayable* playable = mixer->GetClipPlayable(side, i);
        Object* asset = playable != nullptr ? playable->GetAnimationAsset() : nullptr;
        if (asset == nullptr || !asset->IsDerivedFrom(AnimationClip::GetStaticTypeRecord()))
            continue;
        const float g = mixer->GetInputWeight(side, i);
        if (g == 0.0f)
            continue;
        AnimatorClipInfo info;
        info.clip = static_cast<AnimationClip*>(asset);
        info.weight = g * stateWeight;
        clips.push_back(info);
    }
    return true;
}

// Describes the parameters with their defaults from the constant, not with the values now in
// memory.
void AnimatorControllerPlayable::GetParameters(dynamic_array<AnimatorControllerParameter>& parameters) const
{
    parameters.clear();
    if (!IsInitialized() || m_Constant->m_Values.IsNull())
        return;
    const ValueArrayConstant& values = *m_Constant->m_Values;
    const ValueArray* defaults = m_Constant->m_DefaultValues.Get();
    for (const ValueConstant& value : values.m_ValueArray)
    {
        AnimatorControllerParameter parameter;
        if (m_Controller != nullptr)
            parameter.SetName(m_Controller->ResolveHash(value.m_ID).c_str());
        parameter.SetType(static_cast<AnimatorControllerParameterType>(value.m_Type));
        if (defaults != nullptr)
        {
            // An index outside the default array, like a trigger, sets no default here, and the
            // parameter keeps the one it was constructed with.
            if (value.m_Type == kFloatType && value.m_Index < defaults->m_FloatValues.size())
                parameter.SetDefaultFloat(defaults->m_FloatValues[value.m_Index]);
            else if (value.m_Type == kIntType && value.m_Index < defaults->m_IntValues.size())
                parameter.SetDefaultInt(defaults->m_IntValues[value.m_Index]);
            else if (value.m_Type == kBoolType && value.m_Index < defaults->m_BoolValues.size())
                parameter.SetDefaultBool(defaults->m_BoolValues[value.m_Index]);
        }
        parameters.push_back(parameter);
    }
}

// Ends the first evaluation once PrepareFrame has begun it. A pending state is left alone, since
// no frame with time has come yet. Without this call, the machines would be told of a first update
// in each later step.
void AnimatorControllerPlayable::AdvanceFirstEval()
{
    if (m_Memory != nullptr && m_Memory->m_FirstEval == kControllerFirstEvalThisFrame)
        m_Memory->m_FirstEval = kControllerFirstEvalDone;
}
} // namespace morix
