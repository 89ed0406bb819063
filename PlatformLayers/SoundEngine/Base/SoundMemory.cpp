// The caller's memory callbacks as allocators of the engine's memory system: one label per kind
// of block, so that every block the sound engine makes reaches the callbacks with its type and
// goes back through them when freed.
#include "PlatformLayers/SoundEngine/Base/SoundMemory.h"

#include <atomic>
#include <cstring>

#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Memory/MemorySystem.h"
#include "PlatformLayers/SoundEngine/Base/SoundTypes.h"

namespace morix::sound
{
namespace
{
constexpr FMOD_MEMORY_TYPE kTypes[static_cast<int>(SoundMemory::kCount)] = {
    FMOD_MEMORY_NORMAL, FMOD_MEMORY_STREAM_FILE, FMOD_MEMORY_STREAM_DECODE, FMOD_MEMORY_SAMPLEDATA, FMOD_MEMORY_DSP_OUTPUTBUFFER};
constexpr size_t kHeader = 16;

// Every block carries, in the 16 bytes before it, its size and how far it lies from what the
// callback gave.
class CallbackAllocator final : public AllocatorBase
{
public:
    CallbackAllocator(FMOD_MEMORY_ALLOCCALLBACK allocate, FMOD_MEMORY_REALLOCCALLBACK reallocate, FMOD_MEMORY_FREECALLBACK free,
                      FMOD_MEMORY_TYPE type)
        : AllocatorBase("FMOD"), m_Allocate(allocate), m_Reallocate(reallocate), m_Free(free), m_Type(type)
    {
    }

    void* Allocate(size_t size, size_t alignment) override
    {
        const size_t padding = alignment > kHeader ? alignment : 0;
        if (size > UINT32_MAX - kHeader - padding)
            return nullptr;
        uint8_t* base = static_cast<uint8_t*>(m_Allocate(static_cast<uint32_t>(size + kHeader + padding), m_Type, "Morix sound engine"));
        if (base == nullptr)
            return nullptr;
        uint8_t* block = base + kHeader;
        if (padding != 0)
            block = base + ((reinterpret_cast<uintptr_t>(base) + kHeader + alignment - 1) / alignment * alignment - reinterpret_cast<uintptr_t>(base));
        WriteHeader(block, size, static_cast<uint64_t>(block - base));
        RegisterAllocation(size);
        return block;
    }

    void* Reallocate(void* block, size_t size, size_t alignment) override
    {
        if (block == nullptr)
            return Allocate(size, alignment);
        uint64_t oldSize = 0, offset = 0;
        ReadHeader(block, &oldSize, &offset);
        if (offset == kHeader && alignment <= kHeader && size <= UINT32_MAX - kHeader)
        {
            uint8_t* base = static_cast<uint8_t*>(block) - kHeader;
            uint8_t* moved = static_cast<uint8_t*>(m_Reallocate(base, static_cast<uint32_t>(size + kHeader), m_Type, "Morix sound engine"));
            if (moved == nullptr)
                return nullptr;
            WriteHeader(moved + kHeader, size, kHeader);
            RegisterDeallocation(oldSize);
            RegisterAllocation(size);
            return moved + kHeader;
        }
        void* fresh = Allocate(size, alignment);
        if (fresh == nullptr)
            return nullptr;
        std::memcpy(fresh, block, oldSize < size ? oldSize : size);
        Deallocate(block);
        return fresh;
    }

    void Deallocate(void* block) override
    {
        if (block == nullptr)
            return;
        uint64_t size = 0, offset = 0;
        ReadHeader(block, &size, &offset);
        RegisterDeallocation(size);
        m_Free(static_cast<uint8_t*>(block) - offset, m_Type, "Morix sound engine");
    }

    // Only blocks freed under this allocator's label come here: all of them are its own.
    bool Contains(const void* pointer) const override { return pointer != nullptr; }

    size_t GetBlockSize(const void* block) const override
    {
        uint64_t size = 0, offset = 0;
        ReadHeader(block, &size, &offset);
        return size;
    }

private:
    static void WriteHeader(void* block, uint64_t size, uint64_t offset)
    {
        uint64_t header[2] = {size, offset};
        std::memcpy(static_cast<uint8_t*>(block) - kHeader, header, kHeader);
    }
    static void ReadHeader(const void* block, uint64_t* size, uint64_t* offset)
    {
        uint64_t header[2];
        std::memcpy(header, static_cast<const uint8_t*>(block) - kHeader, kHeader);
        *size = header[0];
        *offset = header[1];
    }

    FMOD_MEMORY_ALLOCCALLBACK m_Allocate;
    FMOD_MEMORY_REALLOCCALLBACK m_Reallocate;
    FMOD_MEMORY_FREECALLBACK m_Free;
    FMOD_MEMORY_TYPE m_Type;
};

struct Routing
{
    std::atomic<MemoryLabel> labels[static_cast<int>(SoundMemory::kCount)];
    CallbackAllocator* allocators[static_cast<int>(SoundMemory::kCount)];
};

Routing& TheRouting()
{
    static Routing routing = {};
    return routing;
}

std::atomic<int32_t> g_Systems{0};

void RemoveRouting()
{
    Routing& routing = TheRouting();
    for (int kind = 0; kind < static_cast<int>(SoundMemory::kCount); ++kind)
    {
        if (routing.allocators[kind] == nullptr)
            continue;
        GetMemorySystem().RemoveCustomAllocator(routing.labels[kind].load());
        routing.labels[kind].store(0);
        MORIX_DELETE(routing.allocators[kind], kMemAudio);
        routing.allocators[kind] = nullptr;
    }
}
} // namespace

MemoryLabel SoundLabel(SoundMemory kind)
{
    const MemoryLabel label = TheRouting().labels[static_cast<int>(kind)].load(std::memory_order_relaxed);
    return label != 0 ? label : kMemAudio;
}

void NoteSystemMade() { g_Systems.fetch_add(1); }
void NoteSystemReleased() { g_Systems.fetch_sub(1); }
int32_t SystemsAlive() { return g_Systems.load(); }
} // namespace morix::sound

using namespace morix;
using namespace morix::sound;

FMOD_RESULT FMOD::Memory_Initialize(void* poolmem, int32_t poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc, FMOD_MEMORY_REALLOCCALLBACK userrealloc,
                                    FMOD_MEMORY_FREECALLBACK userfree, FMOD_MEMORY_TYPE memtypeflags)
{
    if (g_Systems.load() != 0)
        return FMOD_ERR_INITIALIZED;
    if (poolmem != nullptr || poollen != 0)
        return FMOD_ERR_UNSUPPORTED;
    const bool none = useralloc == nullptr && userrealloc == nullptr && userfree == nullptr;
    const bool all = useralloc != nullptr && userrealloc != nullptr && userfree != nullptr;
    if (!none && !all)
        return FMOD_ERR_INVALID_PARAM;
    RemoveRouting();
    if (none)
        return FMOD_OK;
    Routing& routing = TheRouting();
    for (int kind = 0; kind < static_cast<int>(SoundMemory::kCount); ++kind)
    {
        const FMOD_MEMORY_TYPE type = kTypes[kind];
        if (type != FMOD_MEMORY_NORMAL && (memtypeflags & type) == 0)
            continue;
        routing.allocators[kind] = MORIX_NEW(CallbackAllocator, kMemAudio, useralloc, userrealloc, userfree, type);
        const MemoryLabel label = GetMemorySystem().AddCustomAllocator(routing.allocators[kind]);
        if (label < 0)
        {
            MORIX_DELETE(routing.allocators[kind], kMemAudio);
            routing.allocators[kind] = nullptr;
            RemoveRouting();
            return FMOD_ERR_MEMORY;
        }
        routing.labels[kind].store(label);
    }
    return FMOD_OK;
}
