/*
 * Chains handles into a list threaded through the handles themselves and fills or clears their
 * layout pointers in one pass. Constructors append to the tail; the create pass asks the registry
 * for one layout per handle, so handles whose tables are equal share a layout. The reset pass
 * clears the pointers but leaves the chain intact, so creation can run again later.
 */
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"

#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"

namespace morix
{
namespace
{
// Constant-initialised, so both ends are null before the first handle's constructor runs, whatever
// order the static initialisers of different source files take.
constinit PredefinedVertexLayout* s_FirstPredefinedLayout = nullptr;
constinit PredefinedVertexLayout* s_LastPredefinedLayout = nullptr;
} // namespace

PredefinedVertexLayout::PredefinedVertexLayout(uint32_t channelMask, RegistrationSource source)
    : m_SourceFile(source.file)
{
    RegisterPredefinedVertexLayout(*this, channelMask);
}

PredefinedVertexLayout::PredefinedVertexLayout(uint32_t channelMask, const ChannelFormats& formats, RegistrationSource source)
    : m_SourceFile(source.file)
{
    RegisterPredefinedVertexLayout(*this, channelMask);
    m_Formats = &formats;
}

const PredefinedVertexLayout* PredefinedVertexLayout::GetFirst() { return s_FirstPredefinedLayout; }

void RegisterPredefinedVertexLayout(PredefinedVertexLayout& handle, uint32_t channelMask)
{
    handle.m_ChannelMask = channelMask;
    handle.m_Layout = nullptr;
    handle.m_Next = nullptr;
    if (s_LastPredefinedLayout != nullptr)
        s_LastPredefinedLayout->m_Next = &handle;
    else
        s_FirstPredefinedLayout = &handle;
    s_LastPredefinedLayout = &handle;
}

void CreatePredefinedVertexLayouts()
{
    MeshVertexFormatManager* manager = GetMeshVertexFormatManager();
    // Without a registry the handles keep what they had, which is null after registration or a
    // reset.
    if (manager == nullptr)
        return;
    for (PredefinedVertexLayout* handle = s_FirstPredefinedLayout; handle != nullptr; handle = handle->m_Next)
    {
        if (handle->m_Formats == nullptr)
        {
            handle->m_Layout = manager->GetLayoutForChannels(handle->m_ChannelMask);
            continue;
        }
        ChannelLayout channels;
        BuildDefaultChannelLayout(static_cast<int32_t>(handle->m_ChannelMask), *handle->m_Formats, channels);
        handle->m_Layout = manager->GetLayout(channels);
    }
}

void ResetPredefinedVertexLayouts()
{
    for (PredefinedVertexLayout* handle = s_FirstPredefinedLayout; handle != nullptr; handle = handle->m_Next)
        handle->m_Layout = nullptr;
}
} // namespace morix
