#include "Runtime/Director/PlayableOutput.h"

#include <cstring>

#include "Runtime/Foundation/Hashing/CRC32.h"

namespace morix
{
uint32_t HashPlayableOutputName(const char* name) { return name != nullptr ? ComputeCrc32(name, std::strlen(name)) : 0; }

PlayableOutput::PlayableOutput(uint32_t nameHash, PlayableGraph* graph) : m_Graph(graph), m_NameHash(nameHash)
{
    m_GraphListNode.output = this;
}

PlayableOutput::~PlayableOutput()
{
    m_GraphListNode.RemoveFromList();
    ReleasePlayableHandleNode(PlayableHandleNodeKind::Output, m_Node);
    ManagedObjectHandle::Release(m_UserData);
}

void PlayableOutput::SetUserData(void* scriptObject)
{
    ManagedObjectHandle::Release(m_UserData);
    if (scriptObject != nullptr)
        ManagedObjectHandle::AcquireStrong(m_UserData, scriptObject);
}

PlayableOutputHandle PlayableOutput::GetHandle()
{
    if (m_Node == nullptr)
    {
        m_Node = AcquirePlayableHandleNode(PlayableHandleNodeKind::Output);
        if (m_Node == nullptr)
            return PlayableOutputHandle{};
        m_Node->target = this;
    }
    return PlayableOutputHandle{m_Node, m_Node->version};
}

PlayableOutput* PlayableOutput::FromHandle(const PlayableOutputHandle& handle)
{
    return handle.IsValid() ? static_cast<PlayableOutput*>(handle.node->target) : nullptr;
}
} // namespace morix
