#pragma once
// Playable: the base of every node of a PlayableGraph. It carries its type, its ports (in a pooled
// PlayablePorts record: inputs with a weight and a source, outputs with a destination), a local
// time line (time, duration, speed, delay, wrap mode), a play state, the restriction bits that tell
// scripts what they may not do with it, and the handle node through which scripts name it.
// Derived playables (texture, animation, audio) override the virtual operations below; their
// order is the order of the table every derived class relies on, so new ones go at the end.
//
// The graph owns its playables: PlayableGraph::AddPlayable links one in, and the graph deletes
// it (label "Director") at the end of the frame it was destroyed in, or with the graph.
//
// Connections keep both sides in step: when A's output port names B, one of B's input ports
// names A. Connect refuses a link through which the destination would feed itself, since every
// walk of the graph (evaluation, time propagation, subgraph destruction) recurses through inputs.
//
// Threads: main thread, except that native-only evaluation passes read the time fields and call
// AdvanceTime and PrepareFrame in jobs; no connection changes then.

#include <cstdint>

#include "Foundation/Containers/IntrusiveList.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Director/PlayableHandles.h"
#include "Runtime/Director/PlayablePorts.h"

namespace morix
{
class PlayableGraph;
struct FrameData;
struct ManagedFrameData;
struct PlayableScriptCallbacks;
struct PlayableTraversalContext;

enum class PlayableType : int32_t
{
    Animation = 0,
    Audio = 1,
    Texture = 2,
    Script = 3,
};

enum class PlayState : int32_t
{
    Paused = 0,
    Playing = 1,
    Delayed = 2,
};

enum class DirectorWrapMode : int32_t
{
    Hold = 0,
    Loop = 1,
    None = 2,
};

// What scripts may not do with a playable; all clear when it is made.
enum PlayableRestriction : uint32_t
{
    kPlayableInputsLocked = 1u << 0,
    kPlayableWeightsLocked = 1u << 1,
    kPlayableDestroyLocked = 1u << 2,
};

// The playable's flag bits.
enum PlayableFlag : uint8_t
{
    kPlayableDestroyed = 1u << 0,
    kPlayableTimeSet = 1u << 1,
    kPlayablePropagateSetTime = 1u << 2,
    kPlayableGraphStartNotified = 1u << 3,
    kPlayableGraphStopNotified = 1u << 4,
    kPlayableDone = 1u << 5,
    kPlayableTimeAdvanced = 1u << 6, // the latest advance moved the time (no explicit set before it)
    kPlayableConnectionsChanged = 1u << 7,
};

// The frame flag bits: what the latest advance did.
enum PlayableFrameFlag : uint8_t
{
    kPlayableLooped = 1u << 0,
    kPlayableHeld = 1u << 1,
};

// The engine managed classes that playables and outputs report; the scripting layer holds
// the classes themselves.
enum class PlayableManagedClass : int32_t
{
    Playable,
    MaterialEffectPlayable,
    TextureMixerPlayable,
    AnimationClipPlayable,
    AnimationMixerPlayable,
    AnimationLayerMixerPlayable,
    AnimationOffsetPlayable,
    AnimationMotionXToDeltaPlayable,
    AnimatorControllerPlayable,
    PlayableOutput,
    TexturePlayableOutput,
    CameraPlayable,
    ScriptPlayableOutput,
    AnimationPlayableOutput,
    AudioClipPlayable,
    AudioMixerPlayable,
    AudioPlayableOutput,
    VideoClipPlayable,
};

class Playable;

// A playable's membership in its graph's playable list.
struct PlayableListNode : IntrusiveListLinks<PlayableListNode>
{
    Playable* playable = nullptr;
};

class Playable
{
public:
    explicit Playable(PlayableType type);
    // With a managed behaviour class: an object of it is made without running its constructor
    // and held as the script instance, its callbacks resolved.
    Playable(PlayableType type, void* managedClass);
    // 1: gives the ports record and the handle node back (every handle to it is invalid after).
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    // 2: true while no script callbacks are resolved for it (it never calls managed code).
    virtual bool IsNativeOnly() const { return m_ScriptCallbacksIndex == 0; }
    // 3, 4: a negative count logs and changes nothing; new ports are {0, null}, ports beyond the
    // count go after their peers were disconnected from this playable.
    virtual void SetInputCount(int32_t count);
    virtual void SetOutputCount(int32_t count);
    // 5: only for an existing port and a weight not below 0.
    virtual void SetInputWeight(int32_t port, float weight);
    // 6: -1 for a port out of range.
    virtual float GetInputWeight(int32_t port) const;
    // 7: the walk's call while the playable is delayed; the base calls the script's PrepareData.
    virtual void PrepareData(PlayableTraversalContext& context);
    // 8: the walk's call while it plays, after its time was advanced: the animation binding's
    // update and the script's PrepareFrame.
    virtual void PrepareFrame(PlayableTraversalContext& context);
    // 9, 10
    virtual void SetTime(double time);
    virtual double GetTime() const { return m_Time; }
    // 11: the same call on the source of every input port that has one.
    virtual void ForwardToInputs(void* first, void* second);
    // 12: the frame work of the ProcessFrame pass; the base calls the script's ProcessFrame.
    virtual void ProcessFrame(int32_t callerIndex, const FrameData& frame, void* caller);
    // 13, 14
    virtual PlayableManagedClass GetScriptClass() const { return PlayableManagedClass::Playable; }
    virtual bool IsOfClass(PlayableManagedClass managedClass) const { return GetScriptClass() == managedClass; }
    // 15, 16: notifications; empty in the base.
    virtual void OnPauseChanged(bool paused);
    virtual void OnPlayStateChanged(int32_t state);
    // 17: once before deletion: the graph stop when a start was told, the script's
    // OnPlayableDestroy, the binding and the instance released, every handle made invalid.
    virtual void OnDestroy();
    // 18
    virtual void AdvanceTime(double delta);
    // 19-22: one side of a connection each.
    virtual bool ConnectInput(Playable* source, int32_t port);
    virtual bool ConnectOutput(Playable* destination, int32_t port);
    virtual void DisconnectInput(int32_t port);
    virtual void DisconnectOutput(int32_t port);

    // The managed behaviour object (held by a strong handle), or null. Setting one releases the
    // previous one and resolves the class's callbacks; a class with callbacks gets its
    // "OnPlayableCreate" and makes the graph leave the jobs.
    void SetScriptInstance(void* scriptObject);
    void* GetScriptInstance() const { return ManagedObjectHandle::GetScriptObject(m_ScriptInstance); }
    bool HasScriptInstance() const { return m_ScriptInstance.HasHandle(); }
    // The record of the instance's class, resolving the index first when it is still 0; null
    // while the index names no record.
    const PlayableScriptCallbacks* GetResolvedScriptCallbacks();
    // The script's callback of the slot, when the class has it; info and player data as the
    // slot takes them.
    void InvokeScriptCallback(int32_t slot, const ManagedFrameData* info, void* playerData);
    // At most one start and one stop notification per start, alternating.
    void NotifyGraphStart();
    void NotifyGraphStop();
    // The animation subsystem's object for the script instance; the previous one is released.
    void SetAnimationBinding(void* argument);
    void* GetAnimationBinding() const { return m_AnimationBinding; }

    // The same node on every call, with its current version; the first call takes a node.
    PlayableHandle GetHandle();
    // The playable a valid handle names, else null.
    static Playable* FromHandle(const PlayableHandle& handle);
    // For the graph that keeps the node with the playable's recycled storage: the node leaves
    // the playable with its version moved on (every handle to it is invalid from then on) and
    // no target; null when it never had one.
    PlayableHandleNode* TakeHandleNode();
    // A node taken from a deleted playable serves this one; only before its first GetHandle.
    void AdoptHandleNode(PlayableHandleNode* node);
    // The size in 16-byte units of the graph-recycled block the playable lives in
    // (PlayableGraph::NewPlayable); 0 for a playable allocated any other way.
    uint16_t GetStorageUnits() const { return m_StorageUnits; }
    void SetStorageUnits(uint16_t units) { m_StorageUnits = units; }
    // The next playable made on this thread starts with this ports record (emptied) in place of
    // one from the pool: PlayableGraph::NewPlayable hands over the record a recycled block kept.
    static void HandPortsToNextPlayable(PlayablePorts* ports);
    // The destructor leaves the ports record in *keeper instead of pooling it (the graph keeps it
    // with the recycled block).
    void KeepPortsOnDestruction(PlayablePorts** keeper) { m_PortsKeeper = keeper; }

    // Both sides of a link (see the header comment for the refusals).
    static bool Connect(Playable* source, int32_t sourcePort, Playable* destination, int32_t destinationPort);
    static void DisconnectInputPort(Playable* playable, int32_t port);
    static void DisconnectAllInputs(Playable* playable);
    static void DisconnectAllOutputs(Playable* playable);
    // The first input port whose source is the playable; -1 when none.
    int32_t FindInputPort(const Playable* source) const;
    // True when this playable is the playable or feeds it through its inputs.
    bool FeedsInto(const Playable* destination) const;

    int32_t GetInputCount() const { return static_cast<int32_t>(m_Ports->inputs.size()); }
    int32_t GetOutputCount() const { return static_cast<int32_t>(m_Ports->outputs.size()); }
    const PlayableInputPort& GetInput(int32_t index) const { return m_Ports->inputs[static_cast<size_t>(index)]; }
    const PlayableOutputPort& GetOutput(int32_t index) const { return m_Ports->outputs[static_cast<size_t>(index)]; }
    const PlayablePorts& GetPorts() const { return *m_Ports; }
    // Source and weight of an existing port, both sides kept in step; a port past the count is
    // left alone.
    void SetInput(int32_t index, Playable* source, float weight);

    void Play() { m_PlayState = static_cast<int32_t>(PlayState::Playing), m_Delay = 0.0; }
    void Pause() { m_PlayState = static_cast<int32_t>(PlayState::Paused), m_Delay = 0.0; }
    void SetDelay(double delay) { m_Delay = delay > 0.0 ? delay : 0.0; }
    double GetDelay() const { return m_Delay; }
    // Delayed while a delay is pending, else the stored state.
    int32_t GetPlayState() const { return m_Delay > 0.0 ? static_cast<int32_t>(PlayState::Delayed) : m_PlayState; }
    void SetStoredPlayState(int32_t state) { m_PlayState = state; }
    void SetDone(bool done) { SetFlag(kPlayableDone, done); }
    bool IsDone() const { return (m_Flags & kPlayableDone) != 0; }
    double GetPreviousTime() const { return m_PreviousTime; }
    double GetDuration() const { return m_Duration; }
    void SetDuration(double duration) { m_Duration = duration; }
    double GetSpeed() const { return m_Speed; }
    void SetSpeed(double speed) { m_Speed = speed; }
    DirectorWrapMode GetWrapMode() const { return static_cast<DirectorWrapMode>(m_WrapMode); }
    void SetWrapMode(DirectorWrapMode mode) { m_WrapMode = static_cast<int32_t>(mode); }
    void SetPropagateSetTime(bool propagate) { SetFlag(kPlayablePropagateSetTime, propagate); }
    uint64_t GetLastPreparedFrameId() const { return m_LastPreparedFrameId; }
    void SetLastPreparedFrameId(uint64_t frameId) { m_LastPreparedFrameId = frameId; }
    int32_t GetLastNotifiedPlayState() const { return m_LastNotifiedPlayState; }
    void SetLastNotifiedPlayState(int32_t state) { m_LastNotifiedPlayState = state; }
    int16_t GetScriptCallbacksIndex() const { return m_ScriptCallbacksIndex; }
    void SetScriptCallbacksIndex(int16_t index) { m_ScriptCallbacksIndex = index; }

    uint8_t GetFlags() const { return m_Flags; }
    bool HasFlag(PlayableFlag flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(PlayableFlag flag, bool set) { m_Flags = set ? uint8_t(m_Flags | flag) : uint8_t(m_Flags & ~flag); }
    uint8_t GetFrameFlags() const { return m_FrameFlags; }
    bool IsDestroyed() const { return HasFlag(kPlayableDestroyed); }

    PlayableType GetType() const { return static_cast<PlayableType>(m_Type); }
    PlayableGraph* GetGraph() const { return m_Graph; }
    void SetGraph(PlayableGraph* graph) { m_Graph = graph; }
    PlayableListNode& GetGraphListNode() { return m_GraphListNode; }
    uint32_t GetRestrictions() const { return static_cast<uint32_t>(m_Restrictions); }
    void SetRestrictions(uint32_t restrictions) { m_Restrictions = static_cast<int32_t>(restrictions); }

protected:
    // Sets the connections-changed bit and the graph's topology-dirty flag.
    void MarkConnectionsChanged();

private:
    bool ResizePorts(bool inputs, int32_t count);
    void ResolveScriptCallbacks();

    PlayableListNode m_GraphListNode;
    PlayablePorts* m_Ports;
    PlayablePorts** m_PortsKeeper = nullptr;
    void* m_AnimationBinding = nullptr;
    uint64_t m_LastPreparedFrameId = ~uint64_t{0};
    double m_Delay = 0.0;
    double m_Time = 0.0;
    double m_PreviousTime = 0.0;
    double m_Duration;
    double m_Speed = 1.0;
    int32_t m_PlayState = static_cast<int32_t>(PlayState::Playing);
    int32_t m_LastNotifiedPlayState = -1;
    int32_t m_Type;
    PlayableHandleNode* m_Node = nullptr;
    int16_t m_ScriptCallbacksIndex = 0;
    ManagedObjectHandle m_ScriptInstance;
    int32_t m_Restrictions = 0;
    PlayableGraph* m_Graph = nullptr;
    uint8_t m_Flags = kPlayableConnectionsChanged;
    uint8_t m_FrameFlags = 0;
    uint16_t m_StorageUnits = 0;
    int32_t m_WrapMode = static_cast<int32_t>(DirectorWrapMode::None);
};
} // namespace morix
