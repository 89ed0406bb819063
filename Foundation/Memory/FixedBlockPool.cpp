#include "Foundation/Memory/FixedBlockPool.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"

namespace morix
{
namespace
{
// Blocks may be of any size of at least 8, so links are read and written bytewise.
void* NextOf(void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
}

void SetNext(void* block, void* next) { std::memcpy(block, &next, sizeof(next)); }

dynamic_array<FixedBlockPool*>* s_RegisteredPools = nullptr;

RegisterRuntimeInitializeAndCleanup s_PoolModule([](void*) { InitializeFixedBlockPools(); }, [](void*) { CleanupFixedBlockPools(); },
                                                 kRuntimeInitializeOrderDefault);
} // namespace

void FixedBlockPool::Init(MemoryLabel label, const char* name, uint32_t blockSize, uint32_t bubbleSize, uint32_t alignment, bool mayGrow)
{
    (void)name;
    ReleaseAll();
    m_Label = label;
    m_Bubbles.SetLabel(label);
    m_BlockSize = blockSize < kMinBlockSize ? kMinBlockSize : blockSize;
    uint64_t bubble = (uint64_t(bubbleSize) + kBubbleGranularity - 1) & ~uint64_t(kBubbleGranularity - 1);
    if (bubble < m_BlockSize)
        bubble = (uint64_t(m_BlockSize) + kBubbleGranularity - 1) & ~uint64_t(kBubbleGranularity - 1);
    if (bubble > 0xFFFFF000u)
        bubble = 0xFFFFF000u;
    m_BubbleSize = static_cast<uint32_t>(bubble);
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
    m_Alignment = alignment == 0 || (alignment & (alignment - 1)) != 0 ? 16 : alignment;
    m_MayGrow = mayGrow;
    m_FreeHead = nullptr;
}

bool FixedBlockPool::AddBubble()
{
    char* bubble = static_cast<char*>(
        GetMemorySystem().AllocateWithLabelEx(m_BubbleSize, m_Alignment, m_Label, kAllocateOptionMayFail, __FILE__, __LINE__));
    if (bubble == nullptr || m_BlocksPerBubble == 0)
    {
        if (bubble != nullptr)
            MORIX_FREE(m_Label, bubble);
        PostLogMessage("out of memory!", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        return false;
    }
    const size_t before = m_Bubbles.size();
    m_Bubbles.push_back(bubble);
    if (m_Bubbles.size() == before)
    {
        MORIX_FREE(m_Label, bubble);
        PostLogMessage("out of memory!", 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError);
        return false;
    }
    for (uint32_t i = 0; i + 1 < m_BlocksPerBubble; ++i)
        SetNext(bubble + size_t(i) * m_BlockSize, bubble + size_t(i + 1) * m_BlockSize);
    SetNext(bubble + size_t(m_BlocksPerBubble - 1) * m_BlockSize, m_FreeHead);
    m_FreeHead = bubble;
    return true;
}

void* FixedBlockPool::AllocateBlock()
{
    if (m_FreeHead == nullptr && (!m_MayGrow || !AddBubble()))
        return nullptr;
    void* block = m_FreeHead;
    m_FreeHead = NextOf(block);
    return block;
}

void* FixedBlockPool::Allocate(size_t requestedSize)
{
    if (requestedSize > m_BlockSize)
    {
        MORIX_LOG_ERROR("requested larger amount than block size! requested: %d, blocksize: %d", static_cast<int32_t>(requestedSize),
                        static_cast<int32_t>(m_BlockSize));
        return nullptr;
    }
    return AllocateBlock();
}

void FixedBlockPool::Free(void* block)
{
    if (block == nullptr)
        return;
    SetNext(block, m_FreeHead);
    m_FreeHead = block;
}

void FixedBlockPool::ReleaseAll()
{
    for (void* bubble : m_Bubbles)
        MORIX_FREE(m_Label, bubble);
    m_Bubbles.ReleaseStorage();
    m_FreeHead = nullptr;
}

uint32_t FixedBlockPool::Reserve(size_t bytes)
{
    const uint64_t perBubble = uint64_t(m_BlockSize) * m_BlocksPerBubble;
    const uint64_t quotient = perBubble == 0 ? 0 : bytes / perBubble;
    for (uint64_t i = 0; i <= quotient; ++i)
    {
        if (!AddBubble())
            break;
    }
    return static_cast<uint32_t>(quotient);
}

void InitializeFixedBlockPools()
{
    if (s_RegisteredPools == nullptr)
        s_RegisteredPools = MORIX_NEW(dynamic_array<FixedBlockPool*>, kMemPoolAlloc, kMemPoolAlloc);
}

void CleanupFixedBlockPools()
{
    MORIX_DELETE(s_RegisteredPools, kMemPoolAlloc);
    s_RegisteredPools = nullptr;
}

void RegisterFixedBlockPool(FixedBlockPool* pool)
{
    // A pool registered by a static initialiser comes before the module's start-up.
    InitializeFixedBlockPools();
    if (s_RegisteredPools != nullptr && pool != nullptr)
        s_RegisteredPools->push_back(pool);
}

size_t GetRegisteredFixedBlockPoolCount() { return s_RegisteredPools ? s_RegisteredPools->size() : 0; }
} // namespace morix
