/*
 * Turns a draw's channel request into a device declaration and remembers the answer per layout. A
 * request is packed into a 64-bit key and looked up without a lock in an atomically published
 * table; a miss takes the mutex, looks again, builds the channel table and stores what the device
 * returns. A table without room is replaced by a grown one and handed to the deferred release,
 * since readers may still be probing it. Clearing swaps in an empty table by the same route.
 */
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/DeclarationTable.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"

namespace morix
{
namespace
{
// Says where a missing channel is read within a default-value stream. The float forms of normal
// and tangent belong to the 28-byte stream and the rest to the 16-byte one, so the test on flags
// here has to agree with the kind chosen in BuildDeclarationChannels.
ChannelInfo DefaultStreamChannel(int channel, uint8_t stream, VertexLayoutFlags flags)
{
    switch (channel)
    {
    case kShaderChannelColor: return ChannelInfo{stream, 8, kVertexFormatColor, 4};
    case kShaderChannelTangent:
        return flags != 0 ? ChannelInfo{stream, 12, kVertexFormatFloat, 4} : ChannelInfo{stream, 4, kVertexFormatColor, 4};
    case kShaderChannelNormal:
        return flags != 0 ? ChannelInfo{stream, 0, kVertexFormatFloat, 3} : ChannelInfo{stream, 0, kVertexFormatColor, 4};
    default: return ChannelInfo{stream, 12, kVertexFormatColor, 4};
    }
}

// The table that replaces a grown or cleared one is handed over a frame later.
void ReleaseReplacedTable(DeclarationTable* table)
{
    if (table == nullptr)
        return;
    void* memory = AllocateWithLabel(sizeof(DeclarationTableRelease), alignof(DeclarationTableRelease), kMemGfxDevice, kAllocateOptionNone,
                                     __FILE__, __LINE__);
    if (memory == nullptr)
    {
        // Leaking the table is safe; freeing it under a reader is not.
        MORIX_LOG_ERROR("A replaced vertex declaration table could not be queued for release");
        return;
    }
    ScheduleDeferredRelease(new (memory) DeclarationTableRelease(table), true);
}
} // namespace

// A null table is tolerated: requests then return null, the bucket count reads as 0, and
// ClearDeclarations can still install a table later.
VertexLayout::VertexLayout(uint32_t id, const ChannelLayout& channels, bool useBackendDevice)
    : m_Id(id)
    , m_PresentChannels(channels.GetPresentChannels())
    , m_Table(DeclarationTable::Create(DeclarationTable::kMinimumBucketCount))
    , m_UseBackendDevice(useBackendDevice ? 1 : 0)
{
    ChannelLayout::Assign(m_Channels, channels);
}

VertexLayout::~VertexLayout()
{
    MutexLock lock(m_Mutex);
    DeclarationTable::Destroy(m_Table.exchange(nullptr, std::memory_order_acq_rel));
}

int VertexLayout::GetStreamCount() const
{
    int highest = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        // Gaps count too: channels on streams 0 and 2 give 3, so streams placed behind this layout
        // never land on one it uses.
        if (m_Channels[channel].IsValid() && m_Channels[channel].stream > highest)
            highest = m_Channels[channel].stream;
    }
    return highest + 1;
}

GfxDevice* VertexLayout::GetDeclarationDevice() const { return m_UseBackendDevice != 0 ? BackendGfxDevice() : CurrentGfxDevice(); }

uint32_t VertexLayout::GetDeclarationBucketCount() const
{
    const DeclarationTable* table = m_Table.load(std::memory_order_acquire);
    return table != nullptr ? table->GetBucketCount() : 0;
}

uint64_t VertexLayout::MakeDeclarationKey(uint32_t channelMask, const VertexLayout* secondLayout, VertexLayoutFlags flags) const
{
    const uint32_t defaultable = GraphicsCapabilitiesInstance().vertexChannelsNeedingData;
    // The second layout's streams feed channels too: a channel only it has must stay requested.
    const uint32_t present = m_PresentChannels | (secondLayout != nullptr ? secondLayout->m_PresentChannels : 0u);
    // Dropping channels that can't affect the result lets more requests share one entry. Texture
    // coordinates stay even when absent, because a missing set may be fed from a lower one. The
    // 24-bit limit keeps the mask clear of the flags: a trimmed mask of 0x3 with flags 1 and
    // second id 5 gives 0x0000000501000003.
    const uint32_t trimmed = channelMask & (present | defaultable | kShaderChannelMaskTexCoords) & 0xFFFFFFu;
    uint64_t key = (static_cast<uint64_t>(flags) << 24) | trimmed;
    if (secondLayout != nullptr)
        key |= static_cast<uint64_t>(secondLayout->m_Id) << 32;
    return key;
}

VertexDeclaration* VertexLayout::GetVertexDeclaration(uint32_t channelMask, const VertexLayout* secondLayout, VertexLayoutFlags flags)
{
    const uint64_t key = MakeDeclarationKey(channelMask, secondLayout, flags);
    // The acquire load pairs with the release store that publishes a grown table, so a reader sees
    // that table's contents as well as its address.
    if (const DeclarationTable* table = m_Table.load(std::memory_order_acquire))
    {
        if (const DeclarationBucket* bucket = table->Find(key))
        {
            if (VertexDeclaration* declaration = bucket->declaration.load(std::memory_order_acquire))
                return declaration;
        }
    }

    MutexLock lock(m_Mutex);
    DeclarationTable* table = m_Table.load(std::memory_order_acquire);
    // A thread without a device (a job) gets nothing and caches nothing: a null stored for it
    // would stay the answer for every thread.
    if (table == nullptr || GetDeclarationDevice() == nullptr)
        return nullptr;
    // Another thread may have added the key between the lock-free probe and taking the mutex. A
    // null found here is the device's own stored answer, and it is returned without asking again.
    bool found = false;
    DeclarationBucket* bucket = table->FindForInsert(key, found);
    if (found)
        return bucket->declaration.load(std::memory_order_acquire);
    const uint32_t trimmedMask = static_cast<uint32_t>(key & 0xFFFFFFu);
    if (bucket != nullptr && table->CanTakeOneMore())
    {
        // The key goes in with a null declaration first. A lock-free reader that matches it
        // meanwhile sees null, falls through to the mutex and waits there until the real value is
        // stored.
        table->Insert(*bucket, key, nullptr);
        VertexDeclaration* declaration = CreateVertexDeclaration(trimmedMask, secondLayout, flags);
        bucket->declaration.store(declaration, std::memory_order_release);
        return declaration;
    }
    DeclarationTable* grown = DeclarationTable::CreateGrown(*table);
    if (grown == nullptr)
    {
        MORIX_LOG_ERROR("The vertex declaration table of layout %u could not grow", m_Id);
        // The caller still gets a declaration, but it isn't cached, so the next request for this
        // key tries to grow the table again.
        return CreateVertexDeclaration(trimmedMask, secondLayout, flags);
    }
    // The grown table is published before the old one is queued, so new readers can't pick up a
    // table already waiting to be freed. Until the key is inserted below, they miss and wait on
    // the mutex.
    m_Table.store(grown, std::memory_order_release);
    ReleaseReplacedTable(table);
    VertexDeclaration* declaration = CreateVertexDeclaration(trimmedMask, secondLayout, flags);
    bucket = grown->FindForInsert(key, found);
    if (bucket != nullptr)
        grown->Insert(*bucket, key, declaration);
    return declaration;
}

void VertexLayout::ClearDeclarations()
{
    MutexLock lock(m_Mutex);
    DeclarationTable* empty = DeclarationTable::Create(DeclarationTable::kMinimumBucketCount);
    if (empty == nullptr)
        return;
    // Replacing the table rather than emptying its buckets leaves readers that already loaded the
    // old pointer on memory that is still allocated.
    ReleaseReplacedTable(m_Table.exchange(empty, std::memory_order_acq_rel));
}

ChannelLayout VertexLayout::BuildDeclarationChannels(uint32_t channelMask, const VertexLayout* secondLayout, VertexLayoutFlags flags) const
{
    const int ownStreams = GetStreamCount();
    int nextFreeStream = ownStreams;
    ChannelLayout second{};
    if (secondLayout != nullptr)
    {
        second = secondLayout->m_Channels;
        for (ChannelInfo& channel : second.channels)
        {
            // The second layout's streams follow this one's: with two own streams, its stream 0
            // becomes 2, and if it has only that one, the first free stream is 3.
            if (channel.IsValid())
                channel.stream = static_cast<uint8_t>(channel.stream + ownStreams);
        }
        nextFreeStream = ownStreams + secondLayout->GetStreamCount();
    }

    const uint32_t defaultable = GraphicsCapabilitiesInstance().vertexChannelsNeedingData;
    ChannelLayout output{};
    // The default-value streams the device binds for channels a draw lacks, by kind.
    int defaultStreams[kDefaultVertexBufferKindCount] = {-1, -1};
    const ChannelInfo* lastTexCoord = nullptr;
    // The loop ends after the highest requested bit: a mask of 0x5 visits channels 0 to 2, and an
    // empty mask visits none.
    for (int channel = 0; channel < kShaderChannelCount && channelMask >= (1u << channel); ++channel)
    {
        const uint32_t bit = 1u << channel;
        const ChannelInfo* candidate = &m_Channels[channel];
        // Where both layouts have a channel, the second one's data wins.
        if (secondLayout != nullptr && second[channel].IsValid())
            candidate = &second[channel];
        const bool requested = (channelMask & bit) != 0;
        if (channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord3)
        {
            if (candidate->IsValid())
            {
                // Remembered even when not requested, so a set 0 the shader doesn't read can still
                // feed a requested set 1 that is missing.
                lastTexCoord = candidate;
                if (requested)
                    output[channel] = *candidate;
                continue;
            }
            if (!requested)
                continue;
            // A missing set reads the highest present one below it.
            if (lastTexCoord != nullptr)
            {
                output[channel] = *lastTexCoord;
                continue;
            }
        }
        else
        {
            if (!requested)
                continue;
            if (candidate->IsValid())
            {
                output[channel] = *candidate;
                continue;
            }
        }
        // A channel the device needs no data for keeps its empty entry in the output.
        if ((defaultable & bit) == 0)
            continue;
        const DefaultVertexBufferKind kind = flags != 0 && (channel == kShaderChannelNormal || channel == kShaderChannelTangent)
                                                 ? kDefaultVertexBufferFloats
                                                 : kDefaultVertexBufferBytes;
        // Each kind takes a stream only when first needed, and later channels of that kind share
        // it. With one own stream and no second layout, the first kind used gets stream 1 and the
        // other, if needed, stream 2.
        if (defaultStreams[kind] < 0)
            defaultStreams[kind] = nextFreeStream++;
        output[channel] = DefaultStreamChannel(channel, static_cast<uint8_t>(defaultStreams[kind]), flags);
    }
    return output;
}

// The layout's id plays no part in the device's key, so different layouts whose requests produce
// the same channel table ask the device for the same declaration.
VertexDeclaration* VertexLayout::CreateVertexDeclaration(uint32_t channelMask, const VertexLayout* secondLayout, VertexLayoutFlags flags)
{
    const ChannelLayout channels = BuildDeclarationChannels(channelMask, secondLayout, flags);
    GfxDevice* device = GetDeclarationDevice();
    if (device == nullptr)
        return nullptr;
    // The device's key is the channel table itself: eight channels of four bytes.
    static_assert(sizeof(ChannelLayout) == sizeof(VertexDeclarationKey), "a channel table is one declaration key");
    VertexDeclarationKey key;
    std::memcpy(key.words, &channels, sizeof(key.words));
    return device->GetVertexDeclaration(key);
}
} // namespace morix
