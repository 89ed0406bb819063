// What scripts ask of and command to a bound controller playable: layers, states, transitions,
// clip counts, the parameter reports and the go-to-state requests behind Play and CrossFade
// (AnimatorControllerPlayable's query methods). Every failure is a warning and a neutral answer.
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"

#include <cfloat>
#include <cstdio>

#include "Foundation/Logging/Log.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Constants/ControllerWorkspace.h"
#include "Modules/Animation/Constants/StateMachineConstant.h"
#include "Modules/Animation/Constants/StateMachineRecords.h"
#include "Modules/Animation/Constants/TransitionConstant.h"
#include "Modules/Animation/Controllers/RuntimeAnimatorController.h"
#include "Modules/Animation/Playables/AnimatorStateMixerPlayable.h"
#include "Modules/Animation/Values/StringToHash.h"

namespace morix
{
namespace
{
// The parameter warnings, in the order the bits are reported.
struct ParameterMessage
{
    // Tested against the result with a bitwise and, so one result can select several entries;
    // kAnimatorParameterDone has no entry and therefore prints nothing.
    AnimatorParameterResult bit;
    // A printf format that takes at most one string, the parameter name.
    const char* format;
};
constexpr ParameterMessage kParameterMessages[] = {
    {kAnimatorParameterTypeMismatch, "Parameter type '%s' does not match."},
    {kAnimatorParameterMissing, "Parameter '%s' does not exist."},
    {kAnimatorParameterNotInitialized, "Animator has not been initialized."},
    {kAnimatorParameterCurveDriven, "Parameter '%s' is controlled by a curve."},
};
} // namespace

// Goes from layer to state machine in two steps: the layer constant gives a state machine index,
// which then picks the memory. Layers that name the same index get the same memory, so a change
// made through one of them shows in the others. Callers have to test for null.
StateMachineMemory* AnimatorControllerPlayable::LayerMemory(uint32_t layer) const
{
    // A negative layer cast to unsigned by a caller is caught here too: -1 arrives as 4294967295,
    // which is past the end of the layer array.
    if (m_Constant == nullptr || m_Memory == nullptr || layer >= m_Constant->m_LayerArray.size())
        return nullptr;
    const LayerConstant* constant = m_Constant->m_LayerArray[layer].Get();
    // The index is checked against the memory's own array, since that is the one read below; an
    // index meaning "no state machine" (0xFFFFFFFF) fails here as well.
    if (constant == nullptr || constant->m_StateMachineIndex >= m_Memory->m_StateMachineMemory.size())
        return nullptr;
    return m_Memory->m_StateMachineMemory[constant->m_StateMachineIndex].Get();
}

// The constant-side twin of LayerMemory. It needs no memory, so it can answer while LayerMemory
// returns null; callers that need both test both.
const StateMachineConstant* AnimatorControllerPlayable::LayerMachine(uint32_t layer) const
{
    if (m_Constant == nullptr || layer >= m_Constant->m_LayerArray.size())
        return nullptr;
    const LayerConstant* constant = m_Constant->m_LayerArray[layer].Get();
    if (constant == nullptr || constant->m_StateMachineIndex >= m_Constant->m_StateMachineArray.size())
        return nullptr;
    return m_Constant->m_StateMachineArray[constant->m_StateMachineIndex].Get();
}

// The gate of the layer operations. Once it returns true, m_Constant and m_Memory are not null and
// the layer indexes m_LayerArray, which is why callers use them without further tests. It does not
// promise that the layer's entry is non-null or that the weight array is as long.
bool AnimatorControllerPlayable::CheckLayerIndex(int32_t layer) const
{
    if (!IsInitialized() || m_Constant == nullptr)
        return false;
    // The sign is tested before the cast, so the unsigned comparison only sees non-negative
    // values.
    if (layer >= 0 && uint32_t(layer) < m_Constant->m_LayerArray.size())
        return true;
    MORIX_LOG_WARNING_OBJECT(m_Controller != nullptr ? m_Controller->GetInstanceID() : 0, "Invalid Layer Index '%d'", layer);
    return false;
}

int32_t AnimatorControllerPlayable::GetLayerCount() const
{
    return IsInitialized() && m_Constant != nullptr ? int32_t(m_Constant->m_LayerArray.size()) : 0;
}

// The layer stores only a hash (m_Binding), so the text has to come from the controller; without a
// controller the name is empty even for a valid layer.
String AnimatorControllerPlayable::GetLayerName(int32_t layer) const
{
    if (!CheckLayerIndex(layer) || m_Controller == nullptr)
        return String(kMemString);
    const LayerConstant* constant = m_Constant->m_LayerArray[uint32_t(layer)].Get();
    return constant != nullptr ? m_Controller->ResolveHash(constant->m_Binding) : String(kMemString);
}

// Compares hashes, not text: the name is hashed once and the layers are searched in order, so of
// two layers with equal hashes the lower index wins. A name that is not found gives -1 without a
// warning.
int32_t AnimatorControllerPlayable::GetLayerIndex(const char* name, size_t length) const
{
    const uint32_t hash = StringToHash(name, length);
    if (!IsInitialized() || m_Constant == nullptr)
        return -1;
    for (uint32_t i = 0; i < m_Constant->m_LayerArray.size(); ++i)
    {
        const LayerConstant* layer = m_Constant->m_LayerArray[i].Get();
        if (layer != nullptr && layer->m_Binding == hash)
            return int32_t(i);
    }
    return -1;
}

float AnimatorControllerPlayable::GetLayerWeight(int32_t layer) const
{
    // The check runs first, so m_Memory is read only when it exists. A failed check and an index
    // beyond the weight array share the fallback, which is why layer 0 answers 1 even while
    // uninitialized.
    if (!CheckLayerIndex(layer) || uint32_t(layer) >= m_Memory->m_LayerWeights.size())
        return layer == 0 ? 1.0f : 0.0f;
    return m_Memory->m_LayerWeights[uint32_t(layer)];
}

// Writes the weight as given, without clamping, into the memory only; the tree's mixer is not
// touched here. An index beyond the weight array is ignored.
void AnimatorControllerPlayable::SetLayerWeight(int32_t layer, float weight)
{
    if (CheckLayerIndex(layer) && uint32_t(layer) < m_Memory->m_LayerWeights.size())
        m_Memory->m_LayerWeights[uint32_t(layer)] = weight;
}

bool AnimatorControllerPlayable::IsInTransition(int32_t layer) const
{
    if (!CheckLayerIndex(layer))
        return false;
    const StateMachineMemory* memory = LayerMemory(uint32_t(layer));
    return memory != nullptr && memory->m_InTransition;
}

// Reads the live playable tree instead of the memory: layer, then state mixer, then the clip mixer
// at the port of the wanted state, whose weighted inputs are counted.
int32_t AnimatorControllerPlayable::GetAnimatorClipInfoCount(int32_t layer, bool current) const
{
    if (!CheckLayerIndex(layer))
        return 0;
    const LayerConstant* constant = m_Constant->m_LayerArray[uint32_t(layer)].Get();
    // The motion set index is part of the lookup, so layers sharing one state machine still count
    // the clips of their own motion set.
    const AnimatorStateMixerPlayable* machinePlayable =
        constant != nullptr ? GetStateMixer(constant->m_StateMachineIndex, constant->m_StateMachineMotionSetIndex) : nullptr;
    if (machinePlayable == nullptr || machinePlayable->GetSnapshotPort() == 0)
        return 0;
    const uint32_t machine = constant->m_StateMachineIndex;
    // The output stays null when there is no workspace or the machine is outside its count; the
    // transition then counts as not finished.
    const StateMachineOutput* output =
        m_Workspace != nullptr && machine < m_Workspace->m_StateMachineCount ? m_Workspace->m_StateMachineOutputs[machine] : nullptr;
    // A transition that finished in the last evaluation left the state it reached at input 1.
    const bool finished = output != nullptr && output->m_TransitionFinished;
    // Current reads port 0 and next reads port 1. Right after a finished transition, current reads
    // port 1 too, so both questions give the same count until a later evaluation.
    const int32_t port = current && !finished ? 0 : 1;
    // The qualified call names Playable's own GetInputCount, bypassing any override in the state
    // mixer's class.
    if (port >= machinePlayable->Playable::GetInputCount())
        return 0;
    const Playable* mixer = machinePlayable->GetInput(port).source;
    if (mixer == nullptr || !static_cast<const AnimationPlayable*>(mixer)->IsOfClass(PlayableManagedClass::AnimationMixerPlayable))
        return 0;
    int32_t count = 0;
    // The bound i + 1 < count leaves out the last input, the snapshot. With inputs weighted 0.7,
    // 0, 0.3 and the snapshot last, i runs from 0 to 2 and the count is 2. A mixer without inputs
    // gives 0.
    for (int32_t i = 0; i + 1 < mixer->GetInputCount(); ++i)
        if (!(mixer->GetInputWeight(i) == 0.0f))
            ++count;
    return count;
}

// Combines two sources: the memory says which state is selected and how far it has played, the
// constant supplies its hashes, speed, tag and loop flag. The record is written only after the
// last check, so a false answer leaves the caller's values alone.
bool AnimatorControllerPlayable::GetAnimatorStateInfo(int32_t layer, AnimatorStateSelector which, AnimatorStateInfo& info) const
{
    if (!CheckLayerIndex(layer))
        return false;
    const StateMachineMemory* memory = LayerMemory(uint32_t(layer));
    const StateMachineConstant* machine = LayerMachine(uint32_t(layer));
    if (memory == nullptr || machine == nullptr)
        return false;
    uint32_t index = 0;
    float time = 0.0f;
    float length = 0.0f;
    float speedMultiplier = 0.0f;
    // The cases differ only in the group of memory fields they copy. Only the next state is tied
    // to a running transition; the others rely on the index check after the switch.
    switch (which)
    {
        case AnimatorStateSelector::kCurrent:
            index = memory->m_CurrentStateIndex;
            time = memory->m_CurrentStatePreviousTime;
            length = memory->m_CurrentStateDuration;
            speedMultiplier = memory->m_CurrentStateSpeedModifier;
            break;
        case AnimatorStateSelector::kNext:
            if (!memory->m_InTransition)
                return false;
            index = memory->m_NextStateIndex;
            time = memory->m_NextStatePreviousTime;
            length = memory->m_NextStateDuration;
            speedMultiplier = memory->m_NextStateSpeedModifier;
            break;
        case AnimatorStateSelector::kExit:
            index = memory->m_ExitStateIndex;
            time = memory->m_ExitStatePreviousTime;
            length = memory->m_ExitStateDuration;
            speedMultiplier = memory->m_ExitStateSpeedModifier;
            break;
        case AnimatorStateSelector::kInterrupted:
            index = memory->m_InterruptedStateIndex;
            time = memory->m_InterruptedStatePreviousTime;
            length = memory->m_InterruptedStateDuration;
            speedMultiplier = memory->m_InterruptedStateSpeedModifier;
            break;
        default: return false;
    }
    // -1 (no state) is past every count.
    if (index >= machine->m_StateConstantArray.size() || machine->m_StateConstantArray[index].IsNull())
        return false;
    const StateConstant& state = *machine->m_StateConstantArray[index];
    info.nameHash = int32_t(state.m_NameID);
    info.pathHash = int32_t(state.m_PathID);
    info.fullPathHash = int32_t(state.m_FullPathID);
    info.normalizedTime = time;
    info.length = length;
    // The state's authored speed and the run-time multiplier are reported separately; they are not
    // multiplied here.
    info.speed = state.m_Speed;
    info.speedMultiplier = speedMultiplier;
    info.tagHash = int32_t(state.m_TagID);
    info.loop = state.m_Loop ? 1 : 0;
    return true;
}

bool AnimatorControllerPlayable::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const
{
    if (!CheckLayerIndex(layer))
        return false;
    const StateMachineMemory* memory = LayerMemory(uint32_t(layer));
    const StateMachineConstant* machine = LayerMachine(uint32_t(layer));
    if (memory == nullptr || machine == nullptr || !memory->m_InTransition)
        return false;
    // The constant can be null although a transition is running, so the hashes are filled in by
    // two branches while the timing below comes from the memory in both cases.
    const TransitionConstant* transition = StateMachine::GetActiveTransition(*machine, *memory);
    if (transition != nullptr)
    {
        info.fullPathHash = int32_t(transition->m_FullPathID);
        info.userNameHash = int32_t(transition->m_UserID);
        info.nameHash = int32_t(transition->m_ID);
        // A source state index of -1 marks a transition that starts from no particular state.
        info.anyState = memory->m_TransitionSourceStateIndex == -1;
        info.transitionType = int32_t(memory->m_TransitionType);
    }
    else
    {
        // Without a transition constant there are no hashes to report: they become 0 and the
        // any-state flag is set. Each field is written, so nothing from an earlier query survives
        // in a reused record.
        info.fullPathHash = 0;
        info.userNameHash = 0;
        info.nameHash = 0;
        info.anyState = true;
        info.transitionType = 0;
    }
    info.hasFixedDuration = memory->m_FixedTransition;
    info.duration = memory->m_TransitionDuration;
    info.normalizedTime = memory->m_TransitionTime;
    return true;
}

bool AnimatorControllerPlayable::HasState(int32_t layer, int32_t stateID) const
{
    if (!CheckLayerIndex(layer))
        return false;
    const StateMachineConstant* machine = LayerMachine(uint32_t(layer));
    return machine != nullptr && StateMachine::FindStateIndex(*machine, uint32_t(stateID)) >= 0;
}

String AnimatorControllerPlayable::ResolveHash(int32_t hash) const
{
    return m_Controller != nullptr ? m_Controller->ResolveHash(uint32_t(hash)) : String(kMemString);
}

void AnimatorControllerPlayable::GotoState(int32_t layer, int32_t stateID, float normalizedTime, float transitionDuration,
                                           float transitionTime)
{
    GotoStateRequest(layer, stateID, normalizedTime, transitionDuration, transitionTime, false);
}

void AnimatorControllerPlayable::GotoStateInFixedTime(int32_t layer, int32_t stateID, float fixedTime, float transitionDuration,
                                                      float transitionTime)
{
    GotoStateRequest(layer, stateID, fixedTime, transitionDuration, transitionTime, true);
}

// Both public forms end here. Nothing is played at once: the request is stored in the controller
// input and the state machine is flagged. A second request for the same layer before the first is
// consumed overwrites it.
void AnimatorControllerPlayable::GotoStateRequest(int32_t layer, int32_t stateID, float time, float transitionDuration,
                                                  float transitionTime, bool fixedTime)
{
    if (!IsInitialized() || m_Constant == nullptr)
        return;
    const uint32_t layerCount = m_Constant->m_LayerArray.size();
    if (layer == -1)
    {
        // State ID 0 names no state to search for, so the request goes to layer 0.
        if (stateID == 0)
            layer = 0;
        else
            for (uint32_t i = 0; i < layerCount && layer == -1; ++i)
            {
                // A motion set index other than 0 marks a synchronized layer, which is skipped
                // because such layers are refused further down. The loop condition stops at the
                // first layer that has the state.
                const LayerConstant* candidate = m_Constant->m_LayerArray[i].Get();
                const StateMachineConstant* machine = LayerMachine(i);
                if (candidate != nullptr && candidate->m_StateMachineMotionSetIndex == 0 && machine != nullptr &&
                    StateMachine::FindStateIndex(*machine, uint32_t(stateID)) >= 0)
                    layer = int32_t(i);
            }
        // A failed search leaves layer at -1, so CheckLayerIndex below rejects it, adds its own
        // warning and ends the request.
        if (layer == -1)
            MORIX_LOG_WARNING("Animator.GotoState: State could not be found");
    }
    if (!CheckLayerIndex(layer))
        return;
    const LayerConstant* constant = m_Constant->m_LayerArray[uint32_t(layer)].Get();
    // 0xFFFFFFFF is a layer without a state machine: it returns silently, before the range check
    // below would warn about it.
    if (constant == nullptr || constant->m_StateMachineIndex == 0xFFFFFFFFu)
        return;
    if (constant->m_StateMachineIndex >= m_Constant->m_StateMachineArray.size() ||
        constant->m_StateMachineIndex >= m_Memory->m_StateMachineMemory.size())
    {
        MORIX_LOG_WARNING("Animator.GotoState: Cannot find statemachine");
        return;
    }
    // A synchronized layer follows a state machine that another layer drives, so a request has to
    // be made on the layer with motion set 0.
    if (constant->m_StateMachineMotionSetIndex != 0)
    {
        MORIX_LOG_WARNING("Calling Animator.GotoState on Synchronize layer");
        return;
    }
    StateMachineMemory* memory = m_Memory->m_StateMachineMemory[constant->m_StateMachineIndex].Get();
    if (memory == nullptr || m_Input == nullptr || m_Input->m_GotoStateInfos == nullptr)
        return;
    // Only negative infinity is below -FLT_MAX; NaN and every finite time fail the test and are
    // passed on unchanged.
    if (time < -FLT_MAX)
    {
        time = 0.0f;
        AnimatorStateInfo current;
        // The ID may be the state's full path, path or name hash. On a match the function returns
        // before anything is written, so the state plays on and the transition arguments are
        // ignored. During a transition, the request goes ahead with time 0.
        if (!memory->m_InTransition && GetAnimatorStateInfo(layer, AnimatorStateSelector::kCurrent, current) &&
            (current.fullPathHash == stateID || current.pathHash == stateID || current.nameHash == stateID))
            return;
    }
    // The flag is kept per state machine but the request per layer; the two belong together, so
    // set both.
    memory->m_ActiveGotoState = true;
    GotoStateInfo& request = m_Input->m_GotoStateInfos[uint32_t(layer)];
    request.m_StateID = stateID;
    // Only one of the two offsets carries the time. For a time of 0.5, the fixed form stores 0 and
    // 0.5 (in m_TimeOffset), the normalized form 0.5 and 0. Writing the unused one as 0 clears
    // what an earlier request left.
    request.m_NormalizedTimeOffset = fixedTime ? 0.0f : time;
    request.m_TimeOffset = fixedTime ? time : 0.0f;
    request.m_FixedTime = fixedTime;
    request.m_TransitionDuration = transitionDuration;
    request.m_TransitionTime = transitionTime;
}

// Finds the parameter's position in the value array, then looks at the same position in the curve
// map. With a map of {-1, 3}, the first parameter answers 1 and the second 16.
uint32_t AnimatorControllerPlayable::IsParameterControlledByCurve(uint32_t id) const
{
    if (!IsInitialized() || m_Constant == nullptr || m_Constant->m_Values.IsNull())
        return kAnimatorParameterNotInitialized;
    const ValueArrayConstant& values = *m_Constant->m_Values;
    for (uint32_t i = 0; i < values.m_ValueArray.size(); ++i)
        if (values.m_ValueArray[i].m_ID == id)
            return i < m_ParameterCurveMap.size() && m_ParameterCurveMap[i] != -1 ? kAnimatorParameterCurveDriven : kAnimatorParameterDone;
    return kAnimatorParameterMissing;
}

// Goes through the whole table without stopping, so a result of 18 (2 + 16) logs the type mismatch
// and then the curve warning.
void AnimatorControllerPlayable::ReportParameterErrorByName(uint32_t result, const char* name) const
{
    const InstanceID context = m_Controller != nullptr ? m_Controller->GetInstanceID() : 0;
    for (const ParameterMessage& message : kParameterMessages)
        if ((result & message.bit) != 0)
            MORIX_LOG_WARNING_OBJECT(context, message.format, name != nullptr ? name : "");
}

void AnimatorControllerPlayable::ReportParameterErrorByID(uint32_t result, int32_t id) const
{
    // The longest text, "Hash -2147483648", takes 16 characters and the terminator, so 24 bytes
    // are enough.
    char name[24];
    std::snprintf(name, sizeof(name), "Hash %d", id);
    ReportParameterErrorByName(result, name);
}

// Unlike IsInTransition, it skips CheckLayerIndex and so logs no warning for a bad index.
bool AnimatorControllerPlayable::LayerInTransition(int32_t layer) const
{
    // Not a validity test: a layer outside the tables has no memory to read.
    const StateMachineMemory* memory = LayerMemory(uint32_t(layer));
    return memory != nullptr && memory->m_InTransition;
}

// Gives out the live memory, not a copy, so writes through the pointer change the running state
// machine. Do not keep it: the records can be released or moved, for example by
// CompactControllerMemory.
StateMachineMemory* AnimatorControllerPlayable::GetLayerStateMachineMemory(int32_t layer) const { return LayerMemory(uint32_t(layer)); }
} // namespace morix
