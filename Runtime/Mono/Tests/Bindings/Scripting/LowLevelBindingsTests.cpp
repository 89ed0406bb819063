// The low-level calls scripts make: safety-handle sequences, raw memory by allocator, the
// property-name hash on both of its paths, the user assemblies and the download caches, all
// through the managed API against the real runtime.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Files/Caching/Cache.h"
#include "Runtime/Files/Caching/CachingManager.h"
#include "Runtime/Files/Utilities/PropertyNameHash.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Services/ScriptFacingServices.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Drives the engine's low-level script calls from managed test methods and compares their results
// with fixed texts, numbers and hashes. Arguments travel as an array of pointers: a value type by
// the address of a local, a string, type object or null as the pointer itself. Many scripts answer
// with one text in which a call that threw shows as the exception type, a bar and its message, so
// refusals are compared like any other result. The caching manager and the assembly lists outlive
// a single test, so the tests remove the caches they add and put the assembly lists back.
std::string LowLevel(const char* method) { return test::CallForString("LowLevelScripts", method, nullptr, 0); }

// The script returns the id as a signed int, so expected hashes are cast to int32_t before
// comparing: 0xCBF43926 has its top bit set and arrives as -873187034. A null name is passed on as
// a null reference.
int32_t PropertyId(MonoString* name)
{
    void* arguments[] = {name};
    return test::Unboxed<int32_t>(test::CallTestMethod("LowLevelScripts", "PropertyId", arguments, 1));
}

// Copies a managed string array into native strings, in element order; an empty array gives an
// empty vector. The casts check nothing, so the object must really be an array of strings, and
// callers assert that it is not null first.
std::vector<std::string> Strings(MonoObject* array)
{
    std::vector<std::string> texts;
    MonoArray* elements = reinterpret_cast<MonoArray*>(array);
    for (int32_t i = 0; i < ManagedArrayLength(elements); ++i)
        texts.push_back(test::ToStdString(reinterpret_cast<MonoString*>(ManagedArrayObjectElement(elements, i))));
    return texts;
}

// An array rather than a pointer, because the prefix check in SafetyHandleSequences takes its
// length from sizeof, less one for the terminator. As a const char* it would give the size of a
// pointer instead.
constexpr const char kDeallocated[] = "System.InvalidOperationException|The Buffer has been deallocated.";

// A second release only logs; checks on a released handle throw, the deallocate check of an
// undisposable one too; a view on the secondary version dies with the owner's bump while the
// owner lives on.
TEST(LowLevelBindings, SafetyHandleSequences)
{
    test::LogCapture log;
    EXPECT_EQ(LowLevel("DoubleRelease"), std::string("returned / returned / ") + kDeallocated);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"The Handle has already been released."});
    // Without this the message of the double release would still be held, and the final check that
    // the other two sequences log nothing would fail.
    log.Clear();
    // Only the first outcome is compared; whatever the script appends after it is left open.
    EXPECT_EQ(LowLevel("Undisposable").substr(0, sizeof(kDeallocated) - 1), kDeallocated);
    EXPECT_EQ(LowLevel("SecondaryVersion"), std::string("returned / ") + kDeallocated + " / returned / returned");
    EXPECT_TRUE(log.Messages().empty());
}

// Allocators 2, 3 and 4 allocate, any other number gives null; copies, moves and clears of a
// negative size touch nothing, an overlapping move keeps the source's bytes.
TEST(LowLevelBindings, UnsafeMemoryByAllocator)
{
    // All three allocators must give the same text, so the script's result may not depend on which
    // one served the memory.
    for (int32_t allocator : {2, 3, 4})
    {
        void* arguments[] = {&allocator};
        EXPECT_EQ(test::CallForString("LowLevelScripts", "Memory", arguments, 1), "11234670") << allocator;
    }
    // Numbers from both sides of the range 2 to 4, a negative one included.
    for (int32_t allocator : {0, 1, 5, -2})
    {
        void* arguments[] = {&allocator};
        EXPECT_EQ(test::CallForString("LowLevelScripts", "Memory", arguments, 1), "null") << allocator;
    }
    int32_t size = -1;
    // An allocator that the loop above has shown to work, so a zero address here can only come
    // from the negative size.
    int32_t allocator = 4;
    void* arguments[] = {&size, &allocator};
    EXPECT_EQ(test::Unboxed<int64_t>(test::CallTestMethod("LowLevelScripts", "MallocAddress", arguments, 2)), 0)
        << "a negative size allocates nothing";
}

TEST(LowLevelBindings, SizeOfStructIsTheValueSizeAndZeroForNull)
{
    // The size is that of the bare value, without the header a boxed object carries: three floats
    // make 12 bytes for Vector3, four bytes make 4 for Color32.
    void* vector3[] = {GetSystemTypeOfClass(test::CoreClass("Vector3"))};
    EXPECT_EQ(test::Unboxed<int32_t>(test::CallTestMethod("LowLevelScripts", "SizeOf", vector3, 1)), 12);
    void* color32[] = {GetSystemTypeOfClass(test::CoreClass("Color32"))};
    EXPECT_EQ(test::Unboxed<int32_t>(test::CallTestMethod("LowLevelScripts", "SizeOf", color32, 1)), 4);
    void* none[] = {nullptr};
    EXPECT_EQ(test::Unboxed<int32_t>(test::CallTestMethod("LowLevelScripts", "SizeOf", none, 1)), 0);
}

TEST(LowLevelBindings, LogErrorPostsAnErrorWithTheFileAndLineAndNoStackTrace)
{
    test::LogCapture log;
    int32_t line = 42;
    void* arguments[] = {NewManagedString("native container leaked"), NewManagedString("Jobs.cs"), &line};
    test::CallTestMethod("LowLevelScripts", "LogError", arguments, 3);
    // Null texts must still produce a record, with message and file empty; only the line number is
    // a real value here.
    void* nulls[] = {nullptr, nullptr, &line};
    test::CallTestMethod("LowLevelScripts", "LogError", nulls, 3);
    const std::vector<test::CapturedRecord> records = log.Records();
    // Fatal on purpose: the checks below index both records and would read past the end if one
    // were absent.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].message, "native container leaked");
    EXPECT_EQ(records[0].file, "Jobs.cs");
    // Compared as a whole, so one flag more or less fails the test.
    EXPECT_EQ(records[0].mode, 0x40100);
    EXPECT_EQ(records[0].type, kLogTypeError);
    EXPECT_EQ(records[0].instanceID, 0);
    EXPECT_EQ(records[1].message, "");
    EXPECT_EQ(records[1].file, "");
}

// The same id on the ASCII path and through UTF-8, the CRC-32 of the name's UTF-8 bytes.
TEST(LowLevelBindings, PropertyNamesAreTheCrc32OfTheUtf8Name)
{
    // 0xCBF43926 is the well-known check value of CRC-32 for the digits 1 to 9, so this pins the
    // polynomial, the bit order and the final inversion, not just agreement with the engine's own
    // hash.
    EXPECT_EQ(PropertyId(NewManagedString("123456789")), static_cast<int32_t>(0xCBF43926u));
    EXPECT_EQ(PropertyId(NewManagedString("abc")), static_cast<int32_t>(0x352441C2u));
    // The CRC-32 of no bytes is 0, and a null name shares that id with the empty one.
    EXPECT_EQ(PropertyId(NewManagedString("")), 0);
    EXPECT_EQ(PropertyId(nullptr), 0);
    // Two characters outside ASCII, one of two UTF-8 bytes and one of three, so the name has 10
    // UTF-16 units but 13 hashed bytes. A hash over the units would differ. A hex digit typed
    // right after an escape would become part of it.
    const char* accented = "_Couleur\xC3\xA9\xE2\x82\xAC";
    EXPECT_EQ(PropertyId(NewManagedString(accented)), static_cast<int32_t>(PropertyNameHash(accented)));
    // The native function is called directly here, without a script in between, once for a name
    // outside ASCII and once for a plain one.
    EXPECT_EQ(PropertyNameHashOfManagedString(NewManagedString(accented)), PropertyNameHash(accented));
    EXPECT_EQ(PropertyNameHashOfManagedString(NewManagedString("_MainTex")), PropertyNameHash("_MainTex"));
}

// The game's loaded assemblies in list order, leaving out engine kinds and user entries that are
// not loaded; none is an empty array, not null.
TEST(LowLevelBindings, UserAssembliesAreListedAndNoneIsAnEmptyArray)
{
    test::ScopedScriptingManager scope;
    MonoManager& manager = test::BootManager();
    MonoObject* names = test::CallTestMethod("ObjectScripts", "UserAssemblies", nullptr, 0);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(Strings(names), (std::vector<std::string>{"TestScripts.dll", "Morix.TestFixtures.dll"}));

    // Copies, not references, since SetAssemblyNames replaces the manager's lists below and these
    // are what it gets back at the end.
    const dynamic_array<String> savedNames = manager.GetAssemblyNames();
    const dynamic_array<int32_t> savedTypes = manager.GetAssemblyTypes();
    // Names and kinds are parallel lists: the kind at an index belongs to the name at the same
    // index, so an entry must be added to both.
    dynamic_array<String> listed = savedNames;
    dynamic_array<int32_t> kinds = savedTypes;
    listed.push_back(String("NotLoaded.dll"));
    kinds.push_back(kUserAssemblyType);
    // Takes the test scripts out of the user kind. Of the three user entries now, TestScripts.dll
    // drops out by kind and NotLoaded.dll because it is not loaded, which leaves only
    // Morix.TestFixtures.dll.
    kinds[test::kTestScriptsSlot] = 0;
    manager.SetAssemblyNames(listed, kinds);
    const dynamic_array<String> collected = CollectUserAssemblyNames();
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_STREQ(collected[0].c_str(), "Morix.TestFixtures.dll");

    for (int32_t& kind : kinds)
        kind = 0;
    manager.SetAssemblyNames(listed, kinds);
    MonoObject* none = test::CallTestMethod("ObjectScripts", "UserAssemblies", nullptr, 0);
    // Put back before the result is checked, since a failing ASSERT_NE leaves the test at once and
    // would skip this.
    manager.SetAssemblyNames(savedNames, savedTypes);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(Strings(none).empty());
}

TEST(LowLevelBindings, CacheIsValidWhileTheManagerHoldsTheHandle)
{
    const int32_t handle = GetCachingManager().AddCache("/tmp/bundles");
    // The argument array holds the address of this variable, so assigning to it later changes
    // which cache the same array asks about.
    int32_t asked = handle;
    void* arguments[] = {&asked};
    EXPECT_TRUE(test::Unboxed<bool>(test::CallTestMethod("LowLevelScripts", "CacheValid", arguments, 1)));
    GetCachingManager().RemoveCache(handle);
    // Started after the removal, so only what the failed lookup itself logs is counted.
    test::LogCapture capture;
    EXPECT_FALSE(test::Unboxed<bool>(test::CallTestMethod("LowLevelScripts", "CacheValid", arguments, 1)));
    EXPECT_TRUE(capture.Records().empty()) << "a miss reports nothing";
    asked = GetCachingManager().GetDefaultCache()->GetHandle();
    EXPECT_TRUE(test::Unboxed<bool>(test::CallTestMethod("LowLevelScripts", "CacheValid", arguments, 1))) << "the default cache";
}

// Reads every member in one call, in a fixed order. A member that throws puts its exception text
// in its own place and the rest are still read, which lets one comparison cover a removed cache.
std::string CacheMembers(int32_t handle)
{
    void* arguments[] = {&handle};
    return test::CallForString("LowLevelScripts", "CacheMembers", arguments, 1);
}

// An expiry of the largest int keeps every version, however old.
std::string CacheChanges(int32_t handle, int64_t maximum, int32_t delay, int32_t expiry = INT32_MAX)
{
    // The script reads its parameters through these addresses, so the widths must match the
    // managed ones: maximum is a 64-bit integer, the other three are 32-bit. Each call also runs
    // the clear of expired versions after the two setters.
    void* arguments[] = {&handle, &maximum, &delay, &expiry};
    return test::CallForString("LowLevelScripts", "CacheChanges", arguments, 4);
}

// A cache of the list read through every member of the script's Cache: its flags, path and
// position, the space budget left (never the disk's free space), the setters and the expiry;
// once removed, every member but valid and index refuses with "Cache is invalid.".
TEST(LowLevelBindings, CacheMembersReadAndChangeTheCacheTheHandleNames)
{
    test::TempFolder root;
    // One version of 1000 bytes, in place before the cache reads its index.
    root.WriteFile("Extra/level/01000000000000000000000000000000/__data", std::string(1000, 'x'));
    const std::string path = root.Join("Extra");
    const int32_t handle = GetCachingManager().AddCache(path.c_str());
    const int32_t readOnly = GetCachingManager().AddCache(root.Join("Shelf").c_str(), true);
    Cache* cache = GetCachingManager().FindCacheByHandle(handle);
    ASSERT_NE(cache, nullptr);
    // The occupied size is known only once the cache has read its folder, so the figures below
    // need this wait.
    ASSERT_TRUE(test::WaitUntil([&] { return cache->IsReady(); }, 10.0));
    // The two caches just added are the last in the list and this one came first. With only the
    // default cache before them the count is 3 and the position 1.
    const std::string position = std::to_string(GetCachingManager().GetCacheCount() - 2);
    const int32_t day = 86400;

    EXPECT_EQ(CacheChanges(handle, 5000, day), "setMaximum=returned setDelay=returned clearExpired=True");
    // The free space is the maximum less the occupied bytes: 5000 - 1000 = 4000.
    EXPECT_EQ(CacheMembers(handle), "valid=True index=" + position + " ready=True readOnly=False path=" + path +
                                        " spaceFree=4000 maximum=5000 occupied=1000 delay=86400");
    // Over its budget a cache has no space left, whatever the disk holds.
    EXPECT_EQ(CacheChanges(handle, 400, day).substr(0, 37), "setMaximum=returned setDelay=returned");
    // The budget of 400 less the 1000 bytes written would be -600; the script must see 0. The
    // occupied figure is not pinned.
    EXPECT_NE(CacheMembers(handle).find("spaceFree=0 maximum=400 occupied="), std::string::npos) << CacheMembers(handle);
    EXPECT_NE(CacheMembers(readOnly).find("readOnly=True"), std::string::npos) << CacheMembers(readOnly);
    EXPECT_EQ(CacheMembers(GetCachingManager().GetDefaultCache()->GetHandle()).substr(0, 20), "valid=True index=0 r")
        << "handle of the default cache";

    // From here on the cache is addressed by its handle only; the pointer found earlier is not
    // used again.
    GetCachingManager().RemoveCache(readOnly);
    GetCachingManager().RemoveCache(handle);
    const std::string refused = "System.InvalidOperationException|Cache is invalid.";
    EXPECT_EQ(CacheMembers(handle), "valid=False index=-1 ready=" + refused + " readOnly=" + refused + " path=" + refused +
                                        " spaceFree=" + refused + " maximum=" + refused + " occupied=" + refused + " delay=" + refused);
    EXPECT_EQ(CacheChanges(handle, 5000, day), "setMaximum=" + refused + " setDelay=" + refused + " clearExpired=" + refused);
    int32_t asked = handle;
    void* arguments[] = {&asked};
    EXPECT_EQ(test::CallForString("LowLevelScripts", "ClearCache", arguments, 1), refused);
    // The file also has to have outlived the clears with the largest expiry, the budget of 400 and
    // the removal of the cache from the list.
    EXPECT_TRUE(std::filesystem::exists(root.Join("Extra/level/01000000000000000000000000000000/__data")))
        << "a refused clear deletes nothing";
    // The trailing blank is part of the comparison, so an index such as -10 would not pass.
    EXPECT_EQ(CacheMembers(-7).substr(0, 21), "valid=False index=-1 ") << "a handle never made";
}

TEST(LowLevelBindings, ClearingACacheFromAScriptDeletesItsVersions)
{
    test::TempFolder root;
    // Written before the cache is added, so that the cache finds this version when it reads the
    // folder.
    root.WriteFile("Extra/level/01000000000000000000000000000000/__data", std::string(1000, 'x'));
    const int32_t handle = GetCachingManager().AddCache(root.Join("Extra").c_str());
    Cache* cache = GetCachingManager().FindCacheByHandle(handle);
    ASSERT_NE(cache, nullptr);
    ASSERT_TRUE(test::WaitUntil([&] { return cache->IsReady(); }, 10.0));
    int32_t asked = handle;
    void* arguments[] = {&asked};
    // A version the cache never marked used is older than any expiry: a clear of expired
    // versions takes it.
    EXPECT_EQ(CacheChanges(handle, 5000, 3600, 0), "setMaximum=returned setDelay=returned clearExpired=True");
    // The version's folder itself must go, not only the data file in it.
    EXPECT_FALSE(std::filesystem::exists(root.Join("Extra/level/01000000000000000000000000000000")));
    // The accounting follows the deletion: nothing is occupied, so the full 5000 is free again.
    EXPECT_NE(CacheMembers(handle).find(" spaceFree=5000 maximum=5000 occupied=0 delay=3600"), std::string::npos) << CacheMembers(handle);
    // Put on disk directly, after the cache has read its folder, yet the full clear has to remove
    // it too.
    root.WriteFile("Extra/level/02000000000000000000000000000000/__data", "data");
    EXPECT_EQ(test::CallForString("LowLevelScripts", "ClearCache", arguments, 1), "True");
    EXPECT_FALSE(std::filesystem::exists(root.Join("Extra/level"))) << "the whole folder goes";
    GetCachingManager().RemoveCache(handle);
}

TEST(LowLevelBindings, RegistersEveryCallOnceInOrder)
{
    // Each name is the managed type, two colons and the method, the form in which Mono looks up
    // internal calls. The order counts as well, so a registration that is renamed or moved needs
    // the same change here.
    test::ExpectRegisteredOnceInOrder({
        "MorixEngine.Cache::Cache_IsValid",
        "MorixEngine.Cache::Cache_IsReady",
        "MorixEngine.Cache::Cache_IsReadonly",
        "MorixEngine.Cache::Cache_GetPath",
        "MorixEngine.Cache::Cache_GetIndex",
        "MorixEngine.Cache::Cache_GetSpaceFree",
        "MorixEngine.Cache::Cache_GetMaximumDiskSpaceAvailable",
        "MorixEngine.Cache::Cache_SetMaximumDiskSpaceAvailable",
        "MorixEngine.Cache::Cache_GetCachingDiskSpaceUsed",
        "MorixEngine.Cache::Cache_GetExpirationDelay",
        "MorixEngine.Cache::Cache_SetExpirationDelay",
        "MorixEngine.Cache::Cache_ClearCache",
        "MorixEngine.Cache::Cache_ClearCache_Expiration",
        "MorixEngine.PropertyNameUtils::PropertyNameFromString_Injected",
        "MorixEngine.ScriptingRuntime::GetAllUserAssemblies",
        "MorixEngine.UnsafeUtility::Malloc",
        "MorixEngine.UnsafeUtility::Free",
        "MorixEngine.UnsafeUtility::MemCpy",
        "MorixEngine.UnsafeUtility::MemMove",
        "MorixEngine.UnsafeUtility::MemClear",
        "MorixEngine.UnsafeUtility::SizeOfStruct",
        "MorixEngine.UnsafeUtility::LogError",
        "MorixEngine.AtomicSafetyHandle::Create_Injected",
        "MorixEngine.AtomicSafetyHandle::Release_Injected",
        "MorixEngine.AtomicSafetyHandle::PrepareUndisposable",
        "MorixEngine.AtomicSafetyHandle::UseSecondaryVersion",
        "MorixEngine.AtomicSafetyHandle::CheckWriteAndBumpSecondaryVersion_Injected",
        "MorixEngine.AtomicSafetyHandle::EnforceAllBufferJobsHaveCompletedAndRelease_Injected",
        "MorixEngine.AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut_Injected",
        "MorixEngine.AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut_Injected",
        "MorixEngine.AtomicSafetyHandle::CheckDeallocateAndThrow_Injected",
        "MorixEngine.AtomicSafetyHandle::CheckGetSecondaryDataPointerAndThrow_Injected",
    });
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
