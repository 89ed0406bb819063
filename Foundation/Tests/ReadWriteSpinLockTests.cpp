/*
 * Checks the reader-writer spin lock through its raw word and through threads that contend for it.
 * The scope types take the lock when constructed and release it when destroyed, and each test ends
 * by expecting the word back at 0, so a lost release shows.
 */
#include "Foundation/Threads/ReadWriteSpinLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The word is what other code (and a debugger) reads: 0 free, the reader count, the writer mark.
TEST(ReadWriteSpinLock, TheWordCountsReadersAndHoldsTheWriterMark)
{
    ReadWriteSpinLock lock;
    EXPECT_EQ(lock.GetWordForTesting(), 0u);
    lock.ReadLock();
    lock.ReadLock();
    EXPECT_EQ(lock.GetWordForTesting(), 2u);
    lock.ReadUnlock();
    lock.ReadUnlock();
    EXPECT_EQ(lock.GetWordForTesting(), 0u);
    {
        WriteSpinLockScope scope(lock);
        // The mark stands in place of a reader count, and the end of the scope brings the word
        // back to 0.
        EXPECT_EQ(lock.GetWordForTesting(), 0xFFFFFFF1u);
    }
    EXPECT_EQ(lock.GetWordForTesting(), 0u);
}

TEST(ReadWriteSpinLock, AWriterWaitsForTheReadersAndAReaderForTheWriter)
{
    ReadWriteSpinLock lock;
    lock.ReadLock();
    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        WriteSpinLockScope scope(lock);
        writerIn = true;
        // Keeps the lock for a while after raising the flag, so that the main thread's reader most
        // likely finds it taken.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(writerIn.load());
    // The waiting writer leaves no trace in the word: it shows just the one reader.
    EXPECT_EQ(lock.GetWordForTesting(), 1u);
    lock.ReadUnlock();
    while (!writerIn.load())
        std::this_thread::yield();
    // The writer holds it now: a reader must wait for its release.
    {
        ReadSpinLockScope scope(lock);
        EXPECT_EQ(lock.GetWordForTesting(), 1u);
    }
    writer.join();
    EXPECT_EQ(lock.GetWordForTesting(), 0u);
}

TEST(ReadWriteSpinLock, ReadersNeverSeeAHalfDoneWrite)
{
    ReadWriteSpinLock lock;
    // Plain integers on purpose: only the lock orders access to them.
    uint64_t first = 0;
    uint64_t second = 0;
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i)
            {
                WriteSpinLockScope scope(lock);
                ++first;
                ++second;
            }
        });
    }
    for (int r = 0; r < 3; ++r)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i)
            {
                ReadSpinLockScope scope(lock);
                if (first != second)
                    torn = true;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(torn.load());
    // Two writers with 5000 rounds each; a lost increment would leave less.
    EXPECT_EQ(first, 10000u);
    EXPECT_EQ(second, 10000u);
    EXPECT_EQ(lock.GetWordForTesting(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
