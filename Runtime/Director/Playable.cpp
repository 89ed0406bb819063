#include "Runtime/Director/Playable.h"

#include "Runtime/Foundation/Memory/MemoryLabel.h"

namespace morix
{
Playable::Playable(PlayableType type) : m_Inputs(kMemDirector), m_Type(type) { m_GraphListNode.playable = this; }

Playable::~Playable()
{
    m_GraphListNode.RemoveFromList();
    ReleasePlayableHandleNode(PlayableHandleNodeKind::Playable, m_Node);
}

PlayableHandle Playable::GetHandle()
{
    if (m_Node == nullptr)
    {
        m_Node = AcquirePlayableHandleNode(PlayableHandleNodeKind::Playable);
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

void Playable::SetInput(int32_t index, Playable* source, float weight)
{
    if (index < 0 || index >= GetInputCount())
        return;
    m_Inputs[static_cast<size_t>(index)] = PlayableInputPort{weight, source};
}

void Playable::ProcessFrame(int32_t, const FrameData&, void*) {}

void Playable::SetInputCount(int32_t count)
{
    m_Inputs.resize_initialized(count > 0 ? static_cast<size_t>(count) : 0, PlayableInputPort{});
}
} // namespace morix
