/*
 * Recycles GL buffers by usage and size. A released buffer waits in the pending list while it is
 * in use, and otherwise goes straight into its usage's free list, where Acquire finds it.
 * AdvanceFrame moves the frame counters on, and with them pending buffers become free and
 * long-idle ones are deleted. Buffers handed out are in neither list, so the pool does not count
 * or destroy them until they come back.
 */
#include "Runtime/GfxBackends/opengles/Buffers/BufferManagerGLES.h"

#include <algorithm>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"

namespace morix
{
namespace
{
BufferManagerGLES* s_BufferManager = nullptr;
} // namespace

BufferManagerGLES::BufferManagerGLES(GLApi* api) : m_Api(api), m_UsesSync(api != nullptr && api->GetLevel() >= kGLContextLevelES30) {}

BufferManagerGLES::~BufferManagerGLES() { ReleaseAll(); }

BufferManagerGLES& BufferManagerGLES::Instance()
{
    // The pool keeps the GLApi that was current at this first call; a later change of the current
    // one does not reach it.
    if (s_BufferManager == nullptr)
        s_BufferManager = MORIX_NEW(BufferManagerGLES, kMemGfxDevice, GLApi::GetCurrent());
    return *s_BufferManager;
}

BufferManagerGLES* BufferManagerGLES::InstanceIfMade() { return s_BufferManager; }

void BufferManagerGLES::DestroyInstance()
{
    if (s_BufferManager == nullptr)
        return;
    MORIX_DELETE(s_BufferManager, kMemGfxDevice);
    s_BufferManager = nullptr;
}

DataBufferGLES* BufferManagerGLES::Acquire(uint64_t size, int usage, bool zeroFill)
{
    const bool exact = usage == kDataBufferCompute;
    if (usage >= 0 && usage < kDataBufferUsageCount)
    {
        FreeList& list = m_Free[usage];
        const auto it = list.lower_bound(size);
        // A request for 100 bytes accepts a free buffer of up to 150, and one for 20 bytes accepts
        // up to 64, since 30 is below the minimum. The list is sorted by size, so if its first
        // candidate is too big, the rest are too.
        const uint64_t bound = exact ? size : std::max(size * 3 / 2, kMinimumBufferSize);
        if (it != list.end() && it->first <= bound)
        {
            DataBufferGLES* buffer = it->second;
            list.erase(it);
            if (zeroFill)
                buffer->ZeroFill(size);
            return buffer;
        }
    }
    DataBufferGLES* buffer = MORIX_NEW(DataBufferGLES, kMemGfxDevice, *this, exact ? size : std::max(size, kMinimumBufferSize), usage);
    if (zeroFill)
    {
        buffer->Allocate(buffer->GetSize(), nullptr);
        buffer->ZeroFill(size);
    }
    return buffer;
}

void BufferManagerGLES::Release(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    const int usage = buffer->GetUsage();
    // An unknown usage has no free list to index, so such a buffer is deleted at once.
    if (usage < 0 || usage >= kDataBufferUsageCount)
    {
        MORIX_DELETE(buffer, kMemGfxDevice);
        return;
    }
    if (buffer->IsInUse())
        m_Pending.push_back(buffer);
    else
        m_Free[usage].emplace(buffer->GetSize(), buffer);
}

size_t BufferManagerGLES::GetFenceCount() const { return m_UsesSync ? m_Api->GetBatchFences().GetPendingMarkCount() : 0; }

void BufferManagerGLES::AdvanceFrame()
{
    if (m_UsesSync)
    {
        // The frames' marks are the API's batch fences, which also hold the batches the swap
        // ended.
        GLBatchFences& fences = m_Api->GetBatchFences();
        uint64_t passed = 0;
        // Marks are polled before the ending frame is marked, and the mark takes the frame number
        // before it is raised. Without sync objects the completed frame trails the current one by
        // four: the counters start at 0 and 4, so frame 4 counts as complete at the fourth swap.
        if (fences.Poll(passed))
            m_CompletedFrame = uint32_t(passed);
        fences.Mark(m_CurrentFrame);
    }
    else
        ++m_CompletedFrame;
    ++m_CurrentFrame;
    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* buffer = m_Pending[i];
        if (buffer->IsInUse())
        {
            ++i;
            continue;
        }
        m_Free[buffer->GetUsage()].emplace(buffer->GetSize(), buffer);
        // The last entry fills the gap and the index stays put, so the moved buffer is checked in
        // this same pass.
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
    }
    if (m_CurrentFrame % 10 == 0)
        Trim();
}

void BufferManagerGLES::Trim()
{
    for (FreeList& list : m_Free)
    {
        for (auto it = list.begin(); it != list.end();)
        {
            DataBufferGLES* buffer = it->second;
            const double idle = double(uint32_t(m_CurrentFrame - buffer->GetLastUseFrame()));
            const double sizeAge = std::min(double(buffer->GetSize()) * 0.00016666666, 50.0);
            // Size counts as extra idle frames, about one per 6000 bytes and at most 50. A 64-byte
            // buffer goes after 59 idle frames, one of 1 MiB after 9. The unsigned difference
            // stays right when the frame counter wraps.
            if (idle + sizeAge >= 59.0 && !buffer->IsInUse())
            {
                MORIX_DELETE(buffer, kMemGfxDevice);
                it = list.erase(it);
            }
            else
                ++it;
        }
    }
}

void BufferManagerGLES::DestroyBuffers(bool forgetNames)
{
    // ForgetName must come before the delete, as it is the only difference between forgetting
    // buffers and releasing them.
    auto destroy = [forgetNames](DataBufferGLES* buffer) {
        if (forgetNames)
            buffer->ForgetName();
        MORIX_DELETE(buffer, kMemGfxDevice);
    };
    for (DataBufferGLES* buffer : m_Pending)
        destroy(buffer);
    m_Pending.clear();
    for (FreeList& list : m_Free)
    {
        for (auto& entry : list)
            destroy(entry.second);
        list.clear();
    }
}

void BufferManagerGLES::ReleaseAll() { DestroyBuffers(false); }
void BufferManagerGLES::ForgetAll() { DestroyBuffers(true); }

uint64_t BufferManagerGLES::TotalSize() const
{
    uint64_t total = 0;
    for (const DataBufferGLES* buffer : m_Pending)
        total += buffer->GetSize();
    for (const FreeList& list : m_Free)
        for (const auto& entry : list)
            total += entry.first;
    return total;
}

size_t BufferManagerGLES::GetFreeCount(int usage) const { return usage >= 0 && usage < kDataBufferUsageCount ? m_Free[usage].size() : 0; }
} // namespace morix
