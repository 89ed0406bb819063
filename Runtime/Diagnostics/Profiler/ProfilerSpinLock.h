#pragma once
// The profiler's spin lock: a word that is 0 when free and 0xFFFFFFF1 while held. A waiter
// retries the compare-and-swap with a processor pause between tries. It guards a few stores
// at a time and is never held across a call that could wait.
//
// Any thread; not recursive.

#include <atomic>
#include <cstdint>

namespace morix
{
constexpr uint32_t kProfilerSpinLockHeld = 0xFFFFFFF1u;

inline void ProfilerCpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

template<class Word>
void LockProfilerSpinLock(std::atomic<Word>& word)
{
    for (;;)
    {
        Word expected = 0;
        if (word.compare_exchange_weak(expected, static_cast<Word>(kProfilerSpinLockHeld), std::memory_order_acquire,
                                       std::memory_order_relaxed))
            return;
        ProfilerCpuPause();
    }
}

template<class Word>
void UnlockProfilerSpinLock(std::atomic<Word>& word)
{
    word.store(0, std::memory_order_release);
}

template<class Word>
class ProfilerSpinLockScope
{
public:
    explicit ProfilerSpinLockScope(std::atomic<Word>& word) : m_Word(word) { LockProfilerSpinLock(m_Word); }
    ~ProfilerSpinLockScope() { UnlockProfilerSpinLock(m_Word); }
    ProfilerSpinLockScope(const ProfilerSpinLockScope&) = delete;
    ProfilerSpinLockScope& operator=(const ProfilerSpinLockScope&) = delete;

private:
    std::atomic<Word>& m_Word;
};
} // namespace morix
