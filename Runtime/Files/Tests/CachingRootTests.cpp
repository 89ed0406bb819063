/*
 * Checks how caches are ordered, searched, cleared and moved within one manager, and how several
 * processes share one caching root on disk. The CachingListTest tests use a fresh manager per test
 * and write version folders by hand, so each lookup or clear can be traced to a file. The
 * CachingRoot tests start this program again as a player of another product, or fork, because the
 * folder names and the sweep of expired folders belong to a player's start. StartPlayer carries
 * the product names to the child in environment variables and reads the answers from its printed
 * "key=value" lines. Index reads run in the background, so tests wait for IsReady where an
 * unfinished read would disturb them.
 */
#include "Runtime/Files/Caching/CachingRoot.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Files/Caching/Cache.h"
#include "Runtime/Files/Caching/CachingManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PlayerFolders.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Seconds since 1970, the unit of the expiry time on the first line of a cache's "__info".
int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// Makes the parent folders and replaces whatever the file held. The stream is a temporary that
// closes at the end of its statement, so the text is written out when the function returns.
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

// The handles in list order. Comparing handles instead of pointers makes a failed order check
// readable.
std::vector<int32_t> Handles(CachingManager& manager)
{
    std::vector<int32_t> handles;
    for (size_t i = 0; i < manager.GetCacheCount(); ++i)
        handles.push_back(manager.GetCacheAt(static_cast<int32_t>(i))->GetHandle());
    return handles;
}

// Each test gets a manager whose root is "root" in the temporary folder, so further caches can be
// placed beside the root without being taken for folders of it.
class CachingListTest : public test::TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base goes first because the manager's root is built from m_Folder.
        test::TempFolderTest::SetUp();
        m_Manager.Initialize(String(m_Folder.Join("root").c_str()));
    }
    void TearDown() override
    {
        // Reset comes before the base's TearDown so that the manager lets go of its caches first.
        // The member's destructor would be too late, since it runs only after TearDown.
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
    // The largest signed 64-bit number: a new default cache has no practical limit.
    EXPECT_EQ(defaultCache->GetMaximumAvailableDiskSpace(), 9223372036854775807LL);

    const int32_t d = defaultCache->GetHandle();
    const int32_t a = m_Manager.AddCache(m_Folder.Join("A").c_str());
    // Backslashes become slashes in the path, while the name keeps the text as given. The lookup
    // by path below ignores both letter case and the direction of slashes.
    const int32_t b = m_Manager.AddCache("C:\\Caches\\B");
    const int32_t c = m_Manager.AddCache(m_Folder.Join("A").c_str());
    EXPECT_NE(a, c) << "the same folder twice: two caches";
    EXPECT_STREQ(m_Manager.FindCacheByHandle(b)->GetPath().c_str(), "C:/Caches/B");
    EXPECT_STREQ(m_Manager.FindCacheByHandle(b)->GetName().c_str(), "C:\\Caches\\B") << "named by the path as given";
    EXPECT_EQ(m_Manager.FindCacheByPath(String("c:\\caches/b")), m_Manager.FindCacheByHandle(b));
    EXPECT_EQ(m_Manager.FindCacheByPath(String("C:/Caches/B/")), nullptr) << "a trailing slash is another path";
    // The list is d, a, b, c at this point, so c is at index 3. An unknown handle gives -1.
    EXPECT_EQ(m_Manager.GetCacheIndex(c), 3);
    EXPECT_EQ(m_Manager.GetCacheIndex(12345678), -1);

    Cache* A = m_Manager.FindCacheByHandle(a);
    Cache* B = m_Manager.FindCacheByHandle(b);
    Cache* C = m_Manager.FindCacheByHandle(c);
    // Each row starts from the order the row before it left, beginning with d, a, b, c. Moving A
    // after C gives d, b, c, a; moving a cache next to itself or next to null changes nothing. The
    // default cache may be moved away from the front and is still the default.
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
    // Removal drops the list's reference, so from then on only this one keeps A alive. A must not
    // be touched after the matching Release.
    A->Retain(); // a download writing into it
    EXPECT_TRUE(m_Manager.RemoveCacheAt(m_Manager.GetCacheIndex(a)));
    EXPECT_EQ(m_Manager.GetCurrentCacheForWriting(), defaultCache) << "the default cache takes over writing";
    EXPECT_STREQ(LastPathComponent(A->GetPath()).c_str(), "A") << "alive while the download holds it";
    A->Release();
    {
        // The inner block ends the expectation right after the refused call, so it covers no later
        // log output.
        test::ExpectedLogRecords expected({"Cannot remove the default cache."});
        EXPECT_FALSE(m_Manager.RemoveCacheAt(m_Manager.GetCacheIndex(d)));
    }
    // The last move left c, a, d, b; without a that is c, d, b. The refused removal of d changed
    // nothing.
    EXPECT_EQ(Handles(m_Manager), (std::vector<int32_t>{c, d, b}));
}

TEST_F(CachingListTest, VersionsAreFoundInListOrderAndTheOlderLayoutMovesIntoTheWritingCache)
{
    const Hash128 version{5, 6};
    const std::string first = m_Folder.Join("first");
    const std::string second = m_Folder.Join("second");
    const int32_t f = m_Manager.AddCache(first.c_str());
    const int32_t s = m_Manager.AddCache(second.c_str());
    // Both caches hold the same version of the same bundle, so only their order in the list can
    // decide which one is found.
    MakeVersion(first, "props", version);
    MakeVersion(second, "props", version);
    Cache* cache = nullptr;
    String folder;
    dynamic_array<String> files(kMemTempAlloc);
    // The URL's last component without its extension, "props", names the folder. The tests here do
    // not release the cache that FindCachedVersion hands out, unlike the one from
    // FindCachedBundle.
    ASSERT_TRUE(m_Manager.FindCachedVersion(String("https://h/props.bundle"), String(), version, cache, folder, files));
    EXPECT_EQ(cache->GetHandle(), f);
    // Swapping the two caches must change the answer to the same question, with nothing on disk
    // touched.
    m_Manager.MoveCacheBefore(m_Manager.FindCacheByHandle(s), m_Manager.FindCacheByHandle(f));
    ASSERT_TRUE(m_Manager.FindCachedVersion(String("https://h/props.bundle"), String(), version, cache, folder, files));
    EXPECT_EQ(cache->GetHandle(), s);

    // An older layout folder in the default cache: found by URL, moved under the new name.
    const Hash128 old{7, 8};
    const std::string defaultPath = m_Manager.GetDefaultCache()->GetPath().c_str();
    const std::string legacy = defaultPath + "/" + GetLegacyCacheFolderName(String("https://h/level.bundle?x=1"), old).c_str();
    WriteWhole(legacy + "/__data", "old bytes");
    WriteWhole(legacy + "/__info", "-1\n" + std::to_string(Now()) + "\n1\n__data\n");
    // Has to be asked before the lookup by URL: that one moves the copy to "level", where the name
    // alone would find it.
    EXPECT_FALSE(m_Manager.IsVersionCached(String(), String("level"), old)) << "no URL: no older lookup";
    // The older folder lies in the default cache but writing goes to the first added one. The
    // lookup must therefore report the cache the folder was moved to, not the one it was found in.
    m_Manager.SetCurrentCacheForWriting(m_Manager.FindCacheByHandle(f));
    ASSERT_TRUE(m_Manager.FindCachedVersion(String("https://h/level.bundle?x=1"), String(), old, cache, folder, files));
    EXPECT_EQ(cache->GetHandle(), f);
    EXPECT_STREQ(folder.c_str(), (first + "/level/" + Hash128ToString(old).c_str()).c_str());
    EXPECT_FALSE(std::filesystem::exists(legacy));
    EXPECT_TRUE(std::filesystem::exists(first + "/level/" + Hash128ToString(old).c_str() + "/__data"));
    // The URL now lacks the "?x=1" that went into the older lookup. It still matches, since the
    // new folder is named "level" whichever of the two URLs is given.
    EXPECT_TRUE(m_Manager.MarkAsUsed(String("https://h/level.bundle"), String(), old));
}

// The bundle's folder matches its name ignoring case, as every path of the file system does;
// the version folder must be spelled as versions are written (lower-case hex), so that a cache
// without the version answers from two status queries instead of a scan of the bundle's
// folder. A name may hold folders of its own; a version in another cache is still found.
TEST_F(CachingListTest, ABundlesFolderMatchesIgnoringCaseAndItsVersionFolderAsWritten)
{
    // The digits include the letters a to f, without which the upper-case spelling would equal the
    // lower-case one. The ASSERT_NE below guards that.
    const Hash128 version{0xabcdef0123456789ull, 0xfedcba9876543210ull};
    const std::string hex = Hash128ToString(version).c_str();
    std::string upper = hex;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    ASSERT_NE(upper, hex);
    const std::string first = m_Folder.Join("first");
    const std::string second = m_Folder.Join("second");
    const int32_t f = m_Manager.AddCache(first.c_str());
    const int32_t s = m_Manager.AddCache(second.c_str());
    MakeVersion(first, "Props", version);
    MakeVersion(second, "shared/Level", version);
    // A complete copy whose only oddity is the upper-case version folder. The "odd" row can thus
    // fail to be found for no other reason than the spelling.
    WriteWhole(first + "/odd/" + upper + "/__data", "bundle bytes");
    WriteWhole(first + "/odd/" + upper + "/__info", "-1\n" + std::to_string(Now()) + "\n1\n__data\n");
    // A cache of -1 stands for a null pointer after the lookup. The "shared" rows live in the
    // second cache, so they also show that a miss in the first does not end the search.
    const struct
    {
        const char* name;
        bool found;
        int32_t cache;
    } rows[] = {
        {"Props", true, f},        {"props", true, f},        {"PROPS", true, f},
        {"shared/Level", true, s}, {"Shared/level", true, s}, {"shared/Level/x", false, -1},
        {"odd", false, -1},        {"missing", false, -1},
    };
    for (const auto& row : rows)
    {
        Cache* cache = nullptr;
        String folder;
        dynamic_array<String> files(kMemTempAlloc);
        // No URL is given, so the name alone decides and the older layout is not tried.
        EXPECT_EQ(m_Manager.FindCachedVersion(String(), String(row.name), version, cache, folder, files), row.found) << row.name;
        EXPECT_EQ(cache != nullptr ? cache->GetHandle() : -1, row.cache) << row.name;
        if (row.found)
        {
            EXPECT_EQ(files.size(), 1u) << row.name;
        }
    }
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
    // Lets the index reads end first, so that no reader is walking the folders while the clears
    // delete them.
    while (!m_Manager.IsReady())
        Thread::SleepSeconds(0.001);
    // The list becomes one, two, three, default. A clear that stops at "two" therefore reaches
    // neither "three" nor the default cache.
    m_Manager.MoveCacheAfter(m_Manager.GetDefaultCache(), caches[2]);
    caches[1]->MarkInUse(String(folders[1].c_str()));
    {
        test::ExpectedLogRecords expected(
            {"AssetBundle 'b' with hash '" + std::string(Hash128ToString(version).c_str()) + "' is still in use. "});
        EXPECT_FALSE(m_Manager.ClearCachedVersion(String("b"), version));
    }
    // The call returned false, yet the first cache's copy is gone: deletions made before the stop
    // are not undone.
    EXPECT_FALSE(std::filesystem::exists(folders[0]));
    EXPECT_TRUE(std::filesystem::exists(folders[1]));
    EXPECT_TRUE(std::filesystem::exists(folders[2])) << "after the failing cache: untouched";
    EXPECT_FALSE(m_Manager.ClearCache());
    // The mark was all that held the clear back. Once it is released, the same call passes the
    // second cache and reaches the third.
    caches[1]->ReleaseInUse(String(folders[1].c_str()));
    EXPECT_TRUE(m_Manager.ClearCache());
    EXPECT_FALSE(std::filesystem::exists(folders[2]));
}

TEST_F(CachingListTest, IsReadyWaitsForANewCachesIndexRead)
{
    const std::string path = m_Folder.Join("many");
    // The many folders keep the index read busy long enough for IsReady to be asked while it still
    // runs; with a handful it could be over by then.
    for (int i = 0; i < 3000; ++i)
        WriteWhole(path + "/b/" + std::to_string(i) + "/__data", "x");
    // The default cache must be ready first, so that the false below can only come from the cache
    // added next.
    while (!m_Manager.IsReady())
        Thread::SleepSeconds(0.001);
    m_Manager.AddCache(path.c_str());
    EXPECT_FALSE(m_Manager.IsReady());
    while (!m_Manager.IsReady())
        Thread::SleepSeconds(0.001);
    // 3000 files of one byte each. Their folders are named "0" to "2999" and not by hashes, so the
    // index goes by the weight of the files and not by the form of the name.
    EXPECT_EQ(m_Manager.GetCacheAt(1)->GetUsedBytes(), 3000);
}

// The older layout's folder name is SHA-1 over the URL's last component (up to "?") and the
// hash digits; the names below were computed with Python's hashlib.sha1.
TEST_F(CachingListTest, AnOlderLayoutFolderIsMovedOnceAndAFailedMoveNamesTheTarget)
{
    const Hash128 version = HexToHash128(String("0123456789abcdef0011223344556677"));
    const std::string digits = "0123456789abcdef0011223344556677";
    const std::string defaultPath = m_Manager.GetDefaultCache()->GetPath().c_str();
    // The folder name is spelled out instead of taken from GetLegacyCacheFolderName, so a change
    // to the naming rule fails here instead of changing both sides alike.
    const std::string legacy = defaultPath + "/49dd2e17130005df2f76d699e5f166c64c7ccddf";
    WriteWhole(legacy + "/__data", "old bytes");
    WriteWhole(legacy + "/__info", "-1\n" + std::to_string(Now()) + "\n1\n__data\n");
    const std::string writer = m_Folder.Join("writer");
    // The new cache is made the one for writing, so the move has to cross from the default cache
    // into another.
    m_Manager.SetCurrentCacheForWriting(m_Manager.FindCacheByHandle(m_Manager.AddCache(writer.c_str())));
    const std::string target = writer + "/level/" + digits;

    // A file where the moved folder must go: the move fails and the out folder names the target.
    WriteWhole(target, "in the way");
    Cache* cache = nullptr;
    String folder;
    dynamic_array<String> files(kMemTempAlloc);
    {
        test::ExpectedLogRecords expected({"Unable to move cache file '" + legacy + "' to '" + target + "': destination exists"});
        EXPECT_FALSE(m_Manager.FindCachedVersion(String("https://h/a/level.bundle?v=2"), String(), version, cache, folder, files));
    }
    EXPECT_STREQ(folder.c_str(), target.c_str()) << "the loader deletes the folder named here";
    // A failed move leaves the source whole, which is what allows the retry below to succeed.
    EXPECT_TRUE(std::filesystem::exists(legacy + "/__data"));

    // With the obstacle gone the same call succeeds, so the earlier failure has not been
    // remembered.
    std::filesystem::remove(target);
    ASSERT_TRUE(m_Manager.FindCachedVersion(String("https://h/a/level.bundle?v=2"), String(), version, cache, folder, files));
    EXPECT_EQ(cache, m_Manager.GetCurrentCacheForWriting());
    EXPECT_STREQ(folder.c_str(), target.c_str());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_STREQ(files[0].c_str(), "__data");
    EXPECT_FALSE(std::filesystem::exists(legacy));
    EXPECT_TRUE(std::filesystem::exists(target + "/__data"));
    // Found once: later lookups take the new layout, and a hash of zero has no digits.
    ASSERT_TRUE(m_Manager.FindCachedVersion(String("https://h/a/level.bundle?v=2"), String(), version, cache, folder, files));
    // The older folder no longer exists by now, so this answer can only come from the new layout.
    EXPECT_STREQ(folder.c_str(), target.c_str());
    WriteWhole(defaultPath + "/ea93c7507b836ec421c01a7deed40e13c7a8932f/__data", "zero");
    WriteWhole(defaultPath + "/ea93c7507b836ec421c01a7deed40e13c7a8932f/__info", "-1\n" + std::to_string(Now()) + "\n1\n__data\n");
    // Given a URL, IsVersionCached is more than a query: it moves the older folder just as the
    // lookup does. The next check finds the copy in the writing cache, under the hash written as
    // 32 zeros.
    EXPECT_TRUE(m_Manager.IsVersionCached(String("http://x/level.bundle"), String(), Hash128{}));
    EXPECT_TRUE(std::filesystem::exists(writer + "/level/00000000000000000000000000000000/__data"));
}

// A full clear stops at the cache with a version in use: the caches after it keep theirs.
TEST_F(CachingListTest, ClearingEveryCacheStopsAtAVersionInUse)
{
    const Hash128 version{3, 4};
    std::vector<std::string> folders;
    std::vector<Cache*> caches;
    for (const char* name : {"one", "two", "three"})
    {
        caches.push_back(m_Manager.FindCacheByHandle(m_Manager.AddCache(m_Folder.Join(name).c_str())));
        folders.push_back(MakeVersion(m_Folder.Join(name), "b", version));
    }
    while (!m_Manager.IsReady())
        Thread::SleepSeconds(0.001);
    // The default cache is still at the front and holds no version, so the clear passes it,
    // empties "one" and stops at "two".
    caches[1]->MarkInUse(String(folders[1].c_str()));
    EXPECT_FALSE(m_Manager.ClearCache());
    EXPECT_FALSE(std::filesystem::exists(folders[0]));
    EXPECT_TRUE(std::filesystem::exists(folders[1]));
    EXPECT_TRUE(std::filesystem::exists(folders[2])) << "after the cache that could not clear";
    caches[1]->ReleaseInUse(String(folders[1].c_str()));
}

// These two are called in the started child, where StartPlayer has set both variables.
String ChildCompanyName() { return String(std::getenv("MORIX_CACHING_COMPANY")); }
String ChildProductName() { return String(std::getenv("MORIX_CACHING_PRODUCT")); }
const CompanyProductNames kChildNames = {&ChildCompanyName, &ChildProductName};

// The start of a player of another product, in a process of its own (run by the tests below
// with the product's names and the caching root's variables): it prints what its manager made.
TEST(CachingRootChild, DISABLED_StartAPlayer)
{
    // The names must be in place before the manager is first asked for its default cache, because
    // that cache's folder is named after them.
    SetCompanyProductNames(&kChildNames);
    CachingManager& manager = GetCachingManager();
    Cache* defaultCache = manager.GetDefaultCache();
    std::cout << "path=" << defaultCache->GetPath().c_str() << "\n";
    // Five values in a fixed order: number of caches, first handle, whether the default cache
    // takes the writing, compression, and the size limit. Flags print as 1 or 0, so "1,0,1,1,..."
    // reads as one cache, handle 0, writing, compressed.
    std::cout << "first=" << manager.GetCacheCount() << "," << manager.GetCacheAt(0)->GetHandle() << ","
              << (manager.GetCurrentCacheForWriting() == defaultCache) << "," << manager.GetCompressionEnabled() << ","
              << defaultCache->GetMaximumAvailableDiskSpace() << "\n";
    // Called for its effect and not its result: it makes the default cache's folder on disk, so
    // that the list below and later players can find it.
    defaultCache->GetFullPath(String(), true);
    std::cout << "list=";
    for (Cache* listed : manager.GetCacheFolderList())
        std::cout << listed->GetName().c_str() << ";";
    std::cout << "\n" << std::flush;
    // This program has no clean-up run at exit: the index readers end before the file system.
    for (Cache* listed : manager.GetCacheFolderList())
        listed->FinishIndexReading();
    // The listed caches are objects separate from the default cache, even the one for the same
    // folder, so the default cache needs a call of its own.
    defaultCache->FinishIndexReading();
}

// The lines a started player printed, by key.
std::string StartPlayer(const std::string& company, const std::string& product,
                        const std::vector<std::pair<std::string, std::string>>& variables, const std::string& key)
{
    std::vector<std::pair<std::string, std::string>> environment = variables;
    environment.push_back({"MORIX_CACHING_COMPANY", company});
    environment.push_back({"MORIX_CACHING_PRODUCT", product});
    // "/proc/self/exe" is this test program itself and "files_tests" becomes its own name in the
    // argument list. The child test is disabled so that ordinary runs skip it, hence the flag that
    // lets it run here.
    const test::ChildResult result = test::RunProgram(
        "/proc/self/exe", {"files_tests", "--gtest_also_run_disabled_tests", "--gtest_filter=CachingRootChild.DISABLED_StartAPlayer"},
        environment);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The child's output also holds the test framework's lines, so only a line beginning with the
    // key and "=" counts. For "path" the line "path=/x/Alpha_One" gives "/x/Alpha_One"; without
    // such a line the result is "(no path)", which shows up in the failed comparison.
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return "(no " + key + ")";
}

// Two products side by side in the root under XDG_CACHE_HOME; the second product's start sweeps
// the first's folder once it has expired, keeps a folder stamped after 2038 and those that
// are never swept.
TEST(CachingRoot, TwoProductsShareTheRootAndEachStartSweepsTheOthersExpiredFolders)
{
    test::TempFolder home;
    const std::string xdg = home.Join("xdg");
    const std::string root = xdg + "/morix3d";
    // HOME is redirected too, so that a start which ignored XDG_CACHE_HOME would not write to the
    // real home folder.
    const std::vector<std::pair<std::string, std::string>> variables = {{"XDG_CACHE_HOME", xdg}, {"HOME", home.Join("home")}};
    EXPECT_EQ(StartPlayer("Alpha", "One", variables, "path"), root + "/Alpha_One");
    EXPECT_EQ(StartPlayer("Beta", "Two", variables, "first"), "1,0,1,1,9223372036854775807") << "one cache, handle 0, writing, compressed";
    EXPECT_TRUE(std::filesystem::is_directory(root + "/Alpha_One"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/Beta_Two"));
    EXPECT_EQ(StartPlayer("Beta", "Two", variables, "list"), "Alpha_One;Beta_Two;");

    // The first line is the expiry time. One minute in the past makes the folder due at the next
    // start of any product.
    WriteWhole(root + "/Alpha_One/__info", std::to_string(Now() - 60) + "\n1\n0\n");
    WriteWhole(root + "/Alpha_One/b/00000000000000000000000000000001/__data", "x");
    // 3,000,000,000 is past the largest signed 32-bit time: read as 32 bits it would be expired.
    WriteWhole(root + "/Later_Game/__info", "3000000000\n1\n0\n");
    WriteWhole(root + "/NoInfo_Game/b/__data", "x");
    WriteWhole(root + "/temp/__info", std::to_string(Now() - 60) + "\n1\n0\n");
    WriteWhole(root + "/Temp/__info", std::to_string(Now() - 60) + "\n1\n0\n");
    // Cut to signed 32 bits, 3,000,000,000 would become -1,294,967,296 and "Later_Game" would be
    // swept. "Temp" carries the same expired stamp as "temp" but is neither listed nor removed.
    EXPECT_EQ(StartPlayer("Beta", "Two", variables, "list"), "Beta_Two;Later_Game;NoInfo_Game;");
    EXPECT_FALSE(std::filesystem::exists(root + "/Alpha_One"));
    EXPECT_FALSE(std::filesystem::exists(root + "/temp"));
    EXPECT_TRUE(std::filesystem::exists(root + "/Later_Game/__info"));
    EXPECT_TRUE(std::filesystem::exists(root + "/NoInfo_Game/b/__data"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/Temp")) << "never swept (its entries without a lock are cleaned)";
}

// Without XDG_CACHE_HOME the root is "morix3d" in the home folder's ".cache"; a default cache
// of an earlier naming rule found in the root is used again.
TEST(CachingRoot, TheRootFallsBackToTheHomeFoldersCacheAndKeepsAnEarlierFolderName)
{
    test::TempFolder home;
    const std::vector<std::pair<std::string, std::string>> variables = {{"HOME", home.Path()}};
    const std::string root = home.Path() + "/.cache/morix3d";
    // The started players inherit this process's environment: without the test command's own
    // XDG_CACHE_HOME for these starts.
    const char* kept = std::getenv("XDG_CACHE_HOME");
    // Copied because the text getenv points to may no longer be valid once the environment is
    // changed.
    const std::string keptValue = kept != nullptr ? kept : "";
    unsetenv("XDG_CACHE_HOME");
    // Under the present rule the dot and the colon themselves become underscores: "My.Co" gives
    // "My_Co" and "Game:1" gives "Game_1".
    EXPECT_EQ(StartPlayer("My.Co", "Game:1", variables, "path"), root + "/My_Co_Game_1");
    // In the earlier form the odd character stays and the one after it is replaced: "My.Co" gives
    // "My._o". Once such a folder exists it wins over the present name, so a cache that is already
    // filled stays in use.
    std::filesystem::create_directories(root + "/My._o_Game:_");
    EXPECT_EQ(StartPlayer("My.Co", "Game:1", variables, "path"), root + "/My._o_Game:_");
    // Puts the variable back for the tests that run later in this process.
    if (kept != nullptr)
        setenv("XDG_CACHE_HOME", keptValue.c_str(), 1);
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
    // Together with its neighbours this covers three cases in "Temp": no lock file, a lock file
    // nobody holds, and a lock file held by a running process. Only the last may survive the
    // sweep.
    WriteWhole(root.Join("Temp/00000000000000000000000000000002/__lock"), "");
    const std::string held = root.Join("Temp/00000000000000000000000000000003");
    WriteWhole(held + "/__lock", "");
    // A running writer elsewhere: util-linux flock holds the lock in its own process. It runs
    // its command as a child of its own, which would outlive flock's kill and hold the test's
    // output open for its 30 seconds: the two are a process group, killed together.
    const pid_t holder = fork();
    if (holder == 0)
    {
        // Both the child and the parent set the process group. Whichever runs first, the group
        // exists before the parent goes on, and the kill below depends on it.
        setpgid(0, 0);
        execl("/usr/bin/flock", "flock", (held + "/__lock").c_str(), "sleep", "30", static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit leaves without running the exit handlers copied from
        // the test process.
        _exit(127);
    }
    setpgid(holder, holder);
    // The sweep must not start before the lock is really held; otherwise the folder would look
    // abandoned and be deleted.
    while (!IsFileLocked(String((held + "/__lock").c_str())))
        Thread::SleepSeconds(0.005);

    const pid_t starter = fork();
    if (starter == 0)
    {
        bool started = false;
        {
            // The inner block destroys the manager before _exit, which runs no destructors of
            // local objects.
            CachingManager other;
            other.Initialize(String(root.Path().c_str()));
            started = other.GetCacheCount() == 1;
        }
        _exit(started ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(starter, &status, 0), starter);
    // Exit code 0 means that the other process ended normally and its manager held exactly one
    // cache.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists(root.Join("Expired_Game")));
    EXPECT_FALSE(std::filesystem::exists(root.Join("temp"))) << "lower-case temp is a cache";
    EXPECT_TRUE(std::filesystem::exists(root.Join("Live_Game")));
    EXPECT_TRUE(std::filesystem::exists(root.Join("NoInfo_Game/b/__data")));
    EXPECT_TRUE(std::filesystem::exists(root.Join("Temp")));
    EXPECT_FALSE(std::filesystem::exists(root.Join("Temp/00000000000000000000000000000001")));
    EXPECT_FALSE(std::filesystem::exists(root.Join("Temp/00000000000000000000000000000002"))) << "an unlocked lock file";
    EXPECT_TRUE(std::filesystem::exists(held)) << "a running writer's folder stays";
    // A negative number signals the whole process group, so both flock and its sleep end. Only
    // flock is a child of this process, so it is the one to wait for.
    kill(-holder, SIGKILL);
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
    // Written after Initialize, so the list below has to come from what is on disk when it is
    // asked for.
    WriteWhole(root.Join("Other_Game/__info"), std::to_string(Now() + 1000) + "\n1\n0\n");
    ASSERT_FALSE(manager.GetDefaultCache()->GetFullPath(String(), true).empty()) << "as the first download makes it";
    const dynamic_array<Cache*>& list = manager.GetCacheFolderList();
    ASSERT_EQ(list.size(), 2u);
    std::vector<std::string> names = {list[0]->GetName().c_str(), list[1]->GetName().c_str()};
    std::vector<std::string> expected = {GetDefaultCacheFolderName().c_str(), "Other_Game"};
    // The default folder's name depends on the product names and may sort before or after
    // "Other_Game", so the expected order is worked out here.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    for (Cache* cache : list)
        EXPECT_NE(cache, manager.GetDefaultCache()) << "separate objects";
    EXPECT_TRUE(manager.ClearCache());
    // The same list object is handed back each time, so a reference kept from an earlier call
    // shows what the latest call left in it.
    EXPECT_EQ(&manager.GetCacheFolderList(), &list);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
