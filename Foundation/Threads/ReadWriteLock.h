#pragma once
// A non-recursive reader-writer lock: any number of readers or one writer. Writers that
// wait keep new readers out, so a stream of readers cannot starve a writer. One 64-bit
// status word packs three 21-bit counts (active readers, waiting readers, writers active
// or waiting); every change is one compare-and-swap on the whole word, and waiters sleep
// on one semaphore for readers and one for writers. A wait that fails (anything but an
// interruption) would let a thread in beside the writer: it is logged and the process ends.
//
// Any thread; a thread must not take the lock twice.

#include <atomic>
#include <cstdint>

#include "Foundation/Threads/Semaphore.h"

namespace morix
{
class ReadWriteLock
{
public:
    ReadWriteLock() = default;
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    static constexpr int kCountBits = 21;
    static constexpr uint64_t kCountMask = (uint64_t(1) << kCountBits) - 1;
    static constexpr int kReaderShift = 0;
    static constexpr int kWaitingReaderShift = kCountBits;
    static constexpr int kWriterShift = 2 * kCountBits;

    static uint64_t Readers(uint64_t status) { return (status >> kReaderShift) & kCountMask; }
    static uint64_t WaitingReaders(uint64_t status) { return (status >> kWaitingReaderShift) & kCountMask; }
    static uint64_t Writers(uint64_t status) { return (status >> kWriterShift) & kCountMask; }
    uint64_t GetStatusForTesting() const { return m_Status.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> m_Status{0};
    Semaphore m_ReaderSemaphore;
    Semaphore m_WriterSemaphore;
};

// The name the graphics back ends know it by (their state, set-layout and sampler caches).
using ReaderWriterLock = ReadWriteLock;

class ReadLockScope
{
public:
    explicit ReadLockScope(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~ReadLockScope() { m_Lock.ReadUnlock(); }
    ReadLockScope(const ReadLockScope&) = delete;
    ReadLockScope& operator=(const ReadLockScope&) = delete;

private:
    ReadWriteLock& m_Lock;
};

class WriteLockScope
{
public:
    explicit WriteLockScope(ReadWriteLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~WriteLockScope() { m_Lock.WriteUnlock(); }
    WriteLockScope(const WriteLockScope&) = delete;
    WriteLockScope& operator=(const WriteLockScope&) = delete;

private:
    ReadWriteLock& m_Lock;
};
} // namespace morix
