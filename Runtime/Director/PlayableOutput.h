#pragma once
// PlayableOutput: the base of a graph's outputs, where the results of its playables leave the
// graph. It names the source playable whose tree is evaluated (and optionally one input port of
// it), carries a weight, a reference object and a user data object, and tells the director in
// which phases it wants to be processed and by which function. The graph owns its outputs
// (PlayableGraph::AddOutput) and deletes them (label "Director"); Cleanup runs first (the hook,
// then the handle node goes back, then the user data).
//
// ScriptPlayableOutput is the output of script graphs: its phase callback runs the ProcessFrame
// pass of every script output playing in the Update phase.
//
// Threads: main thread, as the graph.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntrusiveList.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableHandles.h"

namespace morix
{
class PlayableGraph;
class PlayableOutput;
struct FrameData;

// The hash of an output's name: the CRC-32 of its bytes (0 for null).
uint32_t HashPlayableOutputName(const char* name);

// What an output asks of the director: the function to call with the outputs of a phase
// (0 to 6) after the phase's graphs were evaluated.
using PhaseCallbackFunction = void (*)(const dynamic_array<PlayableOutput*>& outputs);
struct PhaseCallbackRequest
{
    PhaseCallbackFunction function = nullptr;
    int32_t phase = 0;
};

// An output's membership in its graph's output list.
struct PlayableOutputListNode : IntrusiveListLinks<PlayableOutputListNode>
{
    PlayableOutput* output = nullptr;
};

class PlayableOutput
{
public:
    PlayableOutput(uint32_t nameHash, PlayableGraph* graph);
    // 1
    virtual ~PlayableOutput();
    PlayableOutput(const PlayableOutput&) = delete;
    PlayableOutput& operator=(const PlayableOutput&) = delete;

    // 2: before deletion; empty in the base.
    virtual void OnDestroy();
    // 3, 4
    virtual PlayableManagedClass GetScriptClass() const { return PlayableManagedClass::PlayableOutput; }
    virtual bool IsOfClass(PlayableManagedClass managedClass) const { return GetScriptClass() == managedClass; }
    // 5: the PlayableType its sources have (3 for script outputs).
    virtual int32_t GetOutputType() const = 0;
    // 6: appends the output's phase requests (phases 0 to 6).
    virtual void CollectPhaseCallbacks(dynamic_array<PhaseCallbackRequest>& requests) = 0;
    // 7: null clears the source; a playable of another type than the output's (script playables
    // excepted) is refused with false.
    virtual bool SetSourcePlayable(Playable* playable);
    // 8: an object the output may point at was destroyed.
    virtual void OnObjectDestroyed(Object* object);
    // 9
    virtual void SetSourceInputPort(int32_t port) { m_SourceInputPort = port; }
    // 10: the consumer rebinds to the new source (also when it is null).
    virtual void OnSourceChanged() = 0;
    // 11: the start of every PrepareFrame pass, also without a source.
    virtual void OnPrepareFrame(const FrameData& frame);

    PlayableOutputHandle GetHandle();
    // The output a valid handle names, else null.
    static PlayableOutput* FromHandle(const PlayableOutputHandle& handle);

    // The hook, the handle node back (handles invalid from then on), the user data released.
    void Cleanup();
    // The source while its handle is valid and it is not destroyed; the unchecked form ignores
    // the destroyed flag.
    Playable* GetSourcePlayable() const;
    Playable* GetSourcePlayableUnchecked() const { return Playable::FromHandle(m_Source); }
    const PlayableHandle& GetSourceHandle() const { return m_Source; }
    // A source that died or was destroyed becomes null.
    void ValidateSource();
    // OnSourceChanged once when the source or the connections below it changed.
    void ApplySourceChange();
    void MarkSourceChanged() { m_SourceChanged = true; }
    bool IsSourceChanged() const { return m_SourceChanged; }
    // The source's done flag; true without a live source.
    bool IsSourceDone() const;
    int32_t GetSourceInputPort() const { return m_SourceInputPort; }

    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight)
    {
        if (weight == m_Weight)
            return;
        m_Weight = weight;
        AdvanceChangeEpoch();
    }
    // Moves on whenever an output is made or destroyed or changes its source or weight, and
    // whenever a playable is destroyed: lists kept over outputs compare it to know they still hold.
    static uint64_t GetChangeEpoch();
    static void AdvanceChangeEpoch();
    InstanceID GetReferenceObject() const { return m_ReferenceObject; }
    void SetReferenceObject(InstanceID object) { m_ReferenceObject = object; }

    PlayableOutputListNode& GetGraphListNode() { return m_GraphListNode; }
    uint32_t GetNameHash() const { return m_NameHash; }
    PlayableGraph* GetGraph() const { return m_Graph; }

    // The script object scripts hand the output (the player data of its frames), held by a
    // strong handle; null for none. Setting one releases the handle on the previous object.
    void* GetUserData() const { return ManagedObjectHandle::GetScriptObject(m_UserData); }
    void SetUserData(void* scriptObject);

protected:
    void* m_Target = nullptr;

private:
    PlayableOutputListNode m_GraphListNode;
    PlayableHandleNode* m_Node = nullptr;
    PlayableGraph* m_Graph;
    PlayableHandle m_Source = PlayableHandle::Null();
    float m_Weight = 1.0f;
    uint32_t m_NameHash;
    int32_t m_SourceInputPort = -1;
    InstanceID m_ReferenceObject = 0;
    ManagedObjectHandle m_UserData;
    bool m_SourceChanged = false;
};

class ScriptPlayableOutput : public PlayableOutput
{
public:
    ScriptPlayableOutput(uint32_t nameHash, PlayableGraph* graph) : PlayableOutput(nameHash, graph) {}

    PlayableManagedClass GetScriptClass() const override { return PlayableManagedClass::ScriptPlayableOutput; }
    int32_t GetOutputType() const override { return static_cast<int32_t>(PlayableType::Script); }
    // One request: ProcessOutputs in the Update phase (2).
    void CollectPhaseCallbacks(dynamic_array<PhaseCallbackRequest>& requests) override;
    void OnSourceChanged() override {}

    // The ProcessFrame pass over the outputs, in order (null entries skipped).
    static void ProcessOutputs(const dynamic_array<PlayableOutput*>& outputs);
};
} // namespace morix
