// The default vertex buffers: stand-ins for the vertex attributes a mesh lacks. Kind 0 holds
// four 32-bit words (colour-like values), kind 1 a normal (0, 0, -1) and a tangent (1, 0, 0, -1).
// They grow to powers of two so that a growing vertex count reallocates rarely.
#include "Runtime/GfxDevice/Base/GfxDevice.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
constexpr uint32_t kDefaultVertexElement0[4] = {0x00FF0000u, 0x000000FFu, 0xFFFFFFFFu, 0x00000000u};
constexpr float kDefaultVertexElement1[7] = {0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f};
static_assert(sizeof(kDefaultVertexElement0) == 16 && sizeof(kDefaultVertexElement1) == 28, "default vertex elements are 16 and 28 bytes");

// Scratch of this size or less (plus three bytes of slack) is built on the stack.
constexpr size_t kDefaultVertexStackScratch = 2000;

uint64_t DefaultVertexCountForRequest(int vertexCount)
{
    uint64_t count = 1;
    while (vertexCount > 0 && count < static_cast<uint64_t>(vertexCount))
        count <<= 1;
    return count;
}

GfxBuffer* CreateDefaultVertexBuffer(GfxDevice& device, DefaultVertexBufferKind kind, uint64_t elementCount)
{
    uint32_t elementSize = 0;
    const void* element = GfxDevice::GetDefaultVertexElement(kind, elementSize);
    const uint64_t bytes = elementSize * elementCount;
    // Cleared: an empty request hands the device the buffer unwritten.
    alignas(16) uint8_t stackScratch[kDefaultVertexStackScratch] = {};
    uint8_t* scratch = stackScratch;
    const bool onStack = bytes + 3 < kDefaultVertexStackScratch;
    if (!onStack)
    {
        scratch = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, bytes, 16));
        if (scratch == nullptr)
        {
            MORIX_LOG_ERROR("Default vertex buffer: no memory for %llu elements of kind %d", static_cast<unsigned long long>(elementCount),
                            kind);
            return nullptr;
        }
    }
    for (uint64_t i = 0; i < elementCount; ++i)
        std::memcpy(scratch + i * elementSize, element, elementSize);
    GfxBufferDesc desc;
    desc.size = bytes;
    desc.target = 1; // vertex buffer
    desc.usage = 0;
    desc.stride = 1;
    desc.flags = 0;
    desc.reserved = 0;
    GfxBuffer* buffer = device.CreateBuffer(desc, scratch);
    if (!onStack)
        MORIX_FREE(kMemTempAlloc, scratch);
    return buffer;
}
} // namespace

const void* GfxDevice::GetDefaultVertexElement(DefaultVertexBufferKind kind, uint32_t& outSize)
{
    switch (kind)
    {
        case kDefaultVertexBufferBytes: outSize = sizeof(kDefaultVertexElement0); return kDefaultVertexElement0;
        case kDefaultVertexBufferFloats: outSize = sizeof(kDefaultVertexElement1); return kDefaultVertexElement1;
        default: outSize = 0; return nullptr;
    }
}

void GfxDevice::CreateDefaultVertexBuffers()
{
    for (int kind = 0; kind < kDefaultVertexBufferKindCount; ++kind)
    {
        if (m_DefaultVertexBuffers[kind] != nullptr)
            DeleteBuffer(m_DefaultVertexBuffers[kind]);
        m_DefaultVertexBuffers[kind] = CreateDefaultVertexBuffer(*this, static_cast<DefaultVertexBufferKind>(kind), 1);
    }
}

GfxBuffer* GfxDevice::GetDefaultVertexBuffer(DefaultVertexBufferKind kind, int vertexCount)
{
    if (kind < 0 || kind >= kDefaultVertexBufferKindCount)
        return nullptr;
    GfxBuffer*& stored = m_DefaultVertexBuffers[kind];
    const uint64_t elementSize = kind == kDefaultVertexBufferBytes ? sizeof(kDefaultVertexElement0) : sizeof(kDefaultVertexElement1);
    const uint64_t needed = elementSize * static_cast<uint64_t>(vertexCount > 1 ? vertexCount : 1);
    // A buffer large enough is the answer either way; only a short one asks the capabilities.
    if (stored != nullptr && stored->desc.size >= needed)
        return stored;
    // Such a back end feeds the one element to every vertex: the stored buffer as it is.
    if (GraphicsCapabilitiesInstance().hasDefaultVertexBuffers)
        return stored;
    if (stored != nullptr)
        DeleteBuffer(stored);
    stored = CreateDefaultVertexBuffer(*this, kind, DefaultVertexCountForRequest(vertexCount));
    return stored;
}
} // namespace morix
