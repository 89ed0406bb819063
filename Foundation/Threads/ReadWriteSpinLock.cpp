/*
 * Both acquire loops try one weak compare-and-swap on the lock word per pass and pause before the
 * next.
 */
#include "Foundation/Threads/ReadWriteSpinLock.h"

namespace morix
{
namespace
{
inline void SpinLockPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
} // namespace

void ReadWriteSpinLock::ReadLock()
{
    for (;;)
    {
        uint64_t observed = m_Word.load(std::memory_order_relaxed);
        if (observed != kWriterMark &&
            m_Word.compare_exchange_weak(observed, observed + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        SpinLockPause();
    }
}

void ReadWriteSpinLock::WriteLock()
{
    for (;;)
    {
        // Set anew each pass: a failed exchange overwrites it with the word's current value, which
        // must not match next time.
        uint64_t expected = 0;
        if (m_Word.compare_exchange_weak(expected, kWriterMark, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        SpinLockPause();
    }
}
} // namespace morix
