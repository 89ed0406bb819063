#include "Runtime/GfxBackends/opengles/Api/GLBatchFences.h"

#include "Runtime/Foundation/Memory/MemoryLabel.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"

namespace morix
{
namespace
{
constexpr GLenum kSyncAlreadySignaled = 0x911A;
constexpr GLenum kSyncConditionSatisfied = 0x911C;
// Past this many entries the driver is waited for, so that the marks pass and the holds go.
constexpr size_t kMostEntries = 4096;
} // namespace

GLBatchFences::GLBatchFences(GLApi& api) : m_Api(api), m_Entries(kMemGfxDevice) {}

bool GLBatchFences::HasPassed(GLsync sync) const
{
    const GLenum status = m_Api.gl.glClientWaitSync(sync, 0, 0);
    return status == kSyncAlreadySignaled || status == kSyncConditionSatisfied;
}

void GLBatchFences::Hold()
{
    if (!m_Holding || m_Api.gl.glFenceSync == nullptr)
        return;
    GLsync hold = m_Api.FenceSync();
    if (hold == nullptr)
        return;
    m_Entries.push_back(Entry{hold, nullptr, 0, false, false});
}

void GLBatchFences::Mark(uint64_t tag)
{
    if (m_Api.gl.glFenceSync == nullptr)
        return;
    // The hold first: the mark made right after it names the same batch, as nothing was
    // issued between the two.
    GLsync hold = m_Holding ? m_Api.FenceSync() : nullptr;
    GLsync mark = m_Api.FenceSync();
    if (mark == nullptr)
    {
        if (hold != nullptr)
            m_Entries.push_back(Entry{hold, nullptr, 0, false, false});
        return;
    }
    m_Entries.push_back(Entry{hold, mark, tag, true, false});
}

bool GLBatchFences::Poll(uint64_t& passedTag)
{
    if (m_Entries.size() > kMostEntries)
        m_Api.gl.glFinish();
    bool reported = false;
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
            m_Api.DeleteSync(entry.mark);
            entry.mark = nullptr;
            entry.passed = true;
            passedTag = entry.tag;
            reported = true;
        }
        newest = i;
    }
    if (newest == m_Entries.size())
        return reported;
    // Every batch before the newest passed mark's has passed and is done with: their holds go.
    // That mark's own hold stays until a later mark passes, unless there is none.
    size_t keep = newest;
    if (m_Entries[newest].hold == nullptr)
        keep = newest + 1;
    for (size_t i = 0; i < keep; ++i)
        m_Api.DeleteSync(m_Entries[i].hold);
    m_Entries.erase(m_Entries.begin(), m_Entries.begin() + keep);
    return reported;
}

void GLBatchFences::Release()
{
    if (m_Entries.empty())
        return;
    m_Api.gl.glFinish();
    for (Entry& entry : m_Entries)
    {
        m_Api.DeleteSync(entry.mark);
        m_Api.DeleteSync(entry.hold);
    }
    m_Entries.clear();
}

size_t GLBatchFences::GetPendingMarkCount() const
{
    size_t count = 0;
    for (const Entry& entry : m_Entries)
        count += entry.marked && !entry.passed ? 1 : 0;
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
