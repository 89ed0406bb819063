#pragma once
// PlayableOutput: the base of a graph's outputs, where the results of its playables leave the
// graph. It carries the hash of its name and the handle node through which scripts name it.
// The graph owns its outputs (PlayableGraph::AddOutput) and deletes them (label "Director")
// when it goes; deleting an output gives its handle node back, then its user data.
//
// Threads: main thread, as the graph.

#include <cstddef>
#include <cstdint>

#include "Runtime/Foundation/Containers/IntrusiveList.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableHandles.h"

namespace morix
{
class PlayableGraph;

// The hash of an output's name: the CRC-32 of its bytes (0 for null).
uint32_t HashPlayableOutputName(const char* name);

class PlayableOutput;

// An output's membership in its graph's output list.
struct PlayableOutputListNode : IntrusiveListLinks<PlayableOutputListNode>
{
    PlayableOutput* output = nullptr;
};

class PlayableOutput
{
public:
    PlayableOutput(uint32_t nameHash, PlayableGraph* graph);
    virtual ~PlayableOutput();
    PlayableOutput(const PlayableOutput&) = delete;
    PlayableOutput& operator=(const PlayableOutput&) = delete;

    PlayableOutputHandle GetHandle();
    // The output a valid handle names, else null.
    static PlayableOutput* FromHandle(const PlayableOutputHandle& handle);

    virtual PlayableManagedClass GetScriptClass() const { return PlayableManagedClass::PlayableOutput; }

    PlayableOutputListNode& GetGraphListNode() { return m_GraphListNode; }
    uint32_t GetNameHash() const { return m_NameHash; }
    PlayableGraph* GetGraph() const { return m_Graph; }

    // The script object scripts hand the output (the player data of its frames), held by a
    // strong handle; null for none. Setting one releases the handle on the previous object.
    void* GetUserData() const { return ManagedObjectHandle::GetScriptObject(m_UserData); }
    void SetUserData(void* scriptObject);

private:
    PlayableOutputListNode m_GraphListNode;
    PlayableHandleNode* m_Node = nullptr;
    ManagedObjectHandle m_UserData;
    PlayableGraph* m_Graph;
    uint32_t m_NameHash;
};
} // namespace morix
