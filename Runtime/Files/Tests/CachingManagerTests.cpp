/*
 * Checks cache bookkeeping against real folders below a temporary root. The first three tests
 * drive CachingManager alone: the handles it gives, the versions it merges over its caches, and
 * the sizes and expiry times it reads from disk. The DownloadCacheTest tests first build committed
 * version folders, then let a single Cache free space among them or let a manager look one up. A
 * cache reads its index in the background, so both of these tests poll IsReady before they rely on
 * what the cache knows. A folder marked in use must be released before it may be deleted.
 */
#include "Runtime/Files/Caching/CachingManager.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Runtime/Files/ScopedFile.h"
#include "Runtime/Files/VfsHandler.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Turns the hashes into hex text, so that lists can be compared with the literals below and a
// failed check prints readable digits.
std::vector<std::string> HashTexts(const dynamic_array<Hash128>& hashes)
{
    std::vector<std::string> texts;
    for (const Hash128& hash : hashes)
        texts.push_back(Hash128ToString(hash).c_str());
    return texts;
}

// The first digits set the order A, B, C ("01", "02", "ff") while the last digits run the other
// way ("f", "e", "1"), so a sort that compared from the end would give C, B, A. The leading "ff"
// also catches a comparison of signed bytes, which would put C first.
const char kVersionA[] = "0100000000000000000000000000000f";
const char kVersionB[] = "0200000000000000000000000000000e";
const char kVersionC[] = "ff000000000000000000000000000001";

// Handles are never given twice, so a removed cache's handle finds nothing; the default cache
// is the first of the list.
TEST(CachingManager, CachesAreFoundByTheirHandlesUntilRemoved)
{
    // Declared before the manager and so destroyed after it: the folder object is still there
    // while the manager goes away.
    test::TempFolder root;
    CachingManager manager;
    manager.Initialize(String(root.Path().c_str()));
    ASSERT_EQ(manager.GetCacheCount(), 1u);
    const Cache* defaultCache = manager.GetDefaultCache();
    ASSERT_NE(defaultCache, nullptr);
    EXPECT_EQ(manager.FindCacheByHandle(defaultCache->GetHandle()), defaultCache);
    EXPECT_EQ(LastPathComponent(defaultCache->GetPath()), GetDefaultCacheFolderName());
    EXPECT_STREQ(defaultCache->GetPath().c_str(), (root.Path() + "/" + GetDefaultCacheFolderName().c_str()).c_str());

    const int32_t first = manager.AddCache("/tmp/first");
    const int32_t second = manager.AddCache("/tmp/second");
    EXPECT_NE(first, second);
    ASSERT_NE(manager.FindCacheByHandle(second), nullptr);
    EXPECT_STREQ(manager.FindCacheByHandle(second)->GetPath().c_str(), "/tmp/second");

    EXPECT_TRUE(manager.RemoveCache(first));
    // The second removal must report failure rather than hit another cache that moved into the
    // freed place.
    EXPECT_FALSE(manager.RemoveCache(first));
    EXPECT_EQ(manager.FindCacheByHandle(first), nullptr);
    const int32_t third = manager.AddCache("/tmp/third");
    EXPECT_NE(third, first) << "a handle is not given again";
    // The default cache, the second and the third: three added to the default, less the one
    // removed.
    EXPECT_EQ(manager.GetCacheCount(), 3u);

    // This manager is given only a root and no Initialize call, so its default cache has to come
    // from the first call that needs one. The repeated count shows that asking for the default
    // cache afterwards does not make another.
    CachingManager fresh;
    fresh.SetCachingRoot(String(root.Path().c_str()));
    EXPECT_EQ(fresh.GetCacheCount(), 1u) << "counting is a use: the default cache is made";
    ASSERT_NE(fresh.GetDefaultCache(), nullptr) << "the first use makes the default cache";
    EXPECT_EQ(fresh.GetCacheCount(), 1u);
    EXPECT_EQ(fresh.FindCacheByHandle(fresh.GetDefaultCache()->GetHandle()), fresh.GetDefaultCache());
}

// Versions are the folders below the bundle's folder (its name without extension) of every
// cache, merged into one sorted list without duplicates; files and other bundles are not
// versions.
TEST(CachingManager, CachedVersionsOfEveryCacheAreMergedSorted)
{
    test::TempFolder root;
    CachingManager manager;
    manager.Initialize(String(root.Path().c_str()));
    const std::string defaultFolder = manager.GetDefaultCache()->GetPath().c_str();
    const std::string other = root.MakeFolder("Other");
    manager.AddCache(other.c_str());

    // The sorted result takes A from the default cache, B from the other and C from the default
    // cache again, so appending one cache's versions after the other's could not pass.
    std::filesystem::create_directories(defaultFolder + "/level/" + kVersionC);
    std::filesystem::create_directories(defaultFolder + "/level/" + kVersionA);
    std::filesystem::create_directories(other + "/level/" + kVersionB);
    // The same hash as version A with its last digit in upper case ("0F" for "0f"). It parses to
    // an equal hash in a second cache, so it must be merged with A and not listed twice.
    std::filesystem::create_directories(other + "/level/" + std::string(kVersionA).substr(0, 30) + "0F");
    std::filesystem::create_directories(defaultFolder + "/other/" + kVersionB);
    // A plain file lying where version folders are expected; it must not appear in the result.
    root.WriteFile("Other/level/not-a-version", "file");

    struct Case
    {
        const char* bundleName;
        std::vector<std::string> versions;
    };
    const Case cases[] = {
        {"level", {kVersionA, kVersionB, kVersionC}},
        {"level.bundle", {kVersionA, kVersionB, kVersionC}},
        {"other", {kVersionB}},
        {"missing", {}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<Hash128> versions;
        // The list starts with one default hash, which stays in front of the expected versions. A
        // call that cleared the list instead of appending to it would fail even for the bundles
        // that have no versions.
        versions.push_back(Hash128());
        manager.GetCachedVersions(String(c.bundleName), versions);
        std::vector<std::string> expected{std::string(32, '0')};
        expected.insert(expected.end(), c.versions.begin(), c.versions.end());
        EXPECT_EQ(HashTexts(versions), expected) << c.bundleName << ": appended after what the list held";
    }
}

TEST(CachingManager, CacheFoldersOfTheRootLeaveTempOut)
{
    test::TempFolder root;
    CachingManager manager;
    manager.Initialize(String(root.Path().c_str()));
    root.WriteFile("Studio_Game/__info", "1900000000\n");
    root.WriteFile("Studio_Game/level/" + std::string(kVersionA) + "/__data", "12345");
    root.MakeFolder("Temp");
    // Needs a file system that tells case apart; on one that did not, this and "Temp" would be one
    // folder.
    root.MakeFolder("temp");
    root.WriteFile("loose-file", "x");

    dynamic_array<CacheFolderInfo> folders;
    manager.GetCacheFolders(folders);
    // Only two of the four entries made above count: "Temp" and the loose file are left out. The
    // default cache is missing as well, because Initialize alone has not made its folder.
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_STREQ(folders[0].name.c_str(), "Studio_Game");
    // The info file weighs too: ten digits and a line feed are 11 bytes, and "12345" adds 5.
    EXPECT_EQ(folders[0].bytesUsed, 11 + 5);
    EXPECT_EQ(folders[0].expirationTime, 1900000000);
    EXPECT_STREQ(folders[1].name.c_str(), "temp") << "only \"Temp\" itself is left out";
    EXPECT_EQ(folders[1].bytesUsed, 0);
    EXPECT_GT(folders[1].expirationTime, 0) << "no __info: as a cache read now would set it";

    // A root that does not exist gives an empty list, not an error. The list is cleared first so
    // that the check speaks of this call alone.
    CachingManager rootless;
    rootless.Initialize(String(root.Join("missing").c_str()));
    folders.clear();
    rootless.GetCacheFolders(folders);
    EXPECT_TRUE(folders.empty());
}
std::vector<std::string> Names(const dynamic_array<String>& names)
{
    std::vector<std::string> result;
    for (const String& name : names)
        result.push_back(name.c_str());
    return result;
}

// Gives each test its own folder, m_Folder, and a way to fill it with finished version folders.
// The key is a path below that folder, such as "a/" followed by the hash digits.
class DownloadCacheTest : public test::TempFolderTest
{
protected:
    // A committed bundle folder: "__data" of the size, a header with the time.
    String MakeCachedFolder(const char* key, size_t size, int64_t time)
    {
        const String folder(m_Folder.Join(key).c_str());
        EXPECT_TRUE(CreateDirectoryRecursive(folder));
        const std::string data(size, 'd');
        EXPECT_TRUE(WriteBytesToFile(data.data(), data.size(), JoinPaths(folder, String("__data"))));
        // The version info records which files make up the copy. The lookup test later deletes
        // "__data" while the info still names it, and that is what makes the copy incomplete.
        dynamic_array<String> files(kMemTempAlloc);
        files.push_back(String("__data"));
        EXPECT_GT(WriteVersionInfo(folder, files, time), 0);
        return folder;
    }
};

// A cache read over existing folders indexes every folder whose files weigh something;
// making room deletes the oldest first, skips folders in use here and folders another
// holder locked, and fails when only those are left.
TEST_F(DownloadCacheTest, MakingRoomDeletesTheOldestFoldersThatMayGo)
{
    // By age alone the order would be locked (900 seconds), used (500), old (400), newer (100).
    // The two oldest are protected below, so "old" is the first that can really go.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const String old = MakeCachedFolder("a/00000000000000000000000000000001", 1000, now - 400);
    const String used = MakeCachedFolder("a/00000000000000000000000000000002", 1000, now - 500);
    const String newer = MakeCachedFolder("b/00000000000000000000000000000003", 1000, now - 100);
    const String locked = MakeCachedFolder("b/00000000000000000000000000000004", 1000, now - 900);
    ASSERT_TRUE(CreateDirectoryRecursive(String(m_Folder.Join("c/00000000000000000000000000000006").c_str())));

    // The cache is reference counted, so the test ends with Release and not with a delete.
    Cache* cache = MORIX_NEW(Cache, kMemCachingManager, kMemCachingManager);
    cache->SetPath(String(m_Folder.Path().c_str()));
    cache->ReadCacheIndex(true);
    // ReadCacheIndex returns before the read is over; entries and used bytes are complete only
    // once IsReady says so.
    while (!cache->IsReady())
        Thread::SleepSeconds(0.001);
    dynamic_array<CacheEntry> entries(kMemTempAlloc);
    cache->GetEntries(entries);
    ASSERT_EQ(entries.size(), 4u) << "the empty folder is no entry";
    // The four folders are built alike, so a quarter of the total is the weight of one. It exceeds
    // the 1000 data bytes because the info file is counted.
    const int64_t perFolder = cache->GetUsedBytes() / 4;
    EXPECT_GT(perFolder, 1000);

    cache->MarkInUse(used);
    // A separate open file with an exclusive lock stands in for another holder. It stays locked to
    // the end of the test.
    ScopedFile writer;
    ASSERT_TRUE(writer.Open(JoinPaths(locked, String("__lock")), kVfsOpenWrite, ScopedFile::kOpenNoRetry));
    ASSERT_TRUE(writer.Lock(kVfsLockExclusive));

    // The limit leaves 10 bytes free. Asking for one folder's weight P then lacks P - 10 bytes,
    // which a single deletion covers, so "newer" must survive.
    cache->SetMaximumAvailableDiskSpace(cache->GetUsedBytes() + 10);
    EXPECT_TRUE(cache->FreeSpace(static_cast<uint64_t>(perFolder)));
    EXPECT_FALSE(DirectoryExists(old)) << "the oldest that may go";
    EXPECT_TRUE(DirectoryExists(newer));
    EXPECT_TRUE(DirectoryExists(used));
    EXPECT_TRUE(DirectoryExists(locked));

    // Now 10 + P bytes are free and 3P are asked for. Only "newer" may go, which gives 10 + 2P and
    // is not enough. The call fails, yet "newer" is gone: a failed FreeSpace does not mean that
    // nothing was deleted.
    EXPECT_FALSE(cache->FreeSpace(static_cast<uint64_t>(3 * perFolder)));
    EXPECT_FALSE(DirectoryExists(newer));
    EXPECT_TRUE(DirectoryExists(used));
    EXPECT_TRUE(DirectoryExists(locked));

    EXPECT_TRUE(cache->ReleaseInUse(used));
    EXPECT_FALSE(cache->ReleaseInUse(used));
    EXPECT_FALSE(FileExists(JoinPaths(used, String("__lock")))) << "the release deletes the lock file";
    // With the mark released, "used" may go as well: 10 + 2P becomes 10 + 3P, enough for the same
    // request although "locked" is still held.
    EXPECT_TRUE(cache->FreeSpace(static_cast<uint64_t>(3 * perFolder)));
    EXPECT_FALSE(DirectoryExists(used));
    cache->Release();
}

// A complete copy is found in the cache that holds it; a folder without all of its files is
// named but not found; an in-use folder is handed back by whichever cache holds it.
TEST_F(DownloadCacheTest, CachedCopiesAreFoundOnlyWhenComplete)
{
    CachingManager manager;
    manager.SetCachingRoot(String(m_Folder.Join("root").c_str()));
    const Hash128 version{3, 4};
    const String key = GetCachedVersionRelativePath(String("https://h/props"), String(), version);
    const String other(m_Folder.Join("other").c_str());
    manager.AddCache(other.c_str());
    // The copy is written once the new cache's index read is over: that read ends by writing the
    // cache's info file, and a folder made while it runs may or may not be in its index.
    while (!manager.IsReady())
        Thread::SleepSeconds(0.001);
    MakeCachedFolder((std::string("other/") + key.c_str()).c_str(), 10, 5);

    Cache* cache = nullptr;
    String folder;
    dynamic_array<String> files(kMemTempAlloc);
    ASSERT_TRUE(manager.FindCachedBundle(String("https://h/props"), String(), version, cache, folder, files));
    EXPECT_STREQ(folder.c_str(), JoinPaths(other, key).c_str());
    EXPECT_EQ(Names(files), std::vector<std::string>{"__data"});
    EXPECT_STREQ(cache->GetPath().c_str(), other.c_str());
    // The mark is set while the reference handed out by the lookup is still held, and Release then
    // gives that reference back. The mark outlasts it because the manager's list keeps the cache
    // alive.
    cache->MarkInUse(folder);
    cache->Release();
    EXPECT_TRUE(manager.ReleaseCacheFolder(folder));
    EXPECT_FALSE(manager.ReleaseCacheFolder(folder));

    ASSERT_TRUE(DeletePath(JoinPaths(folder, String("__data"))));
    EXPECT_FALSE(manager.FindCachedBundle(String("https://h/props"), String(), version, cache, folder, files));
    // A failed lookup resets the cache pointer left from the earlier success but still fills in
    // the folder. Callers must go by the return value, not by a folder that is not empty.
    EXPECT_EQ(cache, nullptr);
    EXPECT_STREQ(folder.c_str(), JoinPaths(other, key).c_str()) << "the incomplete copy, which the loader deletes";
    ASSERT_TRUE(DeletePathRecursive(folder));
    EXPECT_FALSE(manager.FindCachedBundle(String("https://h/props"), String(), version, cache, folder, files));
    const String defaultCache = JoinPaths(String(m_Folder.Join("root").c_str()), GetDefaultCacheFolderName());
    EXPECT_STREQ(folder.c_str(), JoinPaths(defaultCache, GetLegacyCacheFolderName(String("https://h/props"), version)).c_str())
        << "the last folder tried: the older layout's in the default cache";

    const String temporary = manager.CreateTemporaryFolder();
    EXPECT_TRUE(DirectoryExists(temporary));
    // A search from the back limited to position 0 is a "starts with" test: the folder must lie
    // below "Temp" in the root.
    EXPECT_EQ(std::string(temporary.c_str()).rfind(m_Folder.Join("root/Temp/"), 0), 0u);
    EXPECT_EQ(LastPathComponent(temporary).length(), 32u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
