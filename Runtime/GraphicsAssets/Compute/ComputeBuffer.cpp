/*
 * Keeps three things in step for each compute buffer: its node in the live list, its GfxBuffer and
 * its entry in the id map. The constructor links the node and tries to make the device buffer;
 * CreateDeviceBuffer and ReleaseDeviceBuffer are the two places that change the map. SetData and
 * GetData pass through TransferableBytes before they reach the device, and the counter calls go on
 * only for types with a hidden counter. Count, stride and type outlive a release, which lets
 * RecreateAllDeviceBuffers build from them again.
 */
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"

#include <unordered_map>

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

namespace morix
{
namespace
{
bool DeviceSupportsComputeBuffers() { return (GraphicsCapabilitiesInstance().shaderCaps & kShaderRequireCompute) != 0; }

bool HasHiddenCounter(uint32_t type) { return (type & (kComputeBufferAppend | kComputeBufferCounter)) != 0; }

// The live buffers by the id of their device buffer: draws that name their arguments by id look
// them up once per draw. Filled where device buffers are made and emptied where they go.
std::unordered_map<uint32_t, ComputeBuffer*>& BuffersById()
{
    // Never destroyed: buffers that outlive static destruction still take themselves out.
    static std::unordered_map<uint32_t, ComputeBuffer*>& buffers = *new std::unordered_map<uint32_t, ComputeBuffer*>();
    return buffers;
}
} // namespace

// With the head linked to itself, linking and unlinking a node need no test for an empty list or
// an end. The head has a null owner, so the walks compare with the head before they read one.
ComputeBuffer::ListNode& ComputeBuffer::LiveList()
{
    // A circular list around a head of its own; empty before the first buffer.
    static ListNode head{&head, &head, nullptr};
    return head;
}

ComputeBuffer::ComputeBuffer(int32_t count, int32_t stride, uint32_t type)
    : m_Count(static_cast<uint64_t>(static_cast<int64_t>(count)))
    , m_Stride(static_cast<uint64_t>(static_cast<int64_t>(stride)))
    , m_Type(type)
{
    // Linked in front of the old first node, and before the device buffer is tried: a buffer that
    // gets none is still in the list, where RecreateAllDeviceBuffers reaches it.
    ListNode& head = LiveList();
    m_Node.owner = this;
    m_Node.previous = &head;
    m_Node.next = head.next;
    head.next->previous = &m_Node;
    head.next = &m_Node;
    CreateDeviceBuffer();
}

ComputeBuffer::~ComputeBuffer()
{
    // This also takes the id out of the map, so that a later lookup cannot return a destroyed
    // buffer.
    ReleaseDeviceBuffer();
    m_Node.previous->next = m_Node.next;
    m_Node.next->previous = m_Node.previous;
    m_Node.previous = m_Node.next = nullptr;
}

ComputeBuffer* ComputeBuffer::GetFirstLiveBuffer()
{
    ListNode& head = LiveList();
    return head.next != &head ? head.next->owner : nullptr;
}

ComputeBuffer* ComputeBuffer::GetNextLiveBuffer() const { return m_Node.next != &LiveList() ? m_Node.next->owner : nullptr; }

ComputeBuffer* ComputeBuffer::FindLiveBufferWithId(uint32_t bufferId)
{
    if (bufferId == 0)
        return nullptr;
    const std::unordered_map<uint32_t, ComputeBuffer*>& buffers = BuffersById();
    const auto found = buffers.find(bufferId);
    return found != buffers.end() ? found->second : nullptr;
}

// Append alone (2) gives 16 + 4 = 20, raw with append (3) gives 8 + 16 = 24, and type 0 gives
// plain structured, 4.
uint32_t ComputeBuffer::TargetFlagsForType(uint32_t type)
{
    uint32_t flags = 0;
    if ((type & kComputeBufferRaw) != 0)
        flags |= kComputeTargetRaw;
    if ((type & kComputeBufferAppend) != 0)
        flags |= kComputeTargetAppend;
    if ((type & kComputeBufferCounter) != 0)
        flags |= kComputeTargetCounter;
    if ((type & kComputeBufferIndirectArguments) != 0)
        flags |= kComputeTargetIndirectArguments;
    if ((flags & (kComputeTargetRaw | kComputeTargetIndirectArguments)) == 0)
        flags |= kComputeTargetStructured;
    return flags;
}

// The id travels in the description's reserved field, which is signed; the cast gives back the
// same 32 bits.
uint32_t ComputeBuffer::GetBufferId() const
{
    return m_DeviceBuffer != nullptr ? static_cast<uint32_t>(m_DeviceBuffer->desc.reserved) : 0u;
}

void ComputeBuffer::CreateDeviceBuffer()
{
    GfxDevice* device = CurrentGfxDevice();
    // A buffer that already has its device buffer is left alone, so a repeated call neither drops
    // that one nor changes the id.
    if (m_DeviceBuffer != nullptr || device == nullptr || !DeviceSupportsComputeBuffers())
        return;
    // Ids come from the device the render thread drives, so every thread's buffers share them.
    GfxDevice* backend = BackendGfxDevice() != nullptr ? BackendGfxDevice() : device;
    GfxBufferDesc desc;
    desc.size = m_Count * m_Stride;
    desc.target = static_cast<int32_t>(TargetFlagsForType(m_Type));
    desc.usage = 0;
    desc.flags = 0;
    desc.stride = static_cast<int32_t>(m_Stride);
    desc.reserved = static_cast<int32_t>(backend->NewBufferID());
    m_DeviceBuffer = device->CreateBuffer(desc, nullptr);
    // The newest buffer of an id is the one found, as in the live list.
    if (const uint32_t id = GetBufferId(); id != 0)
        BuffersById()[id] = this;
}

void ComputeBuffer::ReleaseDeviceBuffer()
{
    if (m_DeviceBuffer == nullptr)
        return;
    // The map is searched while m_DeviceBuffer is still set, because GetBufferId reads the id
    // through it. The owner test leaves the entry in place when a newer buffer has taken over the
    // same id.
    std::unordered_map<uint32_t, ComputeBuffer*>& buffers = BuffersById();
    if (const auto found = buffers.find(GetBufferId()); found != buffers.end() && found->second == this)
        buffers.erase(found);
    if (GfxDevice* device = CurrentGfxDevice())
        device->ReleaseBuffer(m_DeviceBuffer);
    m_DeviceBuffer = nullptr;
}

void ComputeBuffer::ReleaseAllDeviceBuffers()
{
    // ReleaseDeviceBuffer leaves the node linked, so the walk can go on from the buffer it has
    // just released.
    for (ComputeBuffer* buffer = GetFirstLiveBuffer(); buffer != nullptr; buffer = buffer->GetNextLiveBuffer())
        buffer->ReleaseDeviceBuffer();
}

void ComputeBuffer::RecreateAllDeviceBuffers()
{
    for (ComputeBuffer* buffer = GetFirstLiveBuffer(); buffer != nullptr; buffer = buffer->GetNextLiveBuffer())
        buffer->CreateDeviceBuffer();
}

// For 10 elements of 16 bytes and an offset of 32 the room is 128: a request for 200 bytes gives
// 128, one for 50 gives 48 and one for 10 gives 0. The offset is tested against the total first,
// as the subtraction would wrap for an offset past the end, and the stride is tested before it
// divides.
uint64_t ComputeBuffer::TransferableBytes(uint64_t byteCount, uint64_t offset) const
{
    if (byteCount == 0 || m_DeviceBuffer == nullptr || GetBufferId() == 0)
        return 0;
    const uint64_t total = m_Count * m_Stride;
    if (offset >= total || m_Stride == 0 || offset % m_Stride != 0)
        return 0;
    const uint64_t room = total - offset;
    const uint64_t bytes = byteCount < room ? byteCount : room;
    return bytes / m_Stride * m_Stride;
}

void ComputeBuffer::SetData(const void* source, uint64_t byteCount, uint64_t offset)
{
    if (source == nullptr)
        return;
    const uint64_t bytes = TransferableBytes(byteCount, offset);
    if (bytes == 0)
        return;
    if (GfxDevice* device = CurrentGfxDevice())
        device->SetComputeBufferData(m_DeviceBuffer, source, size_t(bytes), size_t(offset));
}

void ComputeBuffer::GetData(void* destination, uint64_t byteCount, uint64_t offset)
{
    if (destination == nullptr)
        return;
    const uint64_t bytes = TransferableBytes(byteCount, offset);
    if (bytes == 0)
        return;
    if (GfxDevice* device = CurrentGfxDevice())
        device->GetComputeBufferData(m_DeviceBuffer, destination, size_t(bytes), size_t(offset));
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    if (m_DeviceBuffer == nullptr || GetBufferId() == 0 || !HasHiddenCounter(m_Type))
        return;
    if (GfxDevice* device = CurrentGfxDevice())
        device->SetComputeBufferCounterValue(m_DeviceBuffer, value);
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t offset)
{
    // Both buffers need a device buffer with an id, but only the source's type is tested below,
    // since the destination merely receives the number.
    if (source == nullptr || destination == nullptr || source->m_DeviceBuffer == nullptr || destination->m_DeviceBuffer == nullptr ||
        source->GetBufferId() == 0 || destination->GetBufferId() == 0)
        return;
    // The warning comes before the counter test, so a misaligned offset is reported even when the
    // source has no counter and nothing is copied.
    if (offset % 4 != 0)
        MORIX_LOG_WARNING("dstOffsetBytes must be a multiple of 4");
    if (!HasHiddenCounter(source->m_Type))
        return;
    if (GfxDevice* device = CurrentGfxDevice())
        device->CopyComputeBufferCount(source->m_DeviceBuffer, destination->m_DeviceBuffer, offset);
}

intptr_t ComputeBuffer::GetNativeBufferPtr()
{
    GfxDevice* device = CurrentGfxDevice();
    return device != nullptr ? device->GetNativeBufferPointer(m_DeviceBuffer) : 0;
}
} // namespace morix
