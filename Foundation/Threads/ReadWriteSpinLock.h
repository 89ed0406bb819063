#pragma once
// A reader/writer spin lock in one 64-bit word, for registries that are read far more often
// than they grow (shader keywords and tags, property names): 0 when free, 0xFFFFFFF1 (high 32
// bits zero) while a writer holds it, otherwise the number of readers. A reader adds 1 by
// compare-and-swap while the word is not the writer mark and subtracts 1 when done; a writer
// swaps 0 for the mark and stores 0 to release. Waiters spin with a processor pause between
// attempts. There is no writer preference: a writer waits until no reader holds the word.
//
// Hold it for a few instructions only (a map search, an insert), never across a call that can
// wait or take another lock. Any thread; not recursive (a reader that asks for the write lock
// waits for ever).

#include <atomic>
#include <cstdint>

namespace morix
{
class ReadWriteSpinLock
{
public:
    static constexpr uint64_t kWriterMark = 0xFFFFFFF1u;

    constexpr ReadWriteSpinLock() = default;
    ReadWriteSpinLock(const ReadWriteSpinLock&) = delete;
    ReadWriteSpinLock& operator=(const ReadWriteSpinLock&) = delete;

    void ReadLock();
    void ReadUnlock() { m_Word.fetch_sub(1, std::memory_order_release); }
    void WriteLock();
    void WriteUnlock() { m_Word.store(0, std::memory_order_release); }

    uint64_t GetWordForTesting() const { return m_Word.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> m_Word{0};
};

class ReadSpinLockScope
{
public:
    explicit ReadSpinLockScope(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~ReadSpinLockScope() { m_Lock.ReadUnlock(); }
    ReadSpinLockScope(const ReadSpinLockScope&) = delete;
    ReadSpinLockScope& operator=(const ReadSpinLockScope&) = delete;

private:
    ReadWriteSpinLock& m_Lock;
};

class WriteSpinLockScope
{
public:
    explicit WriteSpinLockScope(ReadWriteSpinLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~WriteSpinLockScope() { m_Lock.WriteUnlock(); }
    WriteSpinLockScope(const WriteSpinLockScope&) = delete;
    WriteSpinLockScope& operator=(const WriteSpinLockScope&) = delete;

private:
    ReadWriteSpinLock& m_Lock;
};
} // namespace morix
