/*
 * Checks how the field command lists of a script class are built, stored and shared. The first
 * GetSerializationCommands call on a cache record builds the lists of the built-in and registered
 * kinds together and installs them in the record; later calls find them by key.
 * PeekScriptSerializationCache shows what is installed without building it. Builders and handler
 * tables are registered outside any one record, so the test that adds some also takes them away
 * again.
 */
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Scripts/MonoScriptCache.h"
#include "Runtime/Mono/Runtime/ScriptingThreads.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlerTables.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A script cache record of the class, released when the test ends.
struct CacheRecord
{
    // The struct owns the record and releases it once, so it must not be copied. Lists obtained
    // through the record point into it and must not be used after it is gone.
    explicit CacheRecord(const char* className) : cache(NewScriptCacheRecord(test::SerializedClass(className), 0)) {}
    ~CacheRecord() { ReleaseScriptCache(cache); }
    MonoScriptCache* cache;
};

// Counts by mode and not by text, so an unrelated warning during the capture would count as well.
size_t CountWarnings(const test::LogCapture& capture)
{
    size_t count = 0;
    for (const test::CapturedRecord& record : capture.Records())
        count += record.mode == kLogModeWarning ? 1 : 0;
    return count;
}

// The first request builds the five built-in kinds, in order; each list is the one a build of
// its kind makes. Other keys have no list.
TEST(ScriptSerializationCache, PrebuildsTheFiveBuiltInKinds)
{
    test::ScopedScriptingManager manager;
    CacheRecord record("CallbackDerived");
    uint8_t depth = 0;
    // Null before the first request: peeking does not start a build.
    EXPECT_EQ(PeekScriptSerializationCache(*record.cache), nullptr);
    const ScriptFieldCommandList* read = GetSerializationCommands(record.cache, {kScriptTransferBinaryRead, 0}, depth);
    ASSERT_NE(read, nullptr);
    const ScriptSerializationCache* cache = PeekScriptSerializationCache(*record.cache);
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->count, 5);
    // The order matters beyond this test: RacingThreadsShareOneCache takes entries[1], here {3,
    // 0}, as the binary write list.
    const ScriptTransferKind expected[] = {{1, 0}, {3, 0}, {6, 0}, {7, 1}, {5, 0}};
    for (int32_t i = 0; i < cache->count; ++i)
    {
        EXPECT_EQ(cache->entries[i].key, expected[i]) << i;
        // The lists are built separately and lie at different addresses, so their dumped contents
        // are compared.
        EXPECT_EQ(test::DumpCommands(cache->entries[i].list),
                  test::DumpCommands(test::BuildCommands(record.cache->klass, expected[i])))
            << i;
    }
    // The answer is the address of the stored entry, not a copy, so a repeated request can be
    // checked by pointer.
    EXPECT_EQ(read, &cache->entries[0].list);
    EXPECT_EQ(GetSerializationCommands(record.cache, {kScriptTransferBinaryRead, 0}, depth), read) << "built once";
    EXPECT_EQ(GetSerializationCommands(record.cache, {kScriptTransferSwappedBinaryRead, 0}, depth), nullptr);
    EXPECT_EQ(GetSerializationCommands(record.cache, {kScriptTransferReferenceRemap, 0}, depth), nullptr);
    EXPECT_EQ(GetSerializationCommands(nullptr, {kScriptTransferBinaryRead, 0}, depth), nullptr);
}

// One depth-reported byte runs through all of a cache's builds: one warning per cache.
TEST(ScriptSerializationCache, DepthWarningOncePerCache)
{
    test::ScopedScriptingManager manager;
    test::LogCapture capture;
    CacheRecord record("CycleHolder");
    uint8_t depth = 0;
    ASSERT_NE(GetSerializationCommands(record.cache, {kScriptTransferBinaryWrite, 0}, depth), nullptr);
    EXPECT_EQ(CountWarnings(capture), 1u);
    // The byte goes in as 0 and comes out as 1. It is passed on from build to build, so five lists
    // over the same cycle give one warning and not five.
    EXPECT_EQ(depth, 1);
    CacheRecord another("CycleHolder");
    // A fresh byte, since one still at 1 would say that the depth had already been reported.
    uint8_t again = 0;
    GetSerializationCommands(another.cache, {kScriptTransferTypeTreeBuild, 0}, again);
    EXPECT_EQ(CountWarnings(capture), 2u) << "a new cache builds, and warns, again";
}

ScriptFieldHandlerTable* s_TestKindTable = nullptr;
void AddTestKind(MonoClass* klass, ScriptSerializationCache& cache, uint8_t& depth) { AddTransferKind({9, 0}, klass, cache, depth); }
// Five built-in kinds, the one of AddTestKind and these five make 11, two more than a cache can
// hold.
void AddTooManyKinds(MonoClass* klass, ScriptSerializationCache& cache, uint8_t& depth)
{
    for (uint8_t variant = 1; variant <= 5; ++variant)
        AddTransferKind({9, variant}, klass, cache, depth);
}

// Registered builders add their kinds after the built-in ones, each builder once; a cache
// holds at most nine lists.
TEST(ScriptSerializationCache, BuildersAddTheirKinds)
{
    test::ScopedScriptingManager manager;
    s_TestKindTable = NewScriptFieldHandlerTable();
    // Kind 9 gets the binary read's handlers. Its table has to be set before a cache is built with
    // AddTestKind registered.
    FillBinaryReadHandlerTable(*s_TestKindTable);
    SetScriptFieldHandlerTable(9, s_TestKindTable);
    const size_t before = GetSerializationCommandBuilderCount();
    RegisterSerializationCommandBuilder(&AddTestKind);
    // Both register functions feed one set of builders: the same function given to each raises the
    // count by one, and a single unregister call removes it.
    RegisterCommandListBuilder(&AddTestKind);
    EXPECT_EQ(GetSerializationCommandBuilderCount(), before + 1);
    {
        CacheRecord record("DerivedScript");
        uint8_t depth = 0;
        const ScriptFieldCommandList* added = GetSerializationCommands(record.cache, {9, 0}, depth);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(test::DumpCommands(*added), (std::vector<std::string>{"baseValue", "ownValue"}));
        EXPECT_EQ(PeekScriptSerializationCache(*record.cache)->count, 6);
    }
    RegisterSerializationCommandBuilder(&AddTooManyKinds);
    {
        test::LogCapture capture;
        // A new record is needed, because lists are built on the first request only and an
        // installed cache would not pick up the new builder.
        CacheRecord record("DerivedScript");
        uint8_t depth = 0;
        GetSerializationCommands(record.cache, {1, 0}, depth);
        EXPECT_EQ(PeekScriptSerializationCache(*record.cache)->count, 9);
        EXPECT_TRUE(capture.Contains("at most 9 transfer kinds"));
    }
    UnregisterSerializationCommandBuilder(&AddTooManyKinds);
    UnregisterCommandListBuilder(&AddTestKind);
    EXPECT_EQ(GetSerializationCommandBuilderCount(), before);
    // The test's table goes with the others.
    DestroyScriptFieldHandlerTables();
    // The tables are made again so that later code finds the usual ones.
    CreateScriptFieldHandlerTables();
}

// Threads that ask for a new class's lists at once end with one installed cache and the same
// lists; the losers' caches are freed.
TEST(ScriptSerializationCache, RacingThreadsShareOneCache)
{
    test::ScopedScriptingManager manager;
    MonoDomain* domain = GetCurrentManagedDomain();
    // Each round needs a new record, since threads can race only until the first cache is
    // installed.
    for (int round = 0; round < 20; ++round)
    {
        CacheRecord record("AllKinds");
        constexpr int kThreads = 4;
        std::atomic<int> ready{0};
        const ScriptFieldCommandList* answers[kThreads] = {};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
        {
            threads.emplace_back([&, i] {
                AttachThreadToScripting(domain);
                ready.fetch_add(1);
                // Every thread attaches first and then waits here for the others, so the requests
                // start close together instead of one after another.
                while (ready.load() < kThreads)
                {
                    std::this_thread::yield();
                }
                // Each thread has its own byte and its own slot in answers, so nothing the test
                // itself shares needs a lock.
                uint8_t depth = 0;
                answers[i] = GetSerializationCommands(record.cache, {kScriptTransferBinaryWrite, 0}, depth);
                DetachThreadFromScripting();
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        const ScriptSerializationCache* installed = PeekScriptSerializationCache(*record.cache);
        ASSERT_NE(installed, nullptr);
        // A thread whose own cache lost must still answer with the installed list; a pointer into
        // its own cache would be left dangling.
        for (int i = 0; i < kThreads; ++i)
            EXPECT_EQ(answers[i], &installed->entries[1].list) << "round " << round << " thread " << i;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
