#include "Runtime/Director/PlayableOutput.h"

#include <atomic>
#include <cstring>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableTraversal.h"

namespace morix
{
uint32_t HashPlayableOutputName(const char* name) { return name != nullptr ? ComputeCrc32(name, std::strlen(name)) : 0; }

namespace
{
std::atomic<uint64_t> s_OutputChangeEpoch{0};
} // namespace

uint64_t PlayableOutput::GetChangeEpoch() { return s_OutputChangeEpoch.load(std::memory_order_acquire); }

void PlayableOutput::AdvanceChangeEpoch() { s_OutputChangeEpoch.fetch_add(1, std::memory_order_acq_rel); }

PlayableOutput::PlayableOutput(uint32_t nameHash, PlayableGraph* graph) : m_Graph(graph), m_NameHash(nameHash)
{
    m_GraphListNode.output = this;
    AdvanceChangeEpoch();
}

PlayableOutput::~PlayableOutput()
{
    AdvanceChangeEpoch();
    m_GraphListNode.RemoveFromList();
    DirectorManager::ReleaseOutputNode(m_Node);
    m_Node = nullptr;
    ManagedObjectHandle::Release(m_UserData);
}

void PlayableOutput::OnDestroy() {}
void PlayableOutput::OnObjectDestroyed(Object*) {}
void PlayableOutput::OnPrepareFrame(const FrameData&) {}

void PlayableOutput::Cleanup()
{
    OnDestroy();
    DirectorManager::ReleaseOutputNode(m_Node);
    m_Node = nullptr;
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
        m_Node = DirectorManager::AcquireOutputNode();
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

bool PlayableOutput::SetSourcePlayable(Playable* playable)
{
    AdvanceChangeEpoch();
    if (playable == nullptr)
    {
        m_Source = PlayableHandle::Null();
        return true;
    }
    if (playable->GetType() != PlayableType::Script && static_cast<int32_t>(playable->GetType()) != GetOutputType())
        return false;
    m_SourceChanged = true;
    m_Source = playable->GetHandle();
    return true;
}

Playable* PlayableOutput::GetSourcePlayable() const
{
    Playable* source = Playable::FromHandle(m_Source);
    return source != nullptr && !source->IsDestroyed() ? source : nullptr;
}

void PlayableOutput::ValidateSource()
{
    if (GetSourcePlayable() == nullptr)
        SetSourcePlayable(nullptr);
}

void PlayableOutput::ApplySourceChange()
{
    if (!m_SourceChanged)
        return;
    OnSourceChanged();
    m_SourceChanged = false;
}

bool PlayableOutput::IsSourceDone() const
{
    const Playable* source = Playable::FromHandle(m_Source);
    return source == nullptr || source->IsDone();
}

void ScriptPlayableOutput::CollectPhaseCallbacks(dynamic_array<PhaseCallbackRequest>& requests)
{
    requests.push_back(PhaseCallbackRequest{&ScriptPlayableOutput::ProcessOutputs, 2});
}

void ScriptPlayableOutput::ProcessOutputs(const dynamic_array<PlayableOutput*>& outputs) { PlayableTraversal::ProcessOutputs(outputs); }
} // namespace morix
