#pragma once
// VertexLayout: one per distinct ChannelLayout (made by MeshVertexFormatManager), caching the
// device declarations made for it. A declaration is asked for by the channels a shader reads,
// a flags byte and an optional second layout whose streams are bound behind this one's
// (additional vertex streams of a second mesh). Channels the data lacks but the device can
// feed come from the device's default-value streams, placed after the layouts' own streams:
//
//   kind 0 (stride 16): normal Color x4 at 0, tangent Color x4 at 4, colour Color x4 at 8,
//                       anything else Color x4 at 12;
//   kind 1 (stride 28): normal Float x3 at 0, tangent Float x4 at 12 (flags not 0 only).
//
// Threads: GetVertexDeclaration from any drawing thread; a hit takes no lock, creation takes
// the layout's mutex. The table a reader probes stays allocated until the deferred-release
// queue frees it a frame after a growth replaced it.

#include <atomic>
#include <cstdint>

#include "Foundation/Threads/Mutex.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"

namespace morix
{
class DeclarationTable;
class GfxDevice;
class VertexDeclaration;

// A request's flag byte, part of its cache key; any set bit makes default normals and tangents
// floats rather than bytes.
enum VertexLayoutFlags : uint8_t
{
    kVertexLayoutFlagsNone = 0,
};

class alignas(16) VertexLayout
{
public:
    // useBackendDevice: declarations come from the back-end device rather than the calling
    // thread's current one (the device layer's own immediate-mode layout).
    VertexLayout(uint32_t id, const ChannelLayout& channels, bool useBackendDevice = false);
    // Device declarations are not released: they belong to the device.
    ~VertexLayout();
    VertexLayout(const VertexLayout&) = delete;
    VertexLayout& operator=(const VertexLayout&) = delete;

    // The declaration for drawing this layout (then the second layout's streams) into a shader
    // reading the mask's channels; what the device made, which may be null.
    VertexDeclaration* GetVertexDeclaration(uint32_t channelMask, const VertexLayout* secondLayout, VertexLayoutFlags flags);
    // The highest stream of the present channels plus one; 1 with none.
    int GetStreamCount() const;
    // The cache emptied (32 buckets); the replaced table goes to the deferred-release queue.
    void ClearDeclarations();

    // The 64-bit cache key of a request: the mask trimmed to what either layout has, what the
    // device can feed and the texture coordinates; the flags at bit 24, the second's id at 32.
    uint64_t MakeDeclarationKey(uint32_t channelMask, const VertexLayout* secondLayout, VertexLayoutFlags flags) const;
    // The channel table handed to the device for a trimmed request (called under the mutex).
    ChannelLayout BuildDeclarationChannels(uint32_t channelMask, const VertexLayout* secondLayout, VertexLayoutFlags flags) const;

    uint32_t GetId() const { return m_Id; }
    uint32_t GetPresentChannels() const { return m_PresentChannels; }
    const ChannelLayout& GetChannels() const { return m_Channels; }
    bool UsesBackendDevice() const { return m_UseBackendDevice != 0; }
    // The current table's bucket count (tests and statistics).
    uint32_t GetDeclarationBucketCount() const;

private:
    GfxDevice* GetDeclarationDevice() const;
    VertexDeclaration* CreateVertexDeclaration(uint32_t channelMask, const VertexLayout* secondLayout, VertexLayoutFlags flags);

    uint32_t m_Id;
    uint32_t m_PresentChannels;
    ChannelLayout m_Channels;
    std::atomic<DeclarationTable*> m_Table;
    Mutex m_Mutex;
    uint32_t m_UseBackendDevice;
};
} // namespace morix
