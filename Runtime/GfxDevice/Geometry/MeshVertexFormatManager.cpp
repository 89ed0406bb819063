/*
 * Finds or makes the shared layout for a channel table, holding one mutex across both the lookup
 * and the insertion, so two threads that ask for the same new table at once get the same object.
 */
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/StaticObjectHolder.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"

namespace morix
{
namespace
{
StaticObject<MeshVertexFormatManager> s_MeshVertexFormatManager(kMemDefault, "Managers", "MeshVertexFormatManager");
} // namespace

MeshVertexFormatManager* GetMeshVertexFormatManager() { return s_MeshVertexFormatManager.Get(); }

MeshVertexFormatManager::~MeshVertexFormatManager()
{
    for (auto& entry : m_Layouts)
        MORIX_DELETE(entry.second, kMemGfxDevice);
    m_Layouts.clear();
}

VertexLayout* MeshVertexFormatManager::GetLayout(const ChannelLayout& channels)
{
    MutexLock lock(m_Mutex);
    const auto found = m_Layouts.find(channels);
    if (found != m_Layouts.end())
        return found->second;
    VertexLayout* layout = MORIX_NEW(VertexLayout, kMemGfxDevice, m_LastId + 1, channels, false);
    if (layout == nullptr)
        return nullptr;
    // The id advances only once the layout exists, so a failed allocation uses up no number. Ids
    // given out here start at 1, which keeps 0 in the upper half of a declaration key for requests
    // without a second layout.
    ++m_LastId;
    m_Layouts.emplace(channels, layout);
    return layout;
}

VertexLayout* MeshVertexFormatManager::GetLayoutForChannels(uint32_t channelMask)
{
    // Built on the stack before any lock is taken; GetLayout does the locking.
    ChannelLayout channels{};
    BuildDefaultChannelLayout(static_cast<int32_t>(channelMask), DefaultChannelFormats, channels);
    return GetLayout(channels);
}

void MeshVertexFormatManager::ClearDeclarations()
{
    MutexLock lock(m_Mutex);
    for (auto& entry : m_Layouts)
        entry.second->ClearDeclarations();
}

uint32_t MeshVertexFormatManager::GetLayoutCount()
{
    MutexLock lock(m_Mutex);
    return static_cast<uint32_t>(m_Layouts.size());
}
} // namespace morix
