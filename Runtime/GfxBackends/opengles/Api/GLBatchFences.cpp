#include "Runtime/GfxBackends/opengles/Api/GLBatchFences.h"

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"

namespace morix
{
namespace
{
constexpr GLenum kSyncGpuCommandsComplete = 0x9117;
constexpr GLenum kSyncAlreadySignaled = 0x911A;
constexpr GLenum kSyncConditionSatisfied = 0x911C;
// Without swaps, one hold in so many is a mark as well.
constexpr int kHoldsPerMark = 32;
// Past this many entries the driver is waited for, so that the marks pass and the holds go.
constexpr size_t kMostEntries = 4096;
} // namespace

GLBatchFences::GLBatchFences(GLApi& api) : m_Api(api), m_Entries(kMemGfxDevice) {}

GLsync GLBatchFences::MakeSync()
{
    GLsync sync = m_Api.gl.glFenceSync != nullptr ? m_Api.gl.glFenceSync(kSyncGpuCommandsComplete, 0) : nullptr;
    // A sync ends the batch it names: work after it, into any framebuffer, is the next batch's,
    // and a hold taken before that work would name this same batch again.
    if (sync != nullptr && m_Holding)
        m_Api.NoteBatchEnded();
    return sync;
}

void GLBatchFences::DeleteSync(GLsync sync)
{
    if (sync != nullptr)
        m_Api.gl.glDeleteSync(sync);
}

bool GLBatchFences::HasPassed(GLsync sync)
{
    const GLenum status = m_Api.gl.glClientWaitSync(sync, 0, 0);
    return status == kSyncAlreadySignaled || status == kSyncConditionSatisfied;
}

void GLBatchFences::Hold()
{
    if (!m_Holding || m_Api.gl.glFenceSync == nullptr)
        return;
    if (++m_HoldsSinceMark >= kHoldsPerMark)
    {
        AddMark(false, 0);
        Retire();
        return;
    }
    if (GLsync hold = MakeSync())
        m_Entries.push_back(Entry{hold, nullptr, 0, false, false, false});
}

void GLBatchFences::AddMark(bool tagged, uint64_t tag)
{
    m_HoldsSinceMark = 0;
    // The hold first: the mark made right after it names the same batch, as nothing was
    // issued between the two.
    GLsync hold = m_Holding ? MakeSync() : nullptr;
    GLsync mark = MakeSync();
    if (mark == nullptr)
    {
        if (hold != nullptr)
            m_Entries.push_back(Entry{hold, nullptr, 0, false, false, false});
        return;
    }
    m_Entries.push_back(Entry{hold, mark, tag, true, tagged, false});
}

void GLBatchFences::Mark(uint64_t tag)
{
    if (m_Api.gl.glFenceSync == nullptr)
        return;
    AddMark(true, tag);
}

void GLBatchFences::Retire()
{
    if (m_Entries.size() > kMostEntries)
        m_Api.gl.glFinish();
    size_t newest = m_Entries.size();
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        Entry& entry = m_Entries[i];
        if (!entry.marked)
            continue;
        if (!entry.passed)
        {
            if (!HasPassed(entry.mark))
                break;
            // The driver dropped the mark's reference when it answered; the sync object goes.
            DeleteSync(entry.mark);
            entry.mark = nullptr;
            entry.passed = true;
            if (entry.tagged)
            {
                m_PassedTag = entry.tag;
                m_TagPassed = true;
            }
        }
        newest = i;
    }
    if (newest == m_Entries.size())
        return;
    // Every batch before the newest passed mark's has passed and is done with: their holds go.
    // That mark's own hold stays until a later mark passes, unless there is none.
    size_t keep = newest;
    if (m_Entries[newest].hold == nullptr)
        keep = newest + 1;
    for (size_t i = 0; i < keep; ++i)
        DeleteSync(m_Entries[i].hold);
    m_Entries.erase(m_Entries.begin(), m_Entries.begin() + keep);
}

bool GLBatchFences::Poll(uint64_t& passedTag)
{
    Retire();
    if (!m_TagPassed)
        return false;
    passedTag = m_PassedTag;
    m_TagPassed = false;
    return true;
}

void GLBatchFences::Release()
{
    m_HoldsSinceMark = 0;
    m_TagPassed = false;
    if (m_Entries.empty())
        return;
    m_Api.gl.glFinish();
    for (Entry& entry : m_Entries)
    {
        DeleteSync(entry.mark);
        DeleteSync(entry.hold);
    }
    m_Entries.clear();
}

size_t GLBatchFences::GetPendingMarkCount() const
{
    size_t count = 0;
    for (const Entry& entry : m_Entries)
        count += entry.marked && entry.tagged && !entry.passed ? 1 : 0;
    return count;
}

size_t GLBatchFences::GetSyncCount() const
{
    size_t count = 0;
    for (const Entry& entry : m_Entries)
        count += (entry.hold != nullptr ? 1 : 0) + (entry.mark != nullptr ? 1 : 0);
    return count;
}
} // namespace morix
