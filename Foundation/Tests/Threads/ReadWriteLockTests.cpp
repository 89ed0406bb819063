/*
 * Checks a reader-writer lock whose state is one 64-bit status word holding counts of readers,
 * waiting readers and writers. Some tests compare that word with exact values while no other
 * thread uses the lock. Others run reader and writer threads over plain fields and collect
 * violations in atomics, which the main thread asserts after joining. The last ones replace the
 * semaphore wait with a function of their own, to see an interrupted wait retried and a failed one
 * end the process.
 */
#include "Foundation/Threads/ReadWriteLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(ReadWriteLock, StatusWordPacksThreeCounts)
{
    // Three different counts make a mixed-up or overlapping field show: 3 writers from bit 42 up,
    // 5 waiting readers in the middle, 7 readers in the lowest bits.
    const uint64_t status = (uint64_t(3) << ReadWriteLock::kWriterShift) | (uint64_t(5) << ReadWriteLock::kWaitingReaderShift) | 7;
    EXPECT_EQ(ReadWriteLock::Readers(status), 7u);
    EXPECT_EQ(ReadWriteLock::WaitingReaders(status), 5u);
    EXPECT_EQ(ReadWriteLock::Writers(status), 3u);
    EXPECT_EQ(ReadWriteLock::kWriterShift, 42);
}

TEST(ReadWriteLock, ReadersShareAndWritersExclude)
{
    ReadWriteLock lock;
    // Two fields that writers change together; a reader must never see them differ.
    uint64_t first = 0;
    uint64_t second = 0;
    std::atomic<int> activeWriters{0};
    std::atomic<bool> readerSawTornState{false};
    std::atomic<bool> writerOverlap{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
            {
                WriteLockScope scope(lock);
                // fetch_add returns the value before the addition, so anything but 0 means another
                // writer is already inside. The add and the subtract both happen under the write
                // lock, which keeps the count at 0 or 1 while writers exclude each other.
                if (activeWriters.fetch_add(1) != 0)
                    writerOverlap = true;
                ++first;
                ++second;
                activeWriters.fetch_sub(1);
            }
        });
    }
    for (int r = 0; r < 4; ++r)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 4000; ++i)
            {
                ReadLockScope scope(lock);
                if (first != second || activeWriters.load() != 0)
                    readerSawTornState = true;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(readerSawTornState);
    EXPECT_FALSE(writerOverlap);
    // 3 writers times 2000 rounds; the plain fields can be read without the lock because the
    // threads have been joined.
    EXPECT_EQ(first, 6000u);
    EXPECT_EQ(second, 6000u);
}

TEST(ReadWriteLock, SeveralReadersHoldItAtOnce)
{
    ReadWriteLock lock;
    std::atomic<int> inside{0};
    std::atomic<int> peak{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
    {
        readers.emplace_back([&] {
            ReadLockScope scope(lock);
            const int now = inside.fetch_add(1) + 1;
            int seen = peak.load();
            // Raises peak to now unless it is already as high. A failed exchange reloads seen, so
            // a reader with now at 2 that finds peak at 3 stops without writing.
            while (now > seen && !peak.compare_exchange_weak(seen, now))
            {
            }
            // Readers keep their lock here until told to go, so peak reaches 3 only when all three
            // are inside together. If the lock let in one at a time, the main thread would loop
            // below instead of failing an expectation.
            while (!release.load())
                std::this_thread::yield();
            inside.fetch_sub(1);
        });
    }
    while (peak.load() < 3)
        std::this_thread::yield();
    release = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(peak.load(), 3);
    // A writer gets in once they are gone.
    lock.WriteLock();
    lock.WriteUnlock();
}

TEST(ReadWriteLock, CountsReadersAndWritersInTheirFields)
{
    ReadWriteLock lock;
    lock.ReadLock();
    lock.ReadLock();
    EXPECT_EQ(lock.GetStatusForTesting(), 2u);
    lock.ReadUnlock();
    lock.ReadUnlock();
    EXPECT_EQ(lock.GetStatusForTesting(), 0u);
    lock.WriteLock();
    // One writer and no readers: only the writer field is set, with both lower fields at 0.
    EXPECT_EQ(lock.GetStatusForTesting(), uint64_t(1) << ReadWriteLock::kWriterShift);
    lock.WriteUnlock();
    EXPECT_EQ(lock.GetStatusForTesting(), 0u);
}

TEST(ReadWriteLock, WritersKeepTwoCountersEqualForReaders)
{
    // Writers keep two plain counters equal; a reader seeing them differ, or two writers
    // inside at once, is a broken lock (and a race the thread sanitizer reports).
    ReadWriteLock lock;
    int first = 0;
    int second = 0;
    std::atomic<int> writersInside{0};
    std::atomic<int> maxReadersInside{0};
    std::atomic<int> readersInside{0};
    std::atomic<int> broken{0};

    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
            {
                lock.WriteLock();
                // Readers raise their count after ReadLock and lower it before ReadUnlock, so a
                // writer holding the lock must find 0 there.
                if (writersInside.fetch_add(1) != 0 || readersInside.load() != 0)
                    broken.fetch_add(1);
                ++first;
                ++second;
                writersInside.fetch_sub(1);
                lock.WriteUnlock();
            }
        });
    }
    for (int r = 0; r < 4; ++r)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 4000; ++i)
            {
                lock.ReadLock();
                const int inside = readersInside.fetch_add(1) + 1;
                int seen = maxReadersInside.load();
                while (inside > seen && !maxReadersInside.compare_exchange_weak(seen, inside))
                {
                }
                if (writersInside.load() != 0 || first != second)
                    broken.fetch_add(1);
                readersInside.fetch_sub(1);
                lock.ReadUnlock();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(broken.load(), 0);
    EXPECT_EQ(first, 4000);
    EXPECT_EQ(second, 4000);
    EXPECT_EQ(lock.GetStatusForTesting(), 0u);
}

// The system wait as a test needs it: interrupted a few times before the real wait, or failing.
std::atomic<int> s_Interruptions{0};
// The test is on the value before the subtraction. Starting from 3, calls see 3, 2 and 1 and fail
// with EINTR; the fourth sees 0, does the real wait and leaves the counter at -1.
int InterruptedThenWait(sem_t* semaphore)
{
    if (s_Interruptions.fetch_sub(1) > 0)
    {
        errno = EINTR;
        return -1;
    }
    return sem_wait(semaphore);
}
// Reports an error other than EINTR, so the lock cannot treat it as an interruption to retry.
int FailingWait(sem_t*)
{
    errno = EINVAL;
    return -1;
}

TEST(ReadWriteLock, AnInterruptedWaitIsRetried)
{
    ReadWriteLock lock;
    lock.WriteLock();
    s_Interruptions = 3;
    // Installed before the reader thread starts, so that its first wait already goes through the
    // replacement.
    SetSemaphoreWaitFunctionForTesting(&InterruptedThenWait);
    std::atomic<bool> inside{false};
    std::thread reader([&] {
        lock.ReadLock();
        inside = true;
        lock.ReadUnlock();
    });
    // Waits until the reader is counted as waiting; unlocking earlier could let it in without ever
    // touching the semaphore.
    while (ReadWriteLock::WaitingReaders(lock.GetStatusForTesting()) == 0)
        std::this_thread::yield();
    EXPECT_FALSE(inside.load());
    lock.WriteUnlock();
    reader.join();
    // Reset only after the join, when the reader can no longer be inside the replaced wait.
    SetSemaphoreWaitFunctionForTesting(nullptr);
    EXPECT_TRUE(inside.load());
    // The counter gets down to 0 only after all three interruptions have been used up.
    EXPECT_LE(s_Interruptions.load(), 0);
}

// A wait that fails would let the thread in beside the writer: the failure is logged and the
// process ends.
void WaitThatFails()
{
    SetConsoleHook(&test::EchoConsoleToStderr);
    SetSemaphoreWaitFunctionForTesting(&FailingWait);
    ReadWriteLock lock;
    lock.WriteLock();
    // The write lock is still held, by this same thread, so the read lock has to wait and runs
    // into FailingWait. The text printed after it appears only if ReadLock returns.
    lock.ReadLock();
    std::fprintf(stderr, "went on");
}

TEST(ReadWriteLockDeathTest, AFailedWaitEndsTheProcess)
{
    // In this style the child process runs the test binary afresh instead of carrying on from a
    // bare fork, which suits a program that has started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is a regular expression matched against the child's stderr, hence the escaped
    // parentheses; the words inside them are the system's text for EINVAL.
    EXPECT_DEATH(WaitThatFails(), "Failed to wait on a semaphore \\(Invalid argument\\)");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
