#include "Foundation/Threads/ReadWriteLock.h"

#include <cstdlib>

namespace morix
{
namespace
{
// The semaphore logged the failure; carrying on would break the lock's exclusion.
void WaitOrEndProcess(Semaphore& semaphore)
{
    if (!semaphore.WaitForSignal())
        std::abort();
}

constexpr uint64_t kOneReader = uint64_t(1) << ReadWriteLock::kReaderShift;
constexpr uint64_t kOneWaitingReader = uint64_t(1) << ReadWriteLock::kWaitingReaderShift;
constexpr uint64_t kOneWriter = uint64_t(1) << ReadWriteLock::kWriterShift;
} // namespace

void ReadWriteLock::ReadLock()
{
    uint64_t status = m_Status.load(std::memory_order_relaxed);
    uint64_t next;
    do
        next = status + (Writers(status) != 0 ? kOneWaitingReader : kOneReader);
    while (!m_Status.compare_exchange_weak(status, next, std::memory_order_acquire, std::memory_order_relaxed));
    if (Writers(status) != 0)
        WaitOrEndProcess(m_ReaderSemaphore);
}

void ReadWriteLock::ReadUnlock()
{
    // Acquire as well as release: the last reader out wakes the writer, so it must carry the
    // other readers' reads to it, or the writer's writes would race with them.
    uint64_t status = m_Status.load(std::memory_order_relaxed);
    while (!m_Status.compare_exchange_weak(status, status - kOneReader, std::memory_order_acq_rel, std::memory_order_relaxed))
    {
    }
    if (Readers(status) == 1 && Writers(status) != 0)
        m_WriterSemaphore.Signal();
}

void ReadWriteLock::WriteLock()
{
    uint64_t status = m_Status.load(std::memory_order_relaxed);
    while (!m_Status.compare_exchange_weak(status, status + kOneWriter, std::memory_order_acquire, std::memory_order_relaxed))
    {
    }
    if (Readers(status) != 0 || Writers(status) != 0)
        WaitOrEndProcess(m_WriterSemaphore);
}

void ReadWriteLock::WriteUnlock()
{
    uint64_t status = m_Status.load(std::memory_order_relaxed);
    uint64_t next;
    do
    {
        const uint64_t waiting = WaitingReaders(status);
        next = ((Writers(status) - 1) << kWriterShift) | (waiting << kReaderShift);
    } while (!m_Status.compare_exchange_weak(status, next, std::memory_order_release, std::memory_order_relaxed));
    const uint64_t released = WaitingReaders(status);
    if (released != 0)
        m_ReaderSemaphore.Signal(static_cast<int>(released));
    else if (Writers(next) != 0)
        m_WriterSemaphore.Signal();
}
} // namespace morix
