#include "Runtime/Files/Caching/CachingRoot.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Files/Caching/Cache.h"
#include "Runtime/Files/Caching/CachingManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

void WriteWhole(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A version folder "<cache>/<name>/<hash hex>" with "__data" and a version info file.
std::string MakeVersion(const std::string& cache, const char* name, const Hash128& hash)
{
    const std::string folder = cache + "/" + name + "/" + Hash128ToString(hash).c_str();
    WriteWhole(folder + "/__data", "bundle bytes");
    dynamic_array<String> names(kMemTempAlloc);
    names.push_back(String("__data"));
    EXPECT_GT(WriteVersionInfo(String(folder.c_str()), names, Now()), 0);
    return folder;
}

std::vector<int32_t> Handles(CachingManager& manager)
{
    std::vector<int32_t> handles;
    for (size_t i = 0; i < manager.GetCacheCount(); ++i)
        handles.push_back(manager.GetCacheAt(static_cast<int32_t>(i))->GetHandle());
    return handles;
}

class CachingListTest : public test::TempFolderTest
{
protected:
    void SetUp() override
    {
        test::TempFolderTest::SetUp();
        m_Manager.Initialize(String(m_Folder.Join("root").c_str()));
    }
    void TearDown() override
    {
        m_Manager.Reset();
        test::TempFolderTest::TearDown();
    }
    CachingManager m_Manager;
};

TEST_F(CachingListTest, CachesAreAddedMovedAndRemovedByTheRules)
{
    ASSERT_EQ(m_Manager.GetCacheCount(), 1u);
    Cache* defaultCache = m_Manager.GetDefaultCache();
    EXPECT_EQ(m_Manager.GetCurrentCacheForWriting(), defaultCache);
    EXPECT_TRUE(m_Manager.GetCompressionEnabled());
    EXPECT_EQ(defaultCache->GetMaximumAvailableDiskSpace(), 9223372036854775807LL);

    const int32_t d = defaultCache->GetHandle();
    const int32_t a = m_Manager.AddCache(m_Folder.Join("A").c_str());
    const int32_t b = m_Manager.AddCache("C:\\Caches\\B");
    const int32_t c = m_Manager.AddCache(m_Folder.Join("A").c_str());
    EXPECT_NE(a, c) << "the same folder twice: two caches";
    EXPECT_STREQ(m_Manager.FindCacheByHandle(b)->GetPath().c_str(), "C:/Caches/B");
    EXPECT_STREQ(m_Manager.FindCacheByHandle(b)->GetName().c_str(), "C:\\Caches\\B") << "named by the path as given";
    EXPECT_EQ(m_Manager.FindCacheByPath(String("c:\\caches/b")), m_Manager.FindCacheByHandle(b));
    EXPECT_EQ(m_Manager.FindCacheByPath(String("C:/Caches/B/")), nullptr) << "a trailing slash is another path";
    EXPECT_EQ(m_Manager.GetCacheIndex(c), 3);
    EXPECT_EQ(m_Manager.GetCacheIndex(12345678), -1);

    Cache* A = m_Manager.FindCacheByHandle(a);
    Cache* B = m_Manager.FindCacheByHandle(b);
    Cache* C = m_Manager.FindCacheByHandle(c);
    const struct
    {
        Cache* source;
        Cache* destination;
        bool after;
        std::vector<int32_t> order;
    } moves[] = {
        {A, C, true, {d, b, c, a}},  {A, defaultCache, false, {a, d, b, c}}, {B, B, false, {a, d, b, c}}, {B, nullptr, true, {a, d, b, c}},
        {C, A, false, {c, a, d, b}},
    };
    for (const auto& move : moves)
    {
        if (move.after)
            m_Manager.MoveCacheAfter(move.source, move.destination);
        else
            m_Manager.MoveCacheBefore(move.source, move.destination);
        EXPECT_EQ(Handles(m_Manager), move.order);
    }

    m_Manager.SetCurrentCacheForWriting(A);
    A->Retain(); // a download writing into it
    EXPECT_TRUE(m_Manager.RemoveCacheAt(m_Manager.GetCacheIndex(a)));
    EXPECT_EQ(m_Manager.GetCurrentCacheForWriting(), defaultCache) << "the default cache takes over writing";
    EXPECT_STREQ(LastPathComponent(A->GetPath()).c_str(), "A") << "alive while the download holds it";
    A->Release();
    {
        test::ExpectedLogRecords expected({"Cannot remove the default cache."});
        EXPECT_FALSE(m_Manager.RemoveCacheAt(m_Manager.GetCacheIndex(d)));
    }
    EXPECT_EQ(Handles(m_Manager), (std::vector<int32_t>{c, d, b}));
}

TEST_F(CachingListTest, VersionsAreFoundInListOrderAndTheOlderLayoutMovesIntoTheWritingCache)
{
    const Hash128 version{5, 6};
    const std::string first = m_Folder.Join("first");
    const std::string second = m_Folder.Join("second");
    const int32_t f = m_Manager.AddCache(first.c_str());
    const int32_t s = m_Manager.AddCache(second.c_str());
    MakeVersion(first, "props", version);
    MakeVersion(second, "props", version);
    Cache* cache = nullptr;
    String folder;
    dynamic_array<String> files(kMemTempAlloc);
    ASSERT_TRUE(m_Manager.FindCachedVersion(String("https://h/props.bundle"), String(), version, cache, folder, files));
    EXPECT_EQ(cache->GetHandle(), f);
    m_Manager.MoveCacheBefore(m_Manager.FindCacheByHandle(s), m_Manager.FindCacheByHandle(f));
    ASSERT_TRUE(m_Manager.FindCachedVersion(String("https://h/props.bundle"), String(), version, cache, folder, files));
    EXPECT_EQ(cache->GetHandle(), s);

    // An older layout folder in the default cache: found by URL, moved under the new name.
    const Hash128 old{7, 8};
    const std::string defaultPath = m_Manager.GetDefaultCache()->GetPath().c_str();
    const std::string legacy = defaultPath + "/" + GetLegacyCacheFolderName(String("https://h/level.bundle?x=1"), old).c_str();
    WriteWhole(legacy + "/__data", "old bytes");
    WriteWhole(legacy + "/__info", "-1\n" + std::to_string(Now()) + "\n1\n__data\n");
    EXPECT_FALSE(m_Manager.IsVersionCached(String(), String("level"), old)) << "no URL: no older lookup";
    m_Manager.SetCurrentCacheForWriting(m_Manager.FindCacheByHandle(f));
    ASSERT_TRUE(m_Manager.FindCachedVersion(String("https://h/level.bundle?x=1"), String(), old, cache, folder, files));
    EXPECT_EQ(cache->GetHandle(), f);
    EXPECT_STREQ(folder.c_str(), (first + "/level/" + Hash128ToString(old).c_str()).c_str());
    EXPECT_FALSE(std::filesystem::exists(legacy));
    EXPECT_TRUE(std::filesystem::exists(first + "/level/" + Hash128ToString(old).c_str() + "/__data"));
    EXPECT_TRUE(m_Manager.MarkAsUsed(String("https://h/level.bundle"), String(), old));
}

TEST_F(CachingListTest, FanOutClearsStopAtTheFirstCacheThatCannot)
{
    const Hash128 version{9, 1};
    const std::string paths[] = {m_Folder.Join("one"), m_Folder.Join("two"), m_Folder.Join("three")};
    std::vector<std::string> folders;
    std::vector<Cache*> caches;
    for (const std::string& path : paths)
    {
        caches.push_back(m_Manager.FindCacheByHandle(m_Manager.AddCache(path.c_str())));
        folders.push_back(MakeVersion(path, "b", version));
    }
    while (!m_Manager.IsReady())
        Thread::SleepSeconds(0.001);
    m_Manager.MoveCacheAfter(m_Manager.GetDefaultCache(), caches[2]);
    caches[1]->MarkInUse(String(folders[1].c_str()));
    {
        test::ExpectedLogRecords expected(
            {"AssetBundle 'b' with hash '" + std::string(Hash128ToString(version).c_str()) + "' is still in use. "});
        EXPECT_FALSE(m_Manager.ClearCachedVersion(String("b"), version));
    }
    EXPECT_FALSE(std::filesystem::exists(folders[0]));
    EXPECT_TRUE(std::filesystem::exists(folders[1]));
    EXPECT_TRUE(std::filesystem::exists(folders[2])) << "after the failing cache: untouched";
    EXPECT_FALSE(m_Manager.ClearCache());
    caches[1]->ReleaseInUse(String(folders[1].c_str()));
    EXPECT_TRUE(m_Manager.ClearCache());
    EXPECT_FALSE(std::filesystem::exists(folders[2]));
}

TEST_F(CachingListTest, IsReadyWaitsForANewCachesIndexRead)
{
    const std::string path = m_Folder.Join("many");
    for (int i = 0; i < 3000; ++i)
        WriteWhole(path + "/b/" + std::to_string(i) + "/__data", "x");
    while (!m_Manager.IsReady())
        Thread::SleepSeconds(0.001);
    m_Manager.AddCache(path.c_str());
    EXPECT_FALSE(m_Manager.IsReady());
    while (!m_Manager.IsReady())
        Thread::SleepSeconds(0.001);
    EXPECT_EQ(m_Manager.GetCacheAt(1)->GetUsedBytes(), 3000);
}

// Another product's start on the same root sweeps every expired cache folder; folders
// without "__info" and "Temp" stay, "temp" is a cache like any other.
TEST(CachingRoot, AnotherProcessStartSweepsExpiredFoldersAndCleansTemp)
{
    test::TempFolder root;
    const std::string past = std::to_string(Now() - 10) + "\n1\n0\n";
    const std::string future = std::to_string(Now() + 1000) + "\n1\n0\n";
    WriteWhole(root.Join("Expired_Game/__info"), past);
    WriteWhole(root.Join("Expired_Game/b/00000000000000000000000000000001/__data"), "x");
    WriteWhole(root.Join("Live_Game/__info"), future);
    WriteWhole(root.Join("NoInfo_Game/b/__data"), "x");
    WriteWhole(root.Join("temp/__info"), past);
    WriteWhole(root.Join("Temp/__info"), past);
    WriteWhole(root.Join("Temp/00000000000000000000000000000001/__data"), "no lock: goes");
    WriteWhole(root.Join("Temp/00000000000000000000000000000002/__lock"), "");
    const std::string held = root.Join("Temp/00000000000000000000000000000003");
    WriteWhole(held + "/__lock", "");
    // A running writer elsewhere: util-linux flock holds the lock in its own process.
    const pid_t holder = fork();
    if (holder == 0)
    {
        execl("/usr/bin/flock", "flock", (held + "/__lock").c_str(), "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    while (!IsFileLocked(String((held + "/__lock").c_str())))
        Thread::SleepSeconds(0.005);

    const pid_t starter = fork();
    if (starter == 0)
    {
        bool started = false;
        {
            CachingManager other;
            other.Initialize(String(root.Path().c_str()));
            started = other.GetCacheCount() == 1;
        }
        _exit(started ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(starter, &status, 0), starter);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists(root.Join("Expired_Game")));
    EXPECT_FALSE(std::filesystem::exists(root.Join("temp"))) << "lower-case temp is a cache";
    EXPECT_TRUE(std::filesystem::exists(root.Join("Live_Game")));
    EXPECT_TRUE(std::filesystem::exists(root.Join("NoInfo_Game/b/__data")));
    EXPECT_TRUE(std::filesystem::exists(root.Join("Temp")));
    EXPECT_FALSE(std::filesystem::exists(root.Join("Temp/00000000000000000000000000000001")));
    EXPECT_FALSE(std::filesystem::exists(root.Join("Temp/00000000000000000000000000000002"))) << "an unlocked lock file";
    EXPECT_TRUE(std::filesystem::exists(held)) << "a running writer's folder stays";
    kill(holder, SIGKILL);
    waitpid(holder, &status, 0);

    const String first = CreateCachingTempFolder(String(root.Path().c_str()));
    const String second = CreateCachingTempFolder(String(root.Path().c_str()));
    EXPECT_FALSE(first == second);
    EXPECT_TRUE(DirectoryExists(first) && DirectoryExists(second));
    EXPECT_EQ(LastPathComponent(first).length(), 32u);
    {
        test::ExpectedLogRecords expected({"Failed to get Caching Temp directory!"});
        EXPECT_TRUE(CreateCachingTempFolder(String()).empty());
    }
}

TEST(CachingRoot, TheFolderListHoldsSeparateCachesOfEveryUnexpiredFolder)
{
    test::TempFolder root;
    CachingManager manager;
    manager.Initialize(String(root.Path().c_str()));
    WriteWhole(root.Join("Other_Game/__info"), std::to_string(Now() + 1000) + "\n1\n0\n");
    ASSERT_FALSE(manager.GetDefaultCache()->GetFullPath(String(), true).empty()) << "as the first download makes it";
    const dynamic_array<Cache*>& list = manager.GetCacheFolderList();
    ASSERT_EQ(list.size(), 2u);
    std::vector<std::string> names = {list[0]->GetName().c_str(), list[1]->GetName().c_str()};
    std::vector<std::string> expected = {GetDefaultCacheFolderName().c_str(), "Other_Game"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    for (Cache* cache : list)
        EXPECT_NE(cache, manager.GetDefaultCache()) << "separate objects";
    EXPECT_TRUE(manager.ClearCache());
    EXPECT_EQ(&manager.GetCacheFolderList(), &list);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
