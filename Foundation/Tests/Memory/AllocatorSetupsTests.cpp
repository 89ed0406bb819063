/*
 * Checks which allocators the memory system lists and which one each memory label is routed to.
 * The tests of the standard set-up ask the process-wide system from GetMemorySystem, so they share
 * its state and free what they allocate from it. The set-ups chosen by options are built by
 * BuildSetUpAndCheck inside a death-test child, as a second MemorySystem over its own fallback
 * heap. That child reports back only through its exit code and the text it writes to stderr.
 */
#include "Foundation/Memory/MemorySystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Startup/CommandLine.h"
#include "Foundation/Tests/Fixtures/TestHeap.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Names come back in listing order, so comparing the result with an expected vector checks order
// and count as well as membership.
std::vector<std::string> ListedNames(MemorySystem& system)
{
    std::vector<std::string> names;
    for (int i = 0; i < system.GetListedAllocatorCount(); ++i)
        names.push_back(system.GetListedAllocator(i).allocator->GetName());
    return names;
}

// A label without an allocator gives "(none)", so a missing route shows up as a readable mismatch
// instead of a null dereference.
std::string RouteName(MemorySystem& system, MemoryLabel label)
{
    AllocatorBase* allocator = system.GetAllocator(label);
    return allocator ? allocator->GetName() : "(none)";
}

// The test program builds the standard set-up at start, as the player does.
TEST(AllocatorSetups, StandardSetUpListsItsAllocatorsInOrder)
{
    MemorySystem& system = GetMemorySystem();
    ASSERT_TRUE(system.IsInitialized());
    EXPECT_EQ(ListedNames(system),
              (std::vector<std::string>{"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "ALLOC_TEMP_BACKGROUND_JOB", "ALLOC_GFX", "ALLOC_CACHEOBJECTS",
                                        "ALLOC_TYPETREE", "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"}));
    // The bucket allocator and the fallback heap are absent from the list above and are reached
    // through getters of their own.
    ASSERT_NE(system.GetBucketAllocator(), nullptr);
    EXPECT_STREQ(system.GetBucketAllocator()->GetName(), "ALLOC_BUCKET");
    EXPECT_STREQ(system.GetFallbackHeap()->GetName(), "ALLOC_FALLBACK");
    EXPECT_FALSE(system.IsSingleAllocatorMode());
}

TEST(AllocatorSetups, StandardSetUpRoutesEveryLabel)
{
    MemorySystem& system = GetMemorySystem();
    for (MemoryLabel label = 0; label < kMemLabelCount; ++label)
    {
        // A label the switch does not name must route to ALLOC_DEFAULT, so a new label with a
        // route of its own needs a case here.
        std::string expected = "ALLOC_DEFAULT";
        switch (label)
        {
                // clang-format off
        case kMemTempAlloc: expected = "ALLOC_TEMP_THREAD"; break;
        case kMemTempJobAlloc: expected = "ALLOC_TEMP_JOB"; break;
        case kMemTempBackgroundJobAlloc: expected = "ALLOC_TEMP_BACKGROUND_JOB"; break;
        case 14: case 15: case 16: case 17: case 18: case 20: expected = "ALLOC_GFX"; break;
        // ALLOC_GFX_THREAD serves this label although the listing test does not expect it among
        // the listed allocators.
        case kMemGfxThread: expected = "ALLOC_GFX_THREAD"; break;
        case 23: case 38: case 55: expected = "ALLOC_CACHEOBJECTS"; break;
        case kMemTypeTree: expected = "ALLOC_TYPETREE"; break;
        case 58: case 59: case 60: expected = "ALLOC_PROFILER"; break;
        case kMemBootstrap: expected = "ALLOC_FALLBACK"; break;
            // clang-format on
            default: break;
        }
        EXPECT_EQ(RouteName(system, label), expected) << "label " << label << " " << GetMemoryLabelName(label);
    }
}

TEST(AllocatorSetups, StandardSetUpThreadVariants)
{
    MemorySystem& system = GetMemorySystem();
    struct Case
    {
        MemoryLabel label;
        MemoryLabel variant;
    };
    // Temp memory turns into job temp memory, the two graphics labels share kMemGfxThread, and the
    // default label becomes kMemThread. Labels with no variant come back unchanged, as 200 does.
    for (Case c : {Case{kMemTempAlloc, kMemTempJobAlloc}, Case{kMemVertexData, kMemGfxThread}, Case{kMemTexture, kMemGfxThread},
                   Case{kMemDefault, kMemThread}, Case{kMemTempJobAlloc, kMemTempJobAlloc}, Case{kMemTypeTree, kMemTypeTree},
                   Case{kMemBootstrap, kMemBootstrap}, Case{200, 200}})
        EXPECT_EQ(system.GetThreadVariantLabel(c.label), c.variant) << "label " << c.label;
}

TEST(AllocatorSetups, TheMainThreadHasItsOneMegabyteStack)
{
    MemorySystem& system = GetMemorySystem();
    EXPECT_EQ(system.GetTempAllocatorSize(), 1024u * 1024u);
    void* block = MORIX_MALLOC(kMemTempAlloc, 100);
    // A temp block is expected to come from the calling thread's own front allocator, so
    // allocation, lookup and free all stay on this thread.
    EXPECT_EQ(system.FindOwningAllocator(block), system.GetTLSFront());
    MORIX_FREE(kMemTempAlloc, block);
    // The limit is exact: 1048575, one byte less than 1024 * 1024, is refused, and 1048576 is
    // accepted.
    EXPECT_FALSE(system.SetTempAllocatorRequestedSize(1048575));
    EXPECT_TRUE(system.SetTempAllocatorRequestedSize(1048576));
}

TEST(AllocatorSetups, TotalsCoverTheListedAllocators)
{
    MemorySystem& system = GetMemorySystem();
    const uint64_t before = system.GetTotalAllocatedMemory();
    void* block = MORIX_MALLOC(kMemTexture, 64 * 1024);
    // This is a lower bound, not an equality, so bytes the allocator adds to the 65536 requested
    // do not fail the test.
    EXPECT_GE(system.GetTotalAllocatedMemory(), before + 64 * 1024);
    EXPECT_GE(system.GetTotalReservedMemory(), system.GetTotalAllocatedMemory());
    MORIX_FREE(kMemTexture, block);
    EXPECT_TRUE(CheckAllocatorConsistency(kMemTexture));
}

TEST(AllocatorSetups, OutOfMemoryReportListsEveryAllocator)
{
    // The capture has to exist before the failing request, because the report is logged during
    // that call. The request is 2^46 bytes, which is the 70368744177664 in the expected text.
    test::LogCapture capture;
    // No system grants this: the heap's probes fail, then the memory system reports.
    EXPECT_EQ(MORIX_MALLOC(kMemDefault, size_t(1) << 46), nullptr);
    bool sawReport = false;
    for (const test::CapturedRecord& record : capture.Records())
    {
        // Comparing the find result with 0 demands that the message begins with this text. Other
        // records are skipped, and sawReport keeps the test from passing when no record matches.
        if (record.message.find("Could not allocate memory: System out of memory!\nTrying to allocate: 70368744177664B with 16 alignment. "
                                "MemoryLabel: Default\nAllocation happend at: Line:") != 0)
            continue;
        sawReport = true;
        EXPECT_EQ(record.mode, 0x8011);
        EXPECT_NE(record.message.find("Memory overview\n\n"), std::string::npos);
        EXPECT_NE(record.message.find("[ ALLOC_DEFAULT ] used: "), std::string::npos);
        EXPECT_NE(record.message.find("[ ALLOC_TEMP_THREAD ] used: "), std::string::npos);
    }
    EXPECT_TRUE(sawReport);
}

// The other set-ups are chosen by options, so each is built in a child process of its own,
// where the command line can say so.
int BuildSetUpAndCheck(const std::vector<const char*>& arguments, const std::vector<std::string>& expectedNames, bool singleAllocator,
                       const char* texture, const char* baseObject)
{
    // The options must be in place before InitializeAllocators runs, since they decide which
    // set-up it builds.
    SetupCommandLine(static_cast<int>(arguments.size()), arguments.data());
    // Both objects are static and the heap comes first: std::exit destroys statics in reverse
    // order, so the heap outlives the system that refers to it.
    static test::TestHeap fallback("TEST_FALLBACK");
    static MemorySystem system(&fallback);
    system.InitializeAllocators();
    // Mismatches are counted rather than ending the run, so one child reports all of them.
    int failures = 0;
    if (ListedNames(system) != expectedNames)
    {
        std::fprintf(stderr, "listed allocators differ:");
        for (const std::string& name : ListedNames(system))
            std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        ++failures;
    }
    if (system.IsSingleAllocatorMode() != singleAllocator)
        std::fprintf(stderr, "single-allocator mode %d\n", ++failures);
    // The comma operator keeps both the message and the increment under the if.
    if (RouteName(system, kMemTexture) != texture)
        std::fprintf(stderr, "Texture routes to %s\n", RouteName(system, kMemTexture).c_str()), ++failures;
    if (RouteName(system, kMemBaseObject) != baseObject)
        std::fprintf(stderr, "BaseObject routes to %s\n", RouteName(system, kMemBaseObject).c_str()), ++failures;
    // A block served, used and returned through the new set-up.
    char* block = static_cast<char*>(system.AllocateWithLabel(100, kMemTexture, 16, __FILE__, __LINE__));
    if (block == nullptr)
        std::fprintf(stderr, "no block %d\n", ++failures);
    else
    {
        std::memset(block, 1, 100);
        system.FreeWithLabel(block, kMemTexture);
    }
    // EXPECT_EXIT matches its pattern against the child's stderr, so the verdict has to be written
    // there.
    std::fprintf(stderr, failures == 0 ? "set-up ok\n" : "set-up wrong\n");
    // Control never returns to the caller; the exit code carries the result, 0 only when no check
    // failed.
    std::exit(failures == 0 ? 0 : 1);
}

TEST(AllocatorSetupsDeathTest, SystemAllocatorOptionBuildsTheSystemHeapSetUp)
{
    // The threadsafe style runs the test binary afresh for the child, so the set-up is not built
    // in a fork of a process whose threads are already running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(BuildSetUpAndCheck({"player", "-systemallocator"},
                                   {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "ALLOC_TEMP_BACKGROUND_JOB", "ALLOC_GAMEOBJECT", "ALLOC_GFX",
                                    "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"},
                                   false, "ALLOC_GFX", "ALLOC_GAMEOBJECT"),
                testing::ExitedWithCode(0), "set-up ok");
}

// With both options given, Texture and BaseObject must both land in ALLOC_DEBUG and
// single-allocator mode is on, yet the per-thread temp allocator is still listed.
TEST(AllocatorSetupsDeathTest, DebugAllocatorWinsOverSystemAllocator)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(BuildSetUpAndCheck({"player", "-systemallocator", "-debugallocator", "1"}, {"ALLOC_DEBUG", "ALLOC_TEMP_THREAD"}, true,
                                   "ALLOC_DEBUG", "ALLOC_DEBUG"),
                testing::ExitedWithCode(0), "set-up ok");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
