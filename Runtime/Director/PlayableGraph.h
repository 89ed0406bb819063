#pragma once
// PlayableGraph: the owner of a set of playables and outputs, in two lists in the order they
// were added. Scripts name it through its handle. Adding a playable marks the graph's topology
// dirty; a graph that holds playables with script callbacks is marked so.
//
// Graphs are made and destroyed here directly, deleting their outputs and playables with them
// (each gives back its handle node, so every handle to them is invalid afterwards). Evaluation,
// the director manager's deferred destruction and the graph's scripting operations are not
// built yet.
//
// Threads: main thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Foundation/Containers/IntrusiveList.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableHandles.h"
#include "Runtime/Director/PlayableOutput.h"

namespace morix
{
class PlayableGraph
{
public:
    // A new, empty graph under the label "Director".
    static PlayableGraph* Create();
    // Deletes the graph with its outputs and playables. Null does nothing.
    static void Destroy(PlayableGraph* graph);

    PlayableGraph() = default;
    ~PlayableGraph();
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;

    PlayableGraphHandle GetHandle();
    // The node is set and its version is the handle's.
    static bool IsValidHandle(const PlayableGraphHandle& handle)
    {
        return handle.node != nullptr && handle.node->version == handle.version;
    }
    // The graph a valid handle names, else null.
    static PlayableGraph* FromHandle(const PlayableGraphHandle& handle);

    // Links the playable at the end of the playable list, counts it, marks the topology dirty
    // and sets the playable's graph. The graph owns it from then on.
    void AddPlayable(Playable& playable);
    // Links the output at the end of the output list; the graph owns it from then on.
    void AddOutput(PlayableOutput& output);
    void MarkHasScriptPlayables() { m_HasScriptPlayables = true; }

    bool HasScriptPlayables() const { return m_HasScriptPlayables; }
    bool IsTopologyDirty() const { return m_TopologyDirty; }
    size_t GetPlayableCount() const { return m_PlayableCount; }
    const IntrusiveList<PlayableListNode>& GetPlayables() const { return m_Playables; }
    const IntrusiveList<PlayableOutputListNode>& GetOutputs() const { return m_Outputs; }

private:
    IntrusiveList<PlayableListNode> m_Playables;
    IntrusiveList<PlayableOutputListNode> m_Outputs;
    PlayableHandleNode* m_Node = nullptr;
    size_t m_PlayableCount = 0;
    bool m_TopologyDirty = false;
    bool m_HasScriptPlayables = false;
};
} // namespace morix
