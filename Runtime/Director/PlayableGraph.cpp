#include "Runtime/Director/PlayableGraph.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix
{
PlayableGraph* PlayableGraph::Create() { return MORIX_NEW(PlayableGraph, kMemDirector); }

void PlayableGraph::Destroy(PlayableGraph* graph)
{
    if (graph != nullptr)
        MORIX_DELETE(graph, kMemDirector);
}

PlayableGraph::~PlayableGraph()
{
    // Outputs first: they name playables, never the other way round.
    while (!m_Outputs.IsEmpty())
        MORIX_DELETE(m_Outputs.First()->output, kMemDirector);
    while (!m_Playables.IsEmpty())
        MORIX_DELETE(m_Playables.First()->playable, kMemDirector);
    ReleasePlayableHandleNode(PlayableHandleNodeKind::Graph, m_Node);
}

PlayableGraphHandle PlayableGraph::GetHandle()
{
    if (m_Node == nullptr)
    {
        m_Node = AcquirePlayableHandleNode(PlayableHandleNodeKind::Graph);
        if (m_Node == nullptr)
            return kNullPlayableGraphHandle;
        m_Node->target = this;
    }
    return PlayableGraphHandle{m_Node, m_Node->version};
}

PlayableGraph* PlayableGraph::FromHandle(const PlayableGraphHandle& handle)
{
    return IsValidHandle(handle) ? static_cast<PlayableGraph*>(handle.node->target) : nullptr;
}

void PlayableGraph::AddPlayable(Playable& playable)
{
    m_Playables.PushBack(playable.GetGraphListNode());
    ++m_PlayableCount;
    m_TopologyDirty = true;
    playable.SetGraph(this);
}

void PlayableGraph::AddOutput(PlayableOutput& output) { m_Outputs.PushBack(output.GetGraphListNode()); }
} // namespace morix
