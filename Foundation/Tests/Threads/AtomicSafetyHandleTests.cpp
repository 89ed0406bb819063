/*
 * Exercises handles that pair a pointer to a pooled node with a version: releasing a handle moves
 * the node's version on, so copies taken earlier fail their checks. The fixture creates the pool
 * and installs a handler before each test, and failed checks then arrive as strings in a
 * mutex-guarded vector that the tests compare. A second release of the same handle is reported
 * through the log instead, so those tests read a log capture. Two tests run several threads
 * against the one shared pool.
 */
#include "Foundation/Threads/AtomicSafetyHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::mutex s_RaisedMutex;
std::vector<std::string> s_Raised;

void RecordRaise(const char* message)
{
    std::lock_guard<std::mutex> lock(s_RaisedMutex);
    s_Raised.push_back(message);
}

class AtomicSafetyHandleTest : public testing::Test
{
protected:
    // The records are process-wide, so they are cleared before each test body; otherwise an exact
    // expectation, such as three raised messages, would also count what an earlier test left
    // behind.
    void SetUp() override
    {
        CreateSafetyHandlePool();
        SetSafetyHandleExceptionHandler(&RecordRaise);
        std::lock_guard<std::mutex> lock(s_RaisedMutex);
        s_Raised.clear();
    }
    void TearDown() override { SetSafetyHandleExceptionHandler(nullptr); }

    // Returns a copy made under the lock, so the caller can compare it without holding the mutex
    // that RecordRaise needs.
    static std::vector<std::string> Raised()
    {
        std::lock_guard<std::mutex> lock(s_RaisedMutex);
        return s_Raised;
    }
};

TEST_F(AtomicSafetyHandleTest, NewHandlePassesEveryCheckAndAReleasedCopyFailsThemAll)
{
    const AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
    ASSERT_NE(handle.versionNode, nullptr);
    EXPECT_FALSE(AtomicSafetyHandle::IsSecondary(handle));
    EXPECT_TRUE(AtomicSafetyHandle::CheckRead(handle));
    EXPECT_TRUE(AtomicSafetyHandle::CheckWrite(handle));
    EXPECT_TRUE(AtomicSafetyHandle::CheckDeallocate(handle));
    EXPECT_NE(AtomicSafetyHandle::GetNode(handle), nullptr);
    EXPECT_TRUE(Raised().empty());

    // The copy keeps the node pointer and version from before the release, which is what a
    // forgotten user of the buffer would still hold.
    const AtomicSafetyHandle copy = handle;
    AtomicSafetyHandle::Release(handle);
    EXPECT_FALSE(AtomicSafetyHandle::CheckRead(copy));
    EXPECT_FALSE(AtomicSafetyHandle::CheckWrite(copy));
    EXPECT_FALSE(AtomicSafetyHandle::CheckDeallocate(copy));
    EXPECT_EQ(AtomicSafetyHandle::GetNode(copy), nullptr);
    // One message each comes from the read, write and deallocate checks; GetNode reports a stale
    // handle by returning null and raises nothing, so the count is three and not four.
    EXPECT_EQ(Raised(), std::vector<std::string>(3, "The Buffer has been deallocated."));

    // A null handle fails too.
    EXPECT_FALSE(AtomicSafetyHandle::CheckRead(AtomicSafetyHandle()));
}

TEST_F(AtomicSafetyHandleTest, ReusedNodeNeverRevivesAnOldHandle)
{
    const AtomicSafetyHandle first = AtomicSafetyHandle::Create();
    AtomicSafetyHandle::Release(first);
    // The pool is last-in first-out: the same node comes back with a larger version.
    const AtomicSafetyHandle second = AtomicSafetyHandle::Create();
    ASSERT_EQ(second.versionNode, first.versionNode);
    // Versions advance in steps of 8, which leaves the low three bits free for the permission
    // flags.
    EXPECT_EQ(second.version, first.version + 8);
    EXPECT_TRUE(AtomicSafetyHandle::CheckWrite(second));
    EXPECT_FALSE(AtomicSafetyHandle::CheckWrite(first));
    AtomicSafetyHandle::Release(second);
}

TEST_F(AtomicSafetyHandleTest, ReleasingTwiceLogsOnceAndReturnsTheNodeOnce)
{
    const AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
    test::LogCapture capture;
    AtomicSafetyHandle::Release(handle);
    EXPECT_TRUE(capture.Records().empty());
    AtomicSafetyHandle::Release(handle);
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].message, "The Handle has already been released.");
    EXPECT_EQ(capture.Records()[0].type, kLogTypeError);
    const AtomicSafetyHandle a = AtomicSafetyHandle::Create();
    const AtomicSafetyHandle b = AtomicSafetyHandle::Create();
    // Had the second release pushed the node again, both creations would have popped the same
    // node, so differing pointers show that the pool was left alone.
    EXPECT_NE(a.versionNode, b.versionNode) << "the node was pushed twice";
    AtomicSafetyHandle::Release(a);
    AtomicSafetyHandle::Release(b);
}

TEST_F(AtomicSafetyHandleTest, TwoThreadsReleasingOneHandlePushItsNodeOnce)
{
    constexpr int kRounds = 300;
    test::LogCapture capture;
    for (int round = 0; round < kRounds; ++round)
    {
        const AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
        std::atomic<int> ready{0};
        // Each thread reports in and then spins until both have arrived, so the two releases start
        // as close together as possible and have a real chance to collide.
        auto release = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2)
            {
                std::this_thread::yield();
            }
            AtomicSafetyHandle::Release(handle);
        };
        std::thread first(release);
        std::thread second(release);
        first.join();
        second.join();
        // A node pushed twice by the racing releases would sit on top of the pool twice, and these
        // two creations would both receive it.
        const AtomicSafetyHandle a = AtomicSafetyHandle::Create();
        const AtomicSafetyHandle b = AtomicSafetyHandle::Create();
        ASSERT_NE(a.versionNode, b.versionNode) << "round " << round;
        AtomicSafetyHandle::Release(a);
        AtomicSafetyHandle::Release(b);
    }
    // In each round one release wins and the other logs, so 300 rounds must give exactly 300
    // messages. The capture spans the whole loop, and other messages are not counted.
    size_t errors = 0;
    for (const test::CapturedRecord& record : capture.Records())
        errors += record.message == "The Handle has already been released." ? 1 : 0;
    EXPECT_EQ(errors, size_t(kRounds));
}

TEST_F(AtomicSafetyHandleTest, PermissionBitsSkipVersionChecksAndForbidDeallocation)
{
    AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
    AtomicSafetyHandle readOnly = handle;
    // The flag lives in the version held by this copy, so the original handle can still be
    // deallocated.
    readOnly.version |= AtomicSafetyHandle::kDisallowDeallocate;
    EXPECT_FALSE(AtomicSafetyHandle::CheckDeallocate(readOnly)) << "bit 2 forbids deallocation while valid";
    EXPECT_TRUE(AtomicSafetyHandle::CheckDeallocate(handle));

    AtomicSafetyHandle reader = handle;
    reader.version |= AtomicSafetyHandle::kReadWithoutVersionCheck;
    AtomicSafetyHandle writer = handle;
    writer.version |= AtomicSafetyHandle::kWriteWithoutVersionCheck;
    // After the release both flagged copies are stale, and each passes just the kind of access
    // whose flag it carries.
    AtomicSafetyHandle::Release(handle);
    EXPECT_TRUE(AtomicSafetyHandle::CheckRead(reader));
    EXPECT_FALSE(AtomicSafetyHandle::CheckWrite(reader));
    EXPECT_TRUE(AtomicSafetyHandle::CheckWrite(writer));
    EXPECT_FALSE(AtomicSafetyHandle::CheckRead(writer));
    // The three messages are the refused deallocation above, the write through the reader copy and
    // the read through the writer copy.
    EXPECT_EQ(Raised().size(), 3u);
}

TEST_F(AtomicSafetyHandleTest, BumpingTheSecondaryVersionInvalidatesOnlySecondaryHandles)
{
    const AtomicSafetyHandle primary = AtomicSafetyHandle::Create();
    AtomicSafetyHandle secondary = primary;
    AtomicSafetyHandle::UseSecondaryVersion(secondary);
    EXPECT_TRUE(AtomicSafetyHandle::IsSecondary(secondary));
    // A secondary handle points 4 bytes past a multiple of 8, at the second 32-bit word of the
    // node, so the pointer alone tells the two kinds apart.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(secondary.versionNode) % 8, 4u);
    EXPECT_TRUE(AtomicSafetyHandle::CheckWrite(secondary));
    AtomicSafetyHandle withPermissions = primary;
    withPermissions.version |= AtomicSafetyHandle::kDisallowDeallocate | AtomicSafetyHandle::kReadWithoutVersionCheck;
    AtomicSafetyHandle::UseSecondaryVersion(withPermissions);
    // The 5 is bit 0, reading without a version check, together with bit 2, the ban on
    // deallocation.
    EXPECT_EQ(withPermissions.version, secondary.version | 5u) << "permissions are kept";

    const uint32_t bumped = AtomicSafetyHandle::CheckWriteAndBumpSecondaryVersion(primary);
    // The flag bits are masked off before adding the step of 8, so the expected value is a plain
    // version without permissions.
    EXPECT_EQ(bumped, (secondary.version & ~7u) + 8);
    EXPECT_FALSE(AtomicSafetyHandle::CheckRead(secondary));
    EXPECT_TRUE(AtomicSafetyHandle::CheckRead(primary));
    EXPECT_TRUE(AtomicSafetyHandle::CheckWrite(primary));

    // A fresh switch picks up the new secondary version.
    AtomicSafetyHandle again = primary;
    AtomicSafetyHandle::UseSecondaryVersion(again);
    EXPECT_TRUE(AtomicSafetyHandle::CheckRead(again));
    // Releasing through a secondary handle releases the node (both words move on).
    AtomicSafetyHandle::Release(again);
    EXPECT_FALSE(AtomicSafetyHandle::CheckRead(primary));
    EXPECT_FALSE(AtomicSafetyHandle::CheckRead(again));
}

TEST_F(AtomicSafetyHandleTest, RecreateReleasesAValidHandleAndMakesANewOne)
{
    AtomicSafetyHandle handle = AtomicSafetyHandle::Create();
    const AtomicSafetyHandle old = handle;
    AtomicSafetyHandle::Recreate(handle);
    EXPECT_TRUE(AtomicSafetyHandle::CheckWrite(handle));
    EXPECT_FALSE(AtomicSafetyHandle::CheckWrite(old));
    // Recreating a released handle only creates.
    test::LogCapture capture;
    // This copy was invalidated by the first Recreate. An attempt to release it again would log an
    // error, so the empty capture shows that the release is skipped.
    AtomicSafetyHandle stale = old;
    AtomicSafetyHandle::Recreate(stale);
    EXPECT_TRUE(capture.Records().empty());
    EXPECT_TRUE(AtomicSafetyHandle::CheckWrite(stale));
    AtomicSafetyHandle::Release(handle);
    AtomicSafetyHandle::Release(stale);
}

TEST_F(AtomicSafetyHandleTest, PoolStartsWith256NodesAndThe257thLiveHandleAllocates)
{
    // TearDown leaves the pool in place, so it is destroyed and created anew here to make the node
    // count independent of the tests that ran before.
    DestroySafetyHandlePool();
    CreateSafetyHandlePool();
    EXPECT_EQ(GetSafetyHandleNodeCount(), 256u);
    std::vector<AtomicSafetyHandle> live;
    for (int i = 0; i < 256; ++i)
        live.push_back(AtomicSafetyHandle::Create());
    EXPECT_EQ(GetSafetyHandleNodeCount(), 256u);
    live.push_back(AtomicSafetyHandle::Create());
    EXPECT_EQ(GetSafetyHandleNodeCount(), 257u);
    for (const AtomicSafetyHandle& handle : live)
        AtomicSafetyHandle::Release(handle);
    // All 257 are pooled again: creating them anew allocates nothing.
    for (AtomicSafetyHandle& handle : live)
        handle = AtomicSafetyHandle::Create();
    EXPECT_EQ(GetSafetyHandleNodeCount(), 257u);
    for (const AtomicSafetyHandle& handle : live)
        AtomicSafetyHandle::Release(handle);
}

TEST_F(AtomicSafetyHandleTest, FailedCheckWithoutAHandlerIsLogged)
{
    // Takes away the handler that SetUp installed; with none set, the message of a failed check
    // goes to the log.
    SetSafetyHandleExceptionHandler(nullptr);
    test::LogCapture capture;
    EXPECT_FALSE(AtomicSafetyHandle::CheckWrite(AtomicSafetyHandle()));
    EXPECT_TRUE(capture.Contains("The Buffer has been deallocated."));
}

TEST_F(AtomicSafetyHandleTest, ConcurrentCreateAndReleaseKeepsEveryHandleDistinct)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    // The workers only count faults, and the test thread checks the sum after joining them.
    std::atomic<int> duplicates{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
            {
                const AtomicSafetyHandle a = AtomicSafetyHandle::Create();
                const AtomicSafetyHandle b = AtomicSafetyHandle::Create();
                // At most 8 handles are live at once, two for each of 4 threads. A node handed to
                // two owners shows up as equal pointers here, or as a failed check once the other
                // owner has released it.
                if (a.versionNode == b.versionNode || !AtomicSafetyHandle::CheckWrite(a) || !AtomicSafetyHandle::CheckWrite(b))
                    duplicates.fetch_add(1);
                AtomicSafetyHandle::Release(a);
                AtomicSafetyHandle::Release(b);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(duplicates.load(), 0);
    EXPECT_TRUE(Raised().empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
