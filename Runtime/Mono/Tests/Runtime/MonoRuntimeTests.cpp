// The runtime library the player loads (PlatformLayers/MonoRuntime): the functions it adds to
// Mono 6.8, as the engine reaches them through its function table.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Runtime/ScriptingThreads.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/CHeapFigures.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Tally of one liveness walk: objects sums the sizes of the batches handed to the callback,
// batches counts the calls.
struct LivenessCount
{
    int32_t objects = 0;
    int32_t batches = 0;
    int32_t worldStops = 0;
    int32_t worldStarts = 0;
};
// At namespace scope because the stop and start callbacks take no arguments and capture nothing,
// so they have no other way to reach the counts. It keeps the last walk's figures after
// LiveObjectsOf returns.
LivenessCount s_Liveness;

// Only the batch size matters, so the object array is ignored. userData must point to a
// LivenessCount that outlives the walk.
void CountLive(MonoObject**, int32_t count, void* userData)
{
    LivenessCount& counts = *static_cast<LivenessCount*>(userData);
    counts.objects += count;
    ++counts.batches;
}

// Runs one whole calculation. The statics are walked even when a root is given, so the result
// covers what either reaches, not the root alone.
int32_t LiveObjectsOf(const char* className, MonoObject* root = nullptr)
{
    s_Liveness = LivenessCount();
    MonoLivenessState* state = BeginManagedLivenessCalculation(
        test::TestClass(className), 1000, &CountLive, &s_Liveness, [] { ++s_Liveness.worldStops; }, [] { ++s_Liveness.worldStarts; });
    ManagedLivenessFromRoot(root, state);
    ManagedLivenessFromStatics(state);
    EndManagedLivenessCalculation(state);
    // Read after the calculation has ended: the two walks together must have stopped and restarted
    // the world just once.
    EXPECT_EQ(s_Liveness.worldStops, 1);
    EXPECT_EQ(s_Liveness.worldStarts, 1);
    return s_Liveness.objects;
}

TEST(MonoRuntime, OpensMonoGloballyAndSuspendsPreemptively)
{
    // RTLD_DEFAULT searches only the global symbol scope, so a library opened with RTLD_LOCAL
    // would not be found here.
    EXPECT_NE(dlsym(RTLD_DEFAULT, "mono_jit_init_version"), nullptr);
    ASSERT_NE(std::getenv("MONO_THREADS_SUSPEND"), nullptr);
    EXPECT_STREQ(std::getenv("MONO_THREADS_SUSPEND"), "preemptive");
    // File and Path reach Mono's native helper library, which needs Mono's symbols.
    void* arguments[] = {NewManagedString((test::BuiltDataFolder() + "/boot.config").c_str())};
    const MonoObject* exists = test::CallTestMethod("NativeLibraries", "FileExists", arguments);
    ASSERT_NE(exists, nullptr);
    // The result is a boxed value: its data follows the 16-byte object header, and the first byte
    // holds the boolean.
    EXPECT_EQ(*(reinterpret_cast<const char*>(exists) + 16), 1);
    void* relative[] = {NewManagedString("relative/file")};
    EXPECT_EQ(test::CallForString("NativeLibraries", "FullPath", relative).front(), '/');
}

// The walk lists what the static fields reach, subclasses included.
TEST(MonoRuntime, LivenessReportsTheLiveObjectsOfTheClass)
{
    int32_t total = 20000;
    int32_t keepEvery = 4;
    // Value-type arguments go in by address, while strings go in as the object pointer itself.
    void* arguments[] = {&total, &keepEvery};
    test::CallTestMethod("Liveness", "Allocate", arguments);
    EXPECT_EQ(LiveObjectsOf("LiveThing"), 5000);
    // With 1000 as the batch size, 5000 objects need at least five calls. This must come before
    // the next LiveObjectsOf, which resets the tally.
    EXPECT_GE(s_Liveness.batches, 5);
    // Half of the 5000 kept objects are of the subclass, so the count above already included these
    // 2500.
    EXPECT_EQ(LiveObjectsOf("LiveThingChild"), 2500);
    test::CallTestMethod("Liveness", "Release");
    EXPECT_EQ(LiveObjectsOf("LiveThing"), 0);
}

// Objects that only a handle of the engine keeps alive are not reached from the statics, only
// from a root given to the walk, and then with what they refer to.
TEST(MonoRuntime, LivenessFollowsTheGivenRootsNotTheHandles)
{
    // The strong handle keeps the object alive between walks, and each walk below asks the handle
    // for the object afresh.
    const uint32_t handle = static_cast<uint32_t>(NewManagedObjectHandle(test::CallTestMethod("Liveness", "MakeUnheld"), ManagedObjectHandle::kStrong));
    EXPECT_EQ(LiveObjectsOf("LiveThing"), 0);
    // The root leads to two LiveThings, and the next line shows that one of them is a
    // LiveThingChild.
    EXPECT_EQ(LiveObjectsOf("LiveThing", GetManagedObjectFromHandle(static_cast<int32_t>(handle))), 2);
    EXPECT_EQ(LiveObjectsOf("LiveThingChild", GetManagedObjectFromHandle(static_cast<int32_t>(handle))), 1);
    FreeManagedObjectHandle(static_cast<int32_t>(handle));
}

// A thread-static field is read for the walking thread.
TEST(MonoRuntime, LivenessReachesWhatAThreadStaticHoldsOnTheWalkingThread)
{
    test::CallTestMethod("Liveness", "HoldOnThisThread");
    EXPECT_EQ(LiveObjectsOf("LiveThingChild"), 1);
    // Has to run on the thread that called HoldOnThisThread, since another thread would clear its
    // own copy of the field.
    test::CallTestMethod("Liveness", "ReleaseOnThisThread");
    EXPECT_EQ(LiveObjectsOf("LiveThingChild"), 0);
}

// The bytes in use of the C library's heap, where Mono keeps its own records.
size_t CHeapBytesInUse() { return test::ReadCHeapFigures().used; }

// Every unused-asset collection walks from the statics: walk after walk, reading the static
// fields of the assemblies leaves no record of the runtime's behind.
TEST(MonoRuntime, LivenessWalksFromTheStaticsLeaveTheCHeapAsTheyFoundIt)
{
    constexpr int kWalks = 400;
    // 16384 bytes over 400 walks allow about 41 bytes a walk: a record of 48 bytes left behind
    // each time would add 19200 and fail.
    constexpr size_t kMostGrowthBytes = 16 * 1024;
    int32_t total = 40;
    int32_t keepEvery = 4;
    void* arguments[] = {&total, &keepEvery};
    test::CallTestMethod("Liveness", "Allocate", arguments);
    LivenessCount counts;
    MonoLivenessState* state = BeginManagedLivenessCalculation(
        test::TestClass("LiveThing"), 1000, &CountLive, &counts, [] {}, [] {});
    ASSERT_NE(state, nullptr);
    // This walk stays outside the measurement, so whatever is set up once on first use is already
    // in the baseline. It finds 40 / 4 = 10 objects.
    ManagedLivenessFromStatics(state);
    EXPECT_EQ(counts.objects, 10);
    const size_t before = CHeapBytesInUse();
    for (int walk = 0; walk < kWalks; ++walk)
        ManagedLivenessFromStatics(state);
    // Taken before the calculation ends, so that memory released with the state cannot hide growth
    // from the walks.
    const size_t after = CHeapBytesInUse();
    EndManagedLivenessCalculation(state);
    test::CallTestMethod("Liveness", "Release");
    EXPECT_EQ(counts.objects, 10) << "the first walk finds the kept things; the graph's copy reports each object once";
    // The subtraction is unsigned but is evaluated only on failure, when after is the larger, so
    // it cannot wrap.
    EXPECT_LE(after, before + kMostGrowthBytes) << "the C heap grew by " << (after - before) << " bytes over " << kWalks << " walks";
}

TEST(MonoRuntime, AssemblyNamesParseAndFindLoadedAssemblies)
{
    // The caller provides the storage that the parser fills in, here a zeroed and aligned buffer
    // reused for each name.
    alignas(16) unsigned char record[256] = {};
    MonoAssemblyName* name = reinterpret_cast<MonoAssemblyName*>(record);
    ASSERT_TRUE(g_ScriptingRuntime.mono_assembly_name_parse("Morix.TestFixtures", name));
    MonoAssembly* assembly = g_ScriptingRuntime.mono_assembly_loaded(name);
    ASSERT_NE(assembly, nullptr);
    EXPECT_EQ(g_ScriptingRuntime.mono_assembly_get_image(assembly), test::TestFixturesImage());
    // Parsing looks only at the form of the name, so it succeeds here and it is the lookup that
    // answers null.
    ASSERT_TRUE(g_ScriptingRuntime.mono_assembly_name_parse("No.Such.Assembly", name));
    EXPECT_EQ(g_ScriptingRuntime.mono_assembly_loaded(name), nullptr);
    EXPECT_FALSE(g_ScriptingRuntime.mono_assembly_name_parse(nullptr, name));
}

TEST(MonoRuntime, MethodsAndHandlesAnswerFromMonosRecords)
{
    MonoClass* derived = test::TestClass("SearchDerived");
    MonoMethod* afterBroken = g_ScriptingRuntime.mono_class_get_method_from_name(derived, "AfterBroken", 0);
    MonoObject* methodInfo = test::CallTestMethod("Generics", "PickMethod");
    EXPECT_EQ(g_ScriptingRuntime.morix_mono_reflection_method_get_method(reinterpret_cast<MonoReflectionMethod*>(methodInfo)), afterBroken);

    bool sawGeneric = false;
    // The iterator must start as null; each call advances it, and a null method ends the loop.
    void* iterator = nullptr;
    while (MonoMethod* method = g_ScriptingRuntime.mono_class_get_methods(derived, &iterator))
    {
        if (std::strcmp(GetManagedMethodName(method), "Pick") != 0)
            continue;
        const bool generic = g_ScriptingRuntime.morix_mono_method_is_generic(method) != 0;
        // Pick may have several overloads, so the flag gathers whether at least one is generic.
        // None of them may count as inflated, because a generic definition has no type arguments
        // filled in yet.
        sawGeneric |= generic;
        EXPECT_FALSE(g_ScriptingRuntime.morix_mono_method_is_inflated(method));
    }
    EXPECT_TRUE(sawGeneric);
    MonoClass* intList = GetClassOfManagedObject(test::CallTestMethod("Generics", "IntList"));
    MonoMethod* add = SearchManagedMethod(intList, "Add", 1);
    ASSERT_NE(add, nullptr);
    // The opposite case: Add takes its type arguments from its constructed class, so it is
    // inflated without being generic itself.
    EXPECT_TRUE(g_ScriptingRuntime.morix_mono_method_is_inflated(add));
    EXPECT_FALSE(g_ScriptingRuntime.morix_mono_method_is_generic(add));

    MonoString* text = NewManagedString("held");
    const uint32_t handle = g_ScriptingRuntime.mono_gchandle_new(text, 0);
    EXPECT_TRUE(g_ScriptingRuntime.mono_gchandle_is_in_domain(handle, GetRootManagedDomain()));
    // 16 is merely an address that is no domain, so the check has to compare pointers without
    // reading through this one.
    EXPECT_FALSE(g_ScriptingRuntime.mono_gchandle_is_in_domain(handle, reinterpret_cast<MonoDomain*>(uintptr_t{16})));
    g_ScriptingRuntime.mono_gchandle_free(handle);

    MonoException* loaderError = g_ScriptingRuntime.mono_morix_loader_get_last_error_and_error_prepare_exception();
    ASSERT_NE(loaderError, nullptr);
    EXPECT_STREQ(GetManagedClassName(GetClassOfManagedObject(loaderError)), "TypeLoadException");
    EXPECT_EQ(g_ScriptingRuntime.mono_morix_capture_memory_snapshot(), nullptr);
    // Capture answers null, so the matching free has to accept null.
    g_ScriptingRuntime.mono_morix_free_captured_memory_snapshot(nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Keys the table never dereferences: distinct, 16-byte aligned addresses of no class.
MonoClass* FakeClass(uintptr_t index) { return reinterpret_cast<MonoClass*>(uintptr_t{0x7f0000000000} + index * 16); }
// The added 8 keeps index 0 from giving null, which is the answer for a class without a value.
void* FakeValue(uintptr_t index) { return reinterpret_cast<void*>(index * 8 + 8); }

// Class user data survives the table's growth, a removed value answers null, and readers on
// other threads see every value set before they look while the writer keeps growing it.
TEST(MonoRuntime, ClassUserDataKeepsValuesAcrossGrowthAndConcurrentReads)
{
    constexpr uintptr_t kClasses = 5000;
    constexpr uintptr_t kBase = 1000000;
    // The number of leading entries already set. The release store and the acquire load make those
    // entries visible to a reader that sees the count.
    std::atomic<uintptr_t> published{0};
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!done.load(std::memory_order_acquire))
            {
                const uintptr_t count = published.load(std::memory_order_acquire);
                for (uintptr_t i = 0; i < count; i += 7)
                    if (g_ScriptingRuntime.mono_class_get_userdata(FakeClass(kBase + i)) != FakeValue(i))
                        wrong.fetch_add(1);
            }
        });
    for (uintptr_t i = 0; i < kClasses; ++i)
    {
        // Set first, publish second: in the other order a reader could look up an entry not yet
        // stored and count it as wrong.
        g_ScriptingRuntime.mono_class_set_userdata(FakeClass(kBase + i), FakeValue(i));
        published.store(i + 1, std::memory_order_release);
    }
    done.store(true, std::memory_order_release);
    // The readers hold references to the locals above, so they must be joined before the test goes
    // on to its end. A reader may see done before making a single pass, hence the full check that
    // follows.
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);

    for (uintptr_t i = 0; i < kClasses; ++i)
        ASSERT_EQ(g_ScriptingRuntime.mono_class_get_userdata(FakeClass(kBase + i)), FakeValue(i)) << i;
    EXPECT_EQ(g_ScriptingRuntime.mono_class_get_userdata(FakeClass(kBase + kClasses)), nullptr);
    g_ScriptingRuntime.mono_class_set_userdata(FakeClass(kBase + 3), nullptr);
    EXPECT_EQ(g_ScriptingRuntime.mono_class_get_userdata(FakeClass(kBase + 3)), nullptr);
    // A cleared key can be used again. FakeValue(99) is address 800, distinct from the original
    // 32, so a stale value would show.
    g_ScriptingRuntime.mono_class_set_userdata(FakeClass(kBase + 3), FakeValue(99));
    EXPECT_EQ(g_ScriptingRuntime.mono_class_get_userdata(FakeClass(kBase + 3)), FakeValue(99));
    for (uintptr_t i = 0; i < kClasses; ++i)
        g_ScriptingRuntime.mono_class_set_userdata(FakeClass(kBase + i), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
