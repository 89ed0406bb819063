/*
 * Implements a node of a playable graph: its links to other nodes, its local time, its handle and
 * the calls into its script object. A link is stored twice, as an input port of the destination
 * and an output port of the source; Connect and DisconnectInputPort keep both halves in step,
 * while the member Connect and Disconnect calls mostly touch one. Link changes go through
 * MarkConnectionsChanged, which tells the graph that its topology is dirty. Script calls all pass
 * through InvokeScriptCallback, which looks up the callbacks of the object's class on demand.
 * Destruction runs in two steps: OnDestroy notifies the script and lets its object go, then the
 * destructor returns the ports and the handle node.
 */
#include "Runtime/Director/Playable.h"

#include <cmath>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/FrameData.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableScriptCallbacks.h"
#include "Runtime/Director/PlayableTraversal.h"

namespace morix
{
namespace
{
// One waiting ports record per thread, consumed by the next Playable constructed on that thread.
thread_local PlayablePorts* t_PortsForNextPlayable = nullptr;

PlayablePorts* TakePortsForNewPlayable()
{
    PlayablePorts* ports = t_PortsForNextPlayable;
    if (ports == nullptr)
        return PlayablePortsPool::Acquire(0);
    // The slot is cleared before the record is used, so two playables cannot share it. Both arrays
    // are emptied because the links of the former user must not carry over.
    t_PortsForNextPlayable = nullptr;
    ports->inputs.resize_uninitialized(0);
    ports->outputs.resize_uninitialized(0);
    return ports;
}
} // namespace

void Playable::HandPortsToNextPlayable(PlayablePorts* ports)
{
    // A record that no constructor has taken yet goes back to the pool rather than being lost when
    // a second one is handed over.
    PlayablePortsPool::Release(t_PortsForNextPlayable);
    t_PortsForNextPlayable = ports;
}

// Starts with an unlimited duration, no inputs and one output, so that ConnectOutput with port -1,
// which means port 0, works on a new playable.
Playable::Playable(PlayableType type)
    : m_Ports(TakePortsForNewPlayable()), m_Duration(std::numeric_limits<double>::max()), m_Type(static_cast<int32_t>(type))
{
    m_GraphListNode.playable = this;
    // Without a record (memory ran out) the playable still needs somewhere to keep its ports.
    if (m_Ports == nullptr)
        m_Ports = MORIX_NEW(PlayablePorts, kMemDirector);
    m_Ports->outputs.push_back(PlayableOutputPort{});
}

// Creates the script object as well. Without a class, the services or a resulting object, the
// playable simply stays without a script. Unlike SetScriptInstance, this does not call the
// script's create callback.
Playable::Playable(PlayableType type, void* managedClass) : Playable(type)
{
    const PlayableScriptServices* services = GetPlayableScriptServices();
    if (managedClass == nullptr || services == nullptr || services->newObject == nullptr)
        return;
    if (void* instance = services->newObject(managedClass))
    {
        ManagedObjectHandle::AcquireStrong(m_ScriptInstance, instance);
        ResolveScriptCallbacks();
    }
}

Playable::~Playable()
{
    // Peers are not visited: the graph disconnects a playable when it is destroyed, and a peer
    // named only by a one-sided port may be gone already.
    m_GraphListNode.RemoveFromList();
    // When a keeper is set, the ports record outlives the playable: it is written to the keeper's
    // pointer, whose owner then has to dispose of it, and the pool does not get it.
    if (m_PortsKeeper != nullptr)
        *m_PortsKeeper = m_Ports;
    else
        PlayablePortsPool::Release(m_Ports);
    DirectorManager::ReleasePlayableNode(m_Node);
    // A playable deleted without OnDestroy (its graph's teardown) still lets its object go.
    ManagedObjectHandle::Release(m_ScriptInstance);
    // OnDestroy sets the binding to null after releasing it, so this runs only for a playable
    // deleted without that call.
    if (m_AnimationBinding != nullptr)
        if (const AnimationModuleInterface* animation = GetAnimationInterface(); animation != nullptr && animation->ReleasePlayableBinding != nullptr)
            animation->ReleasePlayableBinding(m_AnimationBinding);
}

// The handle node is taken on the first request and kept, so later calls return the same node. The
// handle copies the node's current version; raising that version is what makes copies already
// given out stale. An empty pool yields the null handle.
PlayableHandle Playable::GetHandle()
{
    if (m_Node == nullptr)
    {
        m_Node = DirectorManager::AcquirePlayableNode();
        if (m_Node == nullptr)
            return PlayableHandle::Null();
        m_Node->target = this;
    }
    return PlayableHandle{m_Node, m_Node->version};
}

Playable* Playable::FromHandle(const PlayableHandle& handle)
{
    return handle.IsValid() ? static_cast<Playable*>(handle.node->target) : nullptr;
}

// Separates the node from this playable, which will take a new one if a handle is asked for again.
// Raising the version cuts off the handles given out so far: a handle made at version 11 no longer
// matches a node at 12. The caller owns the returned node, which may be null.
PlayableHandleNode* Playable::TakeHandleNode()
{
    PlayableHandleNode* node = m_Node;
    m_Node = nullptr;
    if (node != nullptr)
    {
        ++node->version;
        node->target = nullptr;
    }
    return node;
}

void Playable::AdoptHandleNode(PlayableHandleNode* node)
{
    if (node == nullptr)
        return;
    if (m_Node != nullptr)
    {
        // This playable already has a node that handles may refer to, so its own is kept and the
        // offered one returned to the pool.
        DirectorManager::ReleasePlayableNode(node);
        return;
    }
    m_Node = node;
    m_Node->target = this;
}

// Called after a change of links. A playable outside a graph only keeps its own flag.
void Playable::MarkConnectionsChanged()
{
    SetFlag(kPlayableConnectionsChanged, true);
    if (m_Graph != nullptr)
        m_Graph->SetTopologyDirty();
}

// Sets the number of inputs or outputs. Ports below the new count keep their links and weights,
// and a negative count changes nothing.
bool Playable::ResizePorts(bool inputs, int32_t count)
{
    if (count < 0)
    {
        const char* message = inputs ? "Playable Input Count cannot be a negative number." : "Playable Output Count cannot be a negative number.";
        // Scripts get the argument exception (it does not return); without the scripting
        // runtime it is logged.
        ThrowArgumentException("%s", message);
        return false;
    }
    // Ports that go are detached from their peers first, so no peer keeps naming this playable.
    if (inputs)
    {
        // DisconnectInputPort clears the source's output too. Going from 4 inputs to 2 detaches
        // port 3, then port 2.
        for (int32_t port = GetInputCount() - 1; port >= count; --port)
            if (IsPlayablePeer(GetInput(port).source))
                DisconnectInputPort(this, port);
        const size_t previous = m_Ports->inputs.size();
        if (m_Ports->inputs.capacity() < static_cast<size_t>(count))
            m_Ports->inputs.reserve(static_cast<size_t>(count));
        // The resize leaves new elements unset, so the loop after it must fill them: growing from
        // 3 to 5 writes ports 3 and 4.
        m_Ports->inputs.resize_uninitialized(static_cast<size_t>(count));
        for (size_t i = previous; i < m_Ports->inputs.size(); ++i)
            m_Ports->inputs[i] = PlayableInputPort{};
    }
    else
    {
        for (int32_t port = GetOutputCount() - 1; port >= count; --port)
        {
            Playable* destination = GetOutput(port).destination;
            if (!IsPlayablePeer(destination))
                continue;
            const int32_t inputPort = destination->FindInputPort(this);
            // Only the destination's half needs clearing, since this playable's own port
            // disappears in the resize below.
            if (inputPort >= 0)
                destination->DisconnectInput(inputPort);
        }
        const size_t previous = m_Ports->outputs.size();
        if (m_Ports->outputs.capacity() < static_cast<size_t>(count))
            m_Ports->outputs.reserve(static_cast<size_t>(count));
        m_Ports->outputs.resize_uninitialized(static_cast<size_t>(count));
        for (size_t i = previous; i < m_Ports->outputs.size(); ++i)
            m_Ports->outputs[i] = PlayableOutputPort{};
    }
    return true;
}

void Playable::SetInputCount(int32_t count) { ResizePorts(true, count); }
void Playable::SetOutputCount(int32_t count) { ResizePorts(false, count); }

void Playable::SetInputWeight(int32_t port, float weight)
{
    // A negative weight, a NaN or a port out of range is ignored. Stored weights thus stay
    // non-negative here, and the -1 that GetInputWeight returns can only mean a missing port.
    if (port >= 0 && port < GetInputCount() && weight >= 0.0f)
        m_Ports->inputs[static_cast<size_t>(port)].weight = weight;
}

float Playable::GetInputWeight(int32_t port) const
{
    return port >= 0 && port < GetInputCount() ? GetInput(port).weight : -1.0f;
}

// Writes this side of a link only: the new source's output and the former source's output are not
// changed. Connect is the call that sets both halves.
void Playable::SetInput(int32_t index, Playable* source, float weight)
{
    if (index < 0 || index >= GetInputCount())
        return;
    m_Ports->inputs[static_cast<size_t>(index)] = PlayableInputPort{weight, source};
    MarkConnectionsChanged();
}

void Playable::ResolveScriptCallbacks()
{
    // Index 0 means not resolved yet. Any other value, a negative one included, ends the search
    // for good until the index is reset; a missing service or manager leaves 0, so the next call
    // tries again.
    if (m_ScriptCallbacksIndex != 0 || !HasScriptInstance())
        return;
    const PlayableScriptServices* services = GetPlayableScriptServices();
    DirectorManager* manager = GetDirectorManager();
    if (services == nullptr || services->getClassOfObject == nullptr || manager == nullptr)
        return;
    void* instance = GetScriptInstance();
    if (instance == nullptr)
        return;
    m_ScriptCallbacksIndex = manager->GetScriptCallbacksIndex(services->getClassOfObject(instance));
}

const PlayableScriptCallbacks* Playable::GetResolvedScriptCallbacks()
{
    ResolveScriptCallbacks();
    // Only positive indices name callbacks; zero and negative ones both count as having none.
    if (m_ScriptCallbacksIndex <= 0)
        return nullptr;
    const DirectorManager* manager = GetDirectorManager();
    return manager != nullptr ? manager->GetScriptCallbacks(m_ScriptCallbacksIndex) : nullptr;
}

// Calls one script method, or does nothing if the slot is out of range, the class lacks that
// method, or the object or services are absent. The script receives this playable's handle, so the
// first call may take a node from the pool.
void Playable::InvokeScriptCallback(int32_t slot, const ManagedFrameData* info, void* playerData)
{
    const PlayableScriptCallbacks* callbacks = GetResolvedScriptCallbacks();
    if (callbacks == nullptr || slot < 0 || slot >= kPlayableCallbackCount || callbacks->methods[slot] == nullptr)
        return;
    void* instance = GetScriptInstance();
    const PlayableScriptServices* services = GetPlayableScriptServices();
    if (instance == nullptr || services == nullptr || services->invokeCallback == nullptr)
        return;
    const PlayableHandle handle = GetHandle();
    services->invokeCallback(callbacks->methods[slot], instance, slot, handle, info, playerData);
}

void Playable::SetScriptInstance(void* scriptObject)
{
    ManagedObjectHandle::Release(m_ScriptInstance);
    // Without this reset ResolveScriptCallbacks would return at once and the new object would be
    // called through the methods of the old object's class.
    m_ScriptCallbacksIndex = 0;
    if (scriptObject == nullptr)
        return;
    ManagedObjectHandle::AcquireStrong(m_ScriptInstance, scriptObject);
    ResolveScriptCallbacks();
    if (m_ScriptCallbacksIndex <= 0)
        return;
    InvokeScriptCallback(kPlayableCallbackOnPlayableCreate, nullptr, nullptr);
    if (m_Graph != nullptr)
        m_Graph->MarkHasScriptPlayables();
}

// Hands the script the frame values of the current traversal; a playable without a script object
// does nothing.
void Playable::PrepareData(PlayableTraversalContext& context)
{
    if (!HasScriptInstance())
        return;
    const ManagedFrameData info = PlayableTraversal::MakeManagedFrameData(context, context.delta);
    InvokeScriptCallback(kPlayableCallbackPrepareData, &info, nullptr);
}

void Playable::PrepareFrame(PlayableTraversalContext& context)
{
    ResolveScriptCallbacks();
    if (m_AnimationBinding != nullptr)
    {
        // With a binding but no resolved class, the whole step is skipped, the script's callback
        // included.
        if (m_ScriptCallbacksIndex == 0)
            return;
        const AnimationModuleInterface* animation = GetAnimationInterface();
        // The binding is updated ahead of the script's own PrepareFrame, with the local time
        // narrowed to float.
        if (animation != nullptr && animation->UpdatePlayableBinding != nullptr)
            animation->UpdatePlayableBinding(m_AnimationBinding, GetScriptInstance(), static_cast<float>(GetTime()));
    }
    if (!HasScriptInstance())
        return;
    const ManagedFrameData info = PlayableTraversal::MakeManagedFrameData(context, context.delta);
    InvokeScriptCallback(kPlayableCallbackPrepareFrame, &info, nullptr);
}

void Playable::ProcessFrame(int32_t, const FrameData& frame, void*)
{
    if (!HasScriptInstance())
        return;
    const ManagedFrameData info = PlayableTraversal::MakeManagedFrameData(frame, *this, frame.deltaTime);
    InvokeScriptCallback(kPlayableCallbackProcessFrame, &info, frame.playerData);
}

// Tells the script once per run: repeated calls return early until NotifyGraphStop clears the
// flag. Clearing the done flag lets a playable that reached its end be run again.
void Playable::NotifyGraphStart()
{
    if (HasFlag(kPlayableGraphStartNotified))
        return;
    if (HasScriptInstance())
        InvokeScriptCallback(kPlayableCallbackOnGraphStart, nullptr, nullptr);
    SetFlag(kPlayableGraphStartNotified, true);
    SetFlag(kPlayableGraphStopNotified, false);
    SetFlag(kPlayableDone, false);
}

// Has no guard of its own, so each call reaches the script; OnDestroy therefore checks the flags
// first.
void Playable::NotifyGraphStop()
{
    if (HasScriptInstance())
        InvokeScriptCallback(kPlayableCallbackOnGraphStop, nullptr, nullptr);
    SetFlag(kPlayableGraphStopNotified, true);
    SetFlag(kPlayableGraphStartNotified, false);
}

// The order matters: stop comes before destroy, and both need the script object, which is released
// last. A playable that was never started, or was already stopped, gets no stop call here.
void Playable::OnDestroy()
{
    if (HasFlag(kPlayableGraphStartNotified) && !HasFlag(kPlayableGraphStopNotified))
        NotifyGraphStop();
    if (m_ScriptCallbacksIndex > 0)
        InvokeScriptCallback(kPlayableCallbackOnPlayableDestroy, nullptr, nullptr);
    if (m_AnimationBinding != nullptr)
    {
        const AnimationModuleInterface* animation = GetAnimationInterface();
        if (animation != nullptr && animation->ReleasePlayableBinding != nullptr)
            animation->ReleasePlayableBinding(m_AnimationBinding);
        m_AnimationBinding = nullptr;
    }
    if (HasScriptInstance())
    {
        ManagedObjectHandle::Release(m_ScriptInstance);
        m_ScriptCallbacksIndex = 0;
        // Handles scripts hold fail from now on (the destructor moves the version on again).
        if (m_Node != nullptr)
            ++m_Node->version;
    }
}

// Replaces the binding. The new one is made from the script object, so that object has to be set
// first; without it the playable ends up with no binding.
void Playable::SetAnimationBinding(void* argument)
{
    const AnimationModuleInterface* animation = GetAnimationInterface();
    if (m_AnimationBinding != nullptr && animation != nullptr && animation->ReleasePlayableBinding != nullptr)
        animation->ReleasePlayableBinding(m_AnimationBinding);
    m_AnimationBinding = nullptr;
    if (HasScriptInstance() && animation != nullptr && animation->CreatePlayableBinding != nullptr)
        m_AnimationBinding = animation->CreatePlayableBinding(argument, GetScriptInstance());
}

void Playable::OnPauseChanged(bool) {}
void Playable::OnPlayStateChanged(int32_t) {}

// Passes the call on up the inputs and does nothing with the arguments itself. A source reachable
// along two paths receives it once for each path.
void Playable::ForwardToInputs(void* first, void* second)
{
    for (int32_t port = 0; port < GetInputCount(); ++port)
        if (Playable* source = GetInput(port).source; IsPlayablePeer(source))
            source->ForwardToInputs(first, second);
}

void Playable::SetTime(double time)
{
    // Only the first set since the last advance records the previous time. At time 2, SetTime(5)
    // and then SetTime(7) leave 2 as the previous time and 7 as the current one.
    if (!HasFlag(kPlayableTimeSet))
        m_PreviousTime = m_Time;
    m_Time = time;
    SetFlag(kPlayableTimeSet, true);
    if (!HasFlag(kPlayablePropagateSetTime))
        return;
    // Sources get the same absolute time, and each passes it further only if its own propagate
    // flag is set.
    for (int32_t port = 0; port < GetInputCount(); ++port)
        if (Playable* source = GetInput(port).source; IsPlayablePeer(source))
            source->SetTime(time);
}

// Moves the local time by one step, unless SetTime was called since the last step: then that time
// stands and delta is ignored for this step. The looped and held marks describe a single step, so
// they are cleared first.
void Playable::AdvanceTime(double delta)
{
    m_FrameFlags = static_cast<uint8_t>(m_FrameFlags & ~(kPlayableLooped | kPlayableHeld));
    if (!HasFlag(kPlayableTimeSet))
    {
        m_PreviousTime = m_Time;
        switch (m_WrapMode)
        {
            case static_cast<int32_t>(DirectorWrapMode::None):
                // Stops at the duration and marks the playable done: with duration 5, time 4.75
                // and a delta of 0.5 give 5.
                m_Time = std::fmin(m_Time + delta, m_Duration);
                if (std::fabs(m_Time - m_Duration) <= 1e-30)
                    SetFlag(kPlayableDone, true);
                break;
            case static_cast<int32_t>(DirectorWrapMode::Hold):
            {
                // Clamps in the same way but raises the held mark, again on every step spent at
                // the end, and leaves the done flag alone.
                const double t = std::fmin(m_Time + delta, m_Duration);
                if (t == m_Duration)
                    m_FrameFlags = static_cast<uint8_t>(m_FrameFlags | kPlayableHeld);
                m_Time = t;
                break;
            }
            case static_cast<int32_t>(DirectorWrapMode::Loop):
            {
                double t = m_Time + delta;
                if (t >= m_Duration)
                {
                    // With duration 4, time 3.5 and a delta of 1, 4.5 wraps to 0.5, which is not
                    // above the previous 3.5, so the step counts as looped. A duration of
                    // practically zero gives time 0, because fmod by zero would yield NaN.
                    t = std::fabs(m_Duration) <= 1e-6 ? 0.0 : std::fmod(t, m_Duration);
                    if (t <= m_PreviousTime)
                        m_FrameFlags = static_cast<uint8_t>(m_FrameFlags | kPlayableLooped);
                }
                m_Time = t;
                break;
            }
            default:
                // Other wrap modes ignore the duration and let the time run past it.
                m_Time += delta;
                break;
        }
    }
    // Has to read the time-set flag before the next line clears it for the coming step.
    SetFlag(kPlayableTimeAdvanced, !HasFlag(kPlayableTimeSet));
    SetFlag(kPlayableTimeSet, false);
}

// Sets the input half of a link; port -1 appends a new input of weight 1. On an existing port the
// weight is kept, and false means the port does not exist or is reserved.
bool Playable::ConnectInput(Playable* source, int32_t port)
{
    if (port == -1)
    {
        // Grows while one slot is still free: 3 ports in a capacity of 4 already trigger it. The
        // record may be replaced, so references to ports must not be held across this call.
        if (m_Ports->inputs.size() + 1 >= m_Ports->inputs.capacity())
            m_Ports = PlayablePortsPool::Grow(m_Ports);
        m_Ports->inputs.push_back(PlayableInputPort{1.0f, source});
    }
    else
    {
        if (port < 0 || port >= GetInputCount())
            return false;
        PlayableInputPort& entry = m_Ports->inputs[static_cast<size_t>(port)];
        if (entry.source == ReservedPeer())
            return false;
        // The previous source's output port would still name this playable: detach it first.
        if (IsPlayablePeer(entry.source) && entry.source != source)
        {
            Playable* previous = entry.source;
            for (int32_t output = 0; output < previous->GetOutputCount(); ++output)
                if (previous->GetOutput(output).destination == this)
                {
                    previous->DisconnectOutput(output);
                    break;
                }
        }
        entry.source = source;
    }
    MarkConnectionsChanged();
    return true;
}

// Sets the output half of a link, with -1 standing for port 0. An output that already leads to a
// playable is refused rather than moved; an empty or reserved one is overwritten.
bool Playable::ConnectOutput(Playable* destination, int32_t port)
{
    if (port == -1)
        port = 0;
    if (port < 0 || port >= GetOutputCount())
    {
        MORIX_LOG_ERROR("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    PlayableOutputPort& entry = m_Ports->outputs[static_cast<size_t>(port)];
    if (IsPlayablePeer(entry.destination))
    {
        MORIX_LOG_ERROR("Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first", port);
        return false;
    }
    entry.destination = destination;
    MarkConnectionsChanged();
    return true;
}

// Clears this side only and puts the weight back to 1; the port itself stays, so the other port
// numbers do not shift.
void Playable::DisconnectInput(int32_t port)
{
    if (port < 0 || port >= GetInputCount())
    {
        MORIX_LOG_ERROR("Attempt to disconnect invalid input (%d)", port);
        return;
    }
    m_Ports->inputs[static_cast<size_t>(port)] = PlayableInputPort{1.0f, nullptr};
    MarkConnectionsChanged();
}

void Playable::DisconnectOutput(int32_t port)
{
    if (port < 0 || port >= GetOutputCount())
    {
        MORIX_LOG_ERROR("Attempt to disconnect invalid output (%d)", port);
        return;
    }
    m_Ports->outputs[static_cast<size_t>(port)] = PlayableOutputPort{1.0f, nullptr};
    MarkConnectionsChanged();
}

// Searches from the destination up through its inputs. For A into B into C, asking whether A feeds
// C visits B, then A, and answers true. A playable counts as feeding itself, which makes Connect
// refuse a link from a playable to itself.
bool Playable::FeedsInto(const Playable* destination) const
{
    if (this == destination)
        return true;
    for (int32_t port = 0; port < destination->GetInputCount(); ++port)
        if (const Playable* source = destination->GetInput(port).source; IsPlayablePeer(source) && FeedsInto(source))
            return true;
    return false;
}

bool Playable::Connect(Playable* source, int32_t sourcePort, Playable* destination, int32_t destinationPort)
{
    if (destination == nullptr)
        return true;
    // The reserved peer is a marker and has no ports, so only the source's half is written.
    if (destination == ReservedPeer())
        return source == nullptr || source->ConnectOutput(ReservedPeer(), sourcePort);
    // A null source empties the given input, and ConnectInput also frees the output of the
    // playable that fed it; with port -1 it appends an empty input.
    if (source == nullptr)
        return destination->ConnectInput(nullptr, destinationPort);
    // Every walk recurses through the inputs: a link through which the destination would feed
    // itself would never end.
    if (destination->FeedsInto(source))
    {
        MORIX_LOG_ERROR("Cannot connect the playables: the destination would feed itself and the graph would loop forever");
        return false;
    }
    // The output half goes first because it refuses an occupied port. Done the other way round, a
    // refusal would come after the destination had already lost its former source.
    if (!source->ConnectOutput(destination, sourcePort))
        return false;
    if (!destination->ConnectInput(source, destinationPort))
    {
        // Undoes the first half so that no one-sided link remains. DisconnectOutput does not
        // accept -1, hence the mapping to port 0.
        source->DisconnectOutput(sourcePort == -1 ? 0 : sourcePort);
        return false;
    }
    return true;
}

void Playable::DisconnectInputPort(Playable* playable, int32_t port)
{
    if (playable == nullptr)
        return;
    if (port < 0 || port >= playable->GetInputCount())
    {
        MORIX_LOG_ERROR("Attempt to disconnect invalid input (%d)", port);
        return;
    }
    // Read before DisconnectInput, which overwrites the port and with it the only record of the
    // source.
    Playable* source = playable->GetInput(port).source;
    playable->DisconnectInput(port);
    if (IsPlayablePeer(source))
    {
        // The source's output is found by its destination, not by a port number; one match is
        // cleared for the one input removed.
        for (int32_t output = 0; output < source->GetOutputCount(); ++output)
            if (source->GetOutput(output).destination == playable)
            {
                source->DisconnectOutput(output);
                break;
            }
    }
    playable->MarkConnectionsChanged();
}

void Playable::DisconnectAllInputs(Playable* playable)
{
    // Disconnecting empties ports without removing them, so the count stays fixed during the loop.
    // Reserved inputs are emptied as well.
    for (int32_t port = 0; port < playable->GetInputCount(); ++port)
        if (playable->GetInput(port).source != nullptr)
            DisconnectInputPort(playable, port);
}

void Playable::DisconnectAllOutputs(Playable* playable)
{
    for (int32_t port = 0; port < playable->GetOutputCount(); ++port)
    {
        Playable* destination = playable->GetOutput(port).destination;
        if (!IsPlayablePeer(destination))
            continue;
        // Works from the destination's input so that both halves go. If the destination does not
        // name this playable back, the output is left as it is.
        const int32_t inputPort = destination->FindInputPort(playable);
        if (inputPort >= 0)
            DisconnectInputPort(destination, inputPort);
    }
}

// Returns the lowest matching port, or -1. Null as the source finds the first empty input.
int32_t Playable::FindInputPort(const Playable* source) const
{
    for (int32_t port = 0; port < GetInputCount(); ++port)
        if (GetInput(port).source == source)
            return port;
    return -1;
}
} // namespace morix
