/*
 * Exercises the on-disk file cache by building version folders in a temporary folder, running a
 * Cache on them and comparing return values, disk contents and log records with expectations. A
 * separate Python model, run as a child process that answers in JSON, reads and writes the same
 * info files and so checks the formats independently. The CacheTest fixture owns the caches that
 * tests make through it; an index read is started with ReadCacheIndex and then waited for with
 * WaitReady before its results are examined. CacheTwoProcessTest adds a forked child that holds a
 * version in use, with two pipes keeping the processes in step. The CacheNaming tests need no
 * folder and check name derivation and the lazily opened SHA-1 library.
 */
#include "Runtime/Files/Caching/Cache.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Files/Caching/Sha1Library.h"
#include "Runtime/Files/FileUtilities.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const char kModel[] = MORIX_CACHE_FILES_MODEL;

// Single quotes stop the shell from interpreting characters such as the ?, = and backslash in the
// test URLs. The text must not contain a single quote itself, since nothing is escaped.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

// Runs the Python model and returns its one line of JSON.
std::string RunModel(const std::string& arguments)
{
    const std::string command = "/usr/bin/python3 " + Quote(kModel) + " " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    // The empty result makes Field return "<missing>", so a pipe that can't be opened shows up as
    // a failed comparison in the calling test.
    if (pipe == nullptr)
        return std::string();
    std::string output;
    char buffer[512];
    // A line longer than the buffer arrives in pieces of up to 511 characters, which the appends
    // join again.
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    pclose(pipe);
    return output;
}

// The raw text of a JSON field ("true", "123", "null", "[...]").
std::string Field(const std::string& json, const std::string& name)
{
    // The lookup needs exactly one space after the colon, which is how Python's json module writes
    // by default. For {"ok": true, "time": 5} and the name time, the value starts at 5 and ends
    // before the closing brace, giving "5".
    const std::string key = "\"" + name + "\": ";
    const size_t at = json.find(key);
    if (at == std::string::npos)
        return "<missing>";
    size_t start = at + key.size();
    size_t end = start;
    // Arrays and strings keep their brackets or quotes, so expected values have to include them.
    // An array ends at the first closing bracket and a string at the next quote, with no handling
    // of nesting or escapes.
    if (json[start] == '[')
        end = json.find(']', start) + 1;
    else if (json[start] == '"')
        end = json.find('"', start + 1) + 1;
    else
        while (end < json.size() && json[end] != ',' && json[end] != '}')
            ++end;
    return json.substr(start, end - start);
}

// A file that can't be opened gives an empty string. Tests that pass the result to std::stoll then
// fail with an exception, and those that take its size see 0.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteWhole(const std::string& path, const std::string& text)
{
    // The parent folders are created first because an ofstream creates the file but no folders.
    // The stream is a temporary, so the text is flushed and closed by the end of the statement and
    // can be read back at once.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Uses the ", " separator of the model's JSON, so that one expected string can be compared with
// both the engine's names and the model's.
std::string NamesJson(const dynamic_array<String>& names)
{
    std::string json = "[";
    for (size_t i = 0; i < names.size(); ++i)
        json += std::string(i ? ", " : "") + "\"" + names[i].c_str() + "\"";
    return json + "]";
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// Starts just after a second boundary, so the next few hundred milliseconds share one second.
int64_t AtFreshSecond()
{
    // Polls every 5 ms until the clock's second changes. Without this a test could start at the
    // end of a second, and an age computed a moment later would be one larger.
    const int64_t start = Now();
    while (Now() == start)
        Thread::SleepSeconds(0.005);
    return Now();
}

class CacheTest : public test::TempFolderTest
{
protected:
    // The caches go before the base fixture's teardown because releasing one can still write its
    // info file into the temporary folder.
    void TearDown() override
    {
        for (Cache* cache : m_Caches)
            cache->Release();
        test::TempFolderTest::TearDown();
    }
    // The fixture takes over the release of the returned cache, so a test must not release it
    // itself. The path is set, but no index read is started.
    Cache* MakeCache(const std::string& path)
    {
        Cache* cache = MORIX_NEW(Cache, kMemCachingManager, kMemCachingManager);
        cache->SetPath(String(path.c_str()));
        m_Caches.push_back(cache);
        return cache;
    }
    // Polls without a time limit. A new cache reports not ready, so ReadCacheIndex has to be
    // called first or this loops forever.
    static void WaitReady(Cache* cache)
    {
        while (!cache->IsReady())
            Thread::SleepSeconds(0.001);
    }
    // A version folder with "__data" of the size and a version info file with the time.
    std::string MakeVersion(const std::string& relative, size_t size, int64_t time)
    {
        const std::string folder = m_Folder.Join(relative);
        WriteWhole(folder + "/__data", std::string(size, 'd'));
        dynamic_array<String> names(kMemTempAlloc);
        names.push_back(String("__data"));
        // The return value is the number of bytes written. An entry made here therefore counts the
        // data size plus the size of its __info file, which is why tests expect more used bytes
        // than the size they pass.
        EXPECT_GT(WriteVersionInfo(String(folder.c_str()), names, time), 0);
        return folder;
    }
    std::vector<Cache*> m_Caches;
};

TEST_F(CacheTest, ConstructionTakesTheNextHandleAndTheStatedDefaults)
{
    // Read before the first cache is made; the test relies on no other cache being constructed
    // until the second one has its handle.
    const int32_t next = PeekNextCacheHandle();
    Cache* first = MakeCache(m_Folder.Path());
    Cache* second = MakeCache(m_Folder.Path());
    EXPECT_EQ(first->GetHandle(), next);
    EXPECT_EQ(second->GetHandle(), next + 1);
    EXPECT_EQ(first->GetExpirationTime(), 2147483647);
    // The delay is in seconds, as it is added to the current time: 12960000 is 150 days of 86400
    // seconds.
    EXPECT_EQ(first->GetExpirationDelay(), 12960000);
    EXPECT_FALSE(first->IsReady());
    EXPECT_EQ(first->GetMemoryLabel(), kMemCachingManager);
    EXPECT_EQ(first->GetUsedBytes(), 0);
}

// Both files written by the engine read the same in the model, and the model's files read
// the same in the engine.
TEST_F(CacheTest, InfoFilesRoundTripWithTheIndependentModel)
{
    const std::string folder = m_Folder.MakeFolder("v");
    // The last value is above 2147483647, the largest signed 32-bit number, so it would not
    // survive a 32-bit time anywhere along the way.
    const int64_t times[] = {1700000000, 0, 2208988800 /* 2040 */};
    for (const int64_t time : times)
    {
        dynamic_array<String> names(kMemTempAlloc);
        names.push_back(String("__data"));
        names.push_back(String("1.cache"));
        const int32_t bytes = WriteVersionInfo(String(folder.c_str()), names, time);
        EXPECT_EQ(bytes, static_cast<int32_t>(ReadWhole(folder + "/__info").size()));
        const std::string json = RunModel("read-version " + Quote(folder + "/__info"));
        EXPECT_EQ(Field(json, "version"), "true") << json;
        EXPECT_EQ(Field(json, "ok"), "true") << json;
        EXPECT_EQ(Field(json, "time"), std::to_string(time)) << json;
        EXPECT_EQ(Field(json, "names"), "[\"__data\", \"1.cache\"]") << json;

        // The model overwrites the engine's file with a different second name, so the read below
        // can't pass on what the engine wrote. The variable read starts at -5, which is none of
        // the times, to expose an output that was never set.
        RunModel("write-version " + Quote(folder + "/__info") + " " + std::to_string(time) + " __data other");
        int64_t read = -5;
        dynamic_array<String> readNames(kMemTempAlloc);
        ASSERT_TRUE(ReadVersionInfo(String(folder.c_str()), &read, &readNames));
        EXPECT_EQ(read, time) << "a time after 2038 reads back whole";
        EXPECT_EQ(NamesJson(readNames), "[\"__data\", \"other\"]");
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/__info.new")) << "the temporary file was renamed over";

    // The cache info file the index read writes, against the model's reader.
    Cache* cache = MakeCache(m_Folder.Join("c"));
    std::filesystem::create_directories(m_Folder.Join("c"));
    const int64_t start = Now();
    // Both ages, 1000 and 2000 seconds, are far below the default delay, so neither version
    // expires and the smaller time, start - 2000, must end up as the third line of the cache info
    // file.
    MakeVersion("c/b/00000000000000000000000000000001", 10, start - 1000);
    MakeVersion("c/b/00000000000000000000000000000002", 10, start - 2000);
    cache->ReadCacheIndex(true);
    WaitReady(cache);
    const std::string json = RunModel("read-cache " + Quote(m_Folder.Join("c/__info")));
    EXPECT_EQ(Field(json, "ok"), "true") << json;
    const int64_t expiration = std::stoll(Field(json, "expiration"));
    // The expiration is the time of writing plus the delay. That moment lies somewhere between
    // start and now, so a range is checked and not one value.
    EXPECT_GE(expiration, start + 12960000);
    EXPECT_LE(expiration, Now() + 12960000);
    const std::string text = ReadWhole(m_Folder.Join("c/__info"));
    EXPECT_EQ(text, std::to_string(expiration) + "\n1\n" + std::to_string(start - 2000) + "\n") << "the oldest last-used time";

    // The model's file, a time after 2038 among them, is what the next read keeps.
    RunModel("write-cache " + Quote(m_Folder.Join("c/__info")) + " 2208988800 0");
    Cache* again = MakeCache(m_Folder.Join("c"));
    again->ReadCacheIndex(false);
    // Checked with no WaitReady, so the info file's expiration has to be taken over before
    // ReadCacheIndex returns.
    EXPECT_EQ(again->GetExpirationTime(), 2208988800);
}

TEST_F(CacheTest, CacheInfoRowsAndAnEmptyCacheGetsOneAfterItsFirstRead)
{
    Cache* cache = MakeCache(m_Folder.Path());
    const int64_t start = Now();
    cache->ReadCacheIndex(true);
    WaitReady(cache);
    const std::string text = ReadWhole(m_Folder.Join("__info"));
    // std::stoll stops at the first newline and so yields just the first line, the expiration.
    const int64_t expiration = std::stoll(text);
    EXPECT_GE(expiration, start + 12960000);
    EXPECT_LE(expiration, Now() + 12960000);
    EXPECT_EQ(text, std::to_string(expiration) + "\n1\n0\n") << "no entries: oldest 0";

    // The lines are the expiration, a number that must be 1, and the oldest last-used time. The
    // expiration is taken as soon as it is read: "5, 0, 7" fails on its second line yet leaves 5.
    // The expiration alone is accepted, but once the 1 follows, the third line is required. Blank
    // lines are skipped.
    const struct
    {
        const char* text;
        bool ok;
        int64_t expiration; // -1: unchanged (now + delay)
    } rows[] = {
        {"5\n0\n7\n", false, 5},
        {"5\n1\n7\n", true, 5},
        {"5\n1\n", false, 5},
        {"5\n", true, 5},
        {"\n\n9\n\n1\n\n3\n", true, 9},
        {"", false, -1},
        {"2208988800\n1\n0\n", true, 2208988800},
    };
    for (const auto& row : rows)
    {
        WriteWhole(m_Folder.Join("__info"), row.text);
        // Reset for each row, so that a read that sets no expiration leaves -1 and not the value
        // of the row before.
        cache->SetExpirationTime(-1);
        EXPECT_EQ(cache->ReadInfoFile(), row.ok) << row.text;
        EXPECT_EQ(cache->GetExpirationTime(), row.expiration) << row.text;
        const std::string json = RunModel("read-cache " + Quote(m_Folder.Join("__info")));
        EXPECT_EQ(Field(json, "ok"), row.ok ? "true" : "false") << "the model agrees: " << row.text;
    }
}

TEST_F(CacheTest, VersionInfoRowsAgreeWithTheModel)
{
    // The lines are -1, the last-used time, the number of names, then the names. A wrong first
    // line stops the read before the time is set, while a bad count fails after it. A count of 0
    // still needs a line after it: with __data there the read succeeds with no names, without it
    // the read fails. Lines beyond the count are ignored.
    const struct
    {
        const char* text;
        bool ok;
        int64_t time; // -1: not set
        const char* names;
    } rows[] = {
        {"-1\n100\n1\n__data\n", true, 100, "[\"__data\"]"},
        {"-1\n100\n0\n__data\n", true, 100, "[]"},
        {"-1\n100\n0\n", false, 100, "[]"},
        {"-1\n100\n2\n__data\n", false, 100, "[\"__data\"]"},
        {"5\n100\n1\n__data\n", false, -1, "[]"},
        {"-1\n\n100\n\n1\n__data\n", true, 100, "[\"__data\"]"},
        {"-1\n100\n1\n__data\nextra\n", true, 100, "[\"__data\"]"},
        {"-1\n100\n-3\n__data\n", false, 100, "[]"},
        {"-1\n100\n99999999999\n__data\n", false, 100, "[]"},
        {"-1\n2208988800\n1\n__data\n", true, 2208988800, "[\"__data\"]"},
        {"-1\n", false, -1, "[]"},
        {"", false, -1, "[]"},
    };
    const std::string folder = m_Folder.Path();
    for (const auto& row : rows)
    {
        WriteWhole(folder + "/__info", row.text);
        int64_t time = -1;
        dynamic_array<String> names(kMemTempAlloc);
        EXPECT_EQ(ReadVersionInfo(String(folder.c_str()), &time, &names), row.ok) << row.text;
        EXPECT_EQ(time, row.time) << row.text;
        // The time is compared for failed reads too, but the names just for successful ones, so
        // the names column of a failing row is not checked.
        if (row.ok)
        {
            EXPECT_EQ(NamesJson(names), row.names) << row.text;
        }
        const std::string json = RunModel("read-version " + Quote(folder + "/__info"));
        EXPECT_EQ(Field(json, "ok"), row.ok ? "true" : "false") << "the model agrees: " << row.text << json;
        if (row.ok)
        {
            EXPECT_EQ(Field(json, "names"), row.names) << row.text;
        }
    }
}

// A version last used exactly the delay ago stays; one a second older goes; a folder of
// empty files is no entry; a version without an info file stays with time 0.
TEST_F(CacheTest, TheIndexReadExpiresOldVersionsAndSkipsEmptyFolders)
{
    const int32_t delay = 1000;
    // The two versions below sit on either side of the limit, 1000 and 1001 seconds old. If the
    // clock moved on before the read judged them, the first would expire as well; the assertion
    // after the read tells that case from a real failure.
    const int64_t now = AtFreshSecond();
    const std::string kept = MakeVersion("b/00000000000000000000000000000001", 10, now - delay);
    const std::string expired = MakeVersion("b/00000000000000000000000000000002", 10, now - delay - 1);
    // Three special cases: a version with data but no info file counts with time 0, a folder
    // holding nothing but an empty __lock has size 0 and gives no entry, and a plain file directly
    // in the cache folder is not counted.
    WriteWhole(m_Folder.Join("b/00000000000000000000000000000003/__data"), "12345");
    WriteWhole(m_Folder.Join("b/00000000000000000000000000000004/__lock"), "");
    WriteWhole(m_Folder.Join(".hidden/00000000000000000000000000000005/__data"), "x");
    WriteWhole(m_Folder.Join("loose"), "not counted");
    Cache* cache = MakeCache(m_Folder.Path());
    // Must come before the index read, which judges the ages by this delay.
    cache->SetExpirationDelay(delay);
    cache->ReadCacheIndex(true);
    WaitReady(cache);
    ASSERT_EQ(Now(), now) << "the read crossed a second boundary";
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_FALSE(std::filesystem::exists(expired));
    dynamic_array<CacheEntry> entries(kMemTempAlloc);
    cache->GetEntries(entries);
    std::vector<std::string> folders;
    // Folder, time and size are joined into one text, such as a path ending in "@0#5" for five
    // bytes with no known time, so that a single comparison covers the fields and the order of the
    // entries. The two with time 0 come before the kept one.
    for (const CacheEntry& entry : entries)
        folders.push_back(std::string(entry.folder.c_str()) + "@" + std::to_string(entry.lastUsed) + "#" + std::to_string(entry.size));
    const int64_t keptSize = 10 + static_cast<int64_t>(ReadWhole(kept + "/__info").size());
    const std::vector<std::string> expected = {
        m_Folder.Join(".hidden/00000000000000000000000000000005") + "@0#1",
        m_Folder.Join("b/00000000000000000000000000000003") + "@0#5",
        kept + "@" + std::to_string(now - delay) + "#" + std::to_string(keptSize),
    };
    EXPECT_EQ(folders, expected);
    EXPECT_EQ(cache->GetUsedBytes(), 1 + 5 + keptSize);
}

TEST_F(CacheTest, DestroyingTheCacheStopsTheIndexReadAndStillWritesTheInfoFile)
{
    const int64_t old = Now() - 20000000;
    // The large number of folders keeps the reader busy well past the Release that follows at
    // once. With few folders it could finish first, and nothing would show that it was stopped.
    for (int i = 0; i < 10000; ++i)
    {
        char name[64];
        std::snprintf(name, sizeof name, "b/%032x/__info", i);
        WriteWhole(m_Folder.Join(name), "-1\n" + std::to_string(old) + "\n0\n");
    }
    // Made directly and not with MakeCache, because this test releases the cache itself and
    // TearDown would release it a second time.
    Cache* cache = MORIX_NEW(Cache, kMemCachingManager, kMemCachingManager);
    cache->SetPath(String(m_Folder.Path().c_str()));
    cache->ReadCacheIndex(true);
    cache->Release();
    size_t left = 0;
    for (const auto& item : std::filesystem::directory_iterator(m_Folder.Join("b")))
        left += item.is_directory() ? 1 : 0;
    EXPECT_GT(left, 0u) << "the reader stopped before reaching every expired folder";
    EXPECT_TRUE(std::filesystem::exists(m_Folder.Join("__info")));
}

TEST_F(CacheTest, TheExpirationDelayIsClampedAndRenewsTheExpiration)
{
    Cache* cache = MakeCache(m_Folder.Path());
    {
        test::ExpectedLogRecords expected({"Cache expiration may not be higher then 12960000"});
        cache->SetExpirationDelay(12960001);
    }
    EXPECT_EQ(cache->GetExpirationDelay(), 12960000);
    const int64_t before = Now();
    cache->SetExpirationDelay(60);
    EXPECT_EQ(cache->GetExpirationDelay(), 60);
    // No index read happens in this test, so the file exists because SetExpirationDelay writes it
    // straight away, with the current time plus the new delay on its first line.
    const int64_t line = std::stoll(ReadWhole(m_Folder.Join("__info")));
    EXPECT_GE(line, before + 60);
    EXPECT_LE(line, Now() + 60);
    cache->SetExpirationDelay(-5);
    EXPECT_EQ(cache->GetExpirationDelay(), -5) << "smaller values are stored as given";
}

TEST_F(CacheTest, SpaceFreeIsTheSmallerOfTheLimitAndTheDisk)
{
    MakeVersion("b/00000000000000000000000000000001", 100, Now());
    Cache* cache = MakeCache(m_Folder.Path());
    cache->ReadCacheIndex(true);
    WaitReady(cache);
    ASSERT_GT(cache->GetUsedBytes(), 100);
    // The limit leaves maximum minus used, and never less than 0: more than 100 bytes are used, so
    // a maximum of 50 gives 0, and a maximum of used + 7 gives 7.
    cache->SetMaximumAvailableDiskSpace(50);
    EXPECT_EQ(cache->GetSpaceFree(), 0) << "used above the maximum";
    cache->SetMaximumAvailableDiskSpace(cache->GetUsedBytes() + 7);
    EXPECT_EQ(cache->GetSpaceFree(), 7);

    // With the largest 64-bit value the limit can no longer be the smaller one, so GetSpaceFree
    // has to answer with the disk's free space.
    cache->SetMaximumAvailableDiskSpace(9223372036854775807LL);
    // Other programs write to the disk meanwhile: the engine's answer lies between two
    // readings of the model, with some slack.
    const int64_t first = std::stoll(Field(RunModel("statvfs " + Quote(m_Folder.Path())), "available"));
    const int64_t free = cache->GetSpaceFree();
    const int64_t second = std::stoll(Field(RunModel("statvfs " + Quote(m_Folder.Path())), "available"));
    // 64 << 20 is 67108864 bytes, or 64 MiB.
    const int64_t slack = 64 << 20;
    EXPECT_GE(free, std::min(first, second) - slack);
    EXPECT_LE(free, std::max(first, second) + slack);
}

TEST_F(CacheTest, FreeSpaceChangesNothingWhenEveryEntryIsInUse)
{
    const int64_t now = Now();
    const std::string a = MakeVersion("b/00000000000000000000000000000001", 100, now - 10);
    const std::string b = MakeVersion("b/00000000000000000000000000000002", 100, now - 5);
    Cache* cache = MakeCache(m_Folder.Path());
    cache->ReadCacheIndex(true);
    WaitReady(cache);
    const int64_t used = cache->GetUsedBytes();
    cache->MarkInUse(String(a.c_str()));
    // Marking the same folder twice must not be counted twice: further down, one ReleaseInUse
    // frees it and a second returns false.
    cache->MarkInUse(String(a.c_str()));
    cache->MarkInUse(String(b.c_str()));
    // A maximum equal to the used bytes leaves 0 free, so even a request for 10 bytes needs an
    // eviction, which fails while both versions are in use.
    cache->SetMaximumAvailableDiskSpace(used);
    EXPECT_FALSE(cache->FreeSpace(10));
    EXPECT_EQ(cache->GetUsedBytes(), used);
    EXPECT_TRUE(std::filesystem::exists(a) && std::filesystem::exists(b));
    // With a delay of 0 both versions are old enough to go. ClearExpired passes over those in use
    // and still reports success, whereas ClearCache below returns false when something had to
    // stay.
    EXPECT_TRUE(cache->ClearExpired(0));
    EXPECT_TRUE(std::filesystem::exists(a) && std::filesystem::exists(b)) << "in use: not expired away";
    EXPECT_FALSE(cache->ClearCache());
    EXPECT_TRUE(cache->ReleaseInUse(String(a.c_str())));
    EXPECT_FALSE(cache->ReleaseInUse(String(a.c_str()))) << "one record per folder";
    EXPECT_TRUE(cache->FreeSpace(10));
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_TRUE(std::filesystem::exists(b)) << "enough was free after the first";
    EXPECT_TRUE(cache->ReleaseInUse(String(b.c_str())));
    EXPECT_TRUE(cache->ClearCache());
    // ClearCache removes the info file and the bundle folder b too, not just the version folders.
    EXPECT_TRUE(std::filesystem::is_empty(m_Folder.Path()));
    EXPECT_EQ(cache->GetUsedBytes(), 0);
}

TEST_F(CacheTest, ReadOnlyCachesClearNothingButExpireAsAnyOther)
{
    const std::string a = MakeVersion("b/00000000000000000000000000000001", 100, Now() - 100);
    Cache* cache = MakeCache(m_Folder.Path());
    cache->SetReadOnly(true);
    cache->ReadCacheIndex(true);
    WaitReady(cache);
    EXPECT_FALSE(std::filesystem::exists(m_Folder.Join("__info"))) << "a read-only cache writes no info file";
    // For a read-only cache the clearing calls report success without deleting. ClearExpired is
    // different: the version is 100 seconds old, so a delay of 10 removes it.
    EXPECT_TRUE(cache->ClearCache());
    EXPECT_TRUE(cache->ClearCachedVersion(String("b"), Hash128{1, 0}));
    EXPECT_TRUE(cache->ClearCachedVersions(String("b"), Hash128(), false));
    EXPECT_TRUE(std::filesystem::exists(a));
    EXPECT_TRUE(cache->ClearExpired(10));
    EXPECT_FALSE(std::filesystem::exists(a));
}

TEST(CacheNaming, RelativePathsAndLegacyNames)
{
    const Hash128 zero;
    const Hash128 version = HexToHash128(String("0123456789abcdef00112233445566ff"));
    const std::string hex = "0123456789abcdef00112233445566ff";
    const struct
    {
        const char* url;
        const char* name;
        const Hash128& hash;
        std::string path;
    } rows[] = {
        {"files\\Bundle.pack?v=3", "", zero, "Bundle/" + std::string(32, '0')},
        {"files\\Bundle.pack?v=3", "Other.pack", zero, "Other/" + std::string(32, '0')},
        {"https://host/a/props.bundle?x=1.y", "", version, "props/" + hex},
        {"https://host/a/", "a/b.bundle", version, "a/b/" + hex},
        {"https://host/a/", "level.v2.bundle", version, "level.v2/" + hex},
        {"https://host/a/noext", "", version, "noext/" + hex},
    };
    for (const auto& row : rows)
        EXPECT_EQ(GetCachedVersionRelativePath(String(row.url), String(row.name), row.hash).c_str(), row.path)
            << row.url << " " << row.name;

    const struct
    {
        const char* url;
        const Hash128& hash;
        std::string hex;
    } legacy[] = {
        {"https://host/a/props.bundle?x=1", version, hex},
        {"https://host/a/props.bundle", zero, std::string(32, '0')},
        {"files\\Bundle.pack?v=3", version, hex},
        {"", zero, std::string(32, '0')},
    };
    for (const auto& row : legacy)
    {
        const std::string json = RunModel("legacy-name " + Quote(row.url) + " " + row.hex);
        // Field returns a string with its quotes, so the engine's name is wrapped in quotes before
        // the comparison.
        EXPECT_EQ("\"" + std::string(GetLegacyCacheFolderName(String(row.url), row.hash).c_str()) + "\"", Field(json, "name")) << row.url;
    }
}

// libcrypto opened at the first older-version name: the SHA-1 of "abc" through the table is the
// standard's test vector; a library that is missing or is not libcrypto gives no table and one
// error naming the feature and the reason.
TEST(CacheNaming, TheSha1LibraryOpensAtItsFirstUseOrSaysWhyNot)
{
    {
        // The capture has to exist before the library is opened, or records logged while opening
        // would escape the check at the end.
        test::LogCapture capture;
        FirstUseLibrary<Sha1Functions> library = Sha1LibraryNamed("libcrypto.so.3");
        const Sha1Functions* sha1 = library.Get();
        ASSERT_NE(sha1, nullptr);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        ASSERT_EQ(sha1->EVP_Digest("abc", 3, digest, &length, sha1->EVP_sha1(), nullptr), 1);
        ASSERT_EQ(length, 20u);
        std::string hex;
        // Each byte becomes two digits, the high four bits first: 0xa9 gives "a" and then "9".
        for (unsigned int i = 0; i < length; ++i)
            hex += "0123456789abcdef"[digest[i] >> 4], hex += "0123456789abcdef"[digest[i] & 15];
        EXPECT_EQ(hex, "a9993e364706816aba3e25717850c26c9cd0d89d");
        EXPECT_TRUE(capture.Records().empty());
    }
    // The two ways to fail: a library that can't be loaded, and the C math library, which loads
    // but lacks the function looked up in it.
    const std::pair<const char*, const char*> cases[] = {
        {"libmorix-no-such-crypto.so.3", "libmorix-no-such-crypto.so.3 could not be loaded"},
        {"libm.so.6", "libm.so.6 has no function EVP_Digest"},
    };
    for (const auto& [name, reason] : cases)
    {
        SCOPED_TRACE(name);
        test::LogCapture capture;
        FirstUseLibrary<Sha1Functions> library = Sha1LibraryNamed(name);
        EXPECT_EQ(library.Get(), nullptr);
        // Asked twice on purpose: the failure must be remembered, so that one message is logged
        // and not two.
        EXPECT_EQ(library.Get(), nullptr);
        const std::vector<std::string> messages = capture.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("SHA-1 of cache folder names is not available"), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(reason), std::string::npos) << messages[0];
    }
}

// Bundle names come from scripts: none may reach outside the cache folder.
TEST_F(CacheTest, NamesThatLeaveTheCacheFolderAreRefused)
{
    // The cache gets a subfolder, so that victim lies beside it within the temporary folder and
    // "../victim" names a real folder that could be deleted.
    const std::string cacheFolder = m_Folder.MakeFolder("cache");
    const std::string outside = MakeVersion("victim/00000000000000000000000000000001", 10, Now());
    MakeVersion("cache/inner/00000000000000000000000000000001", 10, Now());
    Cache* cache = MakeCache(cacheFolder);
    const char* const hostile[] = {"../victim", "inner/../../victim", "/tmp/victim", "..\\victim.bundle"};
    for (const char* name : hostile)
    {
        test::ExpectedLogRecords expected({"leaves the cache folder"});
        EXPECT_FALSE(cache->ClearCachedVersions(String(name), Hash128(), false)) << name;
        EXPECT_FALSE(cache->ClearCachedVersion(String(name), Hash128{1, 0})) << name;
        String full;
        dynamic_array<String> names(kMemTempAlloc);
        EXPECT_FALSE(cache->FindCachedVersion(GetCachedVersionRelativePath(String(), String(name), Hash128{1, 0}), full, names));
        dynamic_array<Hash128> hashes(kMemTempAlloc);
        // There is no return value to check here, so a refusal shows as an array that stays empty.
        cache->GetCachedVersions(String(name), hashes);
        EXPECT_TRUE(hashes.empty()) << name;
    }
    EXPECT_TRUE(std::filesystem::exists(outside));
    // Names such as "." and "inner/../" lead back to the cache folder itself. Clearing there would
    // take in the other bundles, so the inner version must still exist afterwards.
    for (const char* name : {"", ".", "inner/../", "..\\victim"})
    {
        test::ExpectedLogRecords expected({"leaves the cache folder"});
        EXPECT_FALSE(cache->ClearCachedVersions(String(name), Hash128(), false)) << name << ": the cache folder itself";
    }
    EXPECT_TRUE(std::filesystem::exists(m_Folder.Join("cache/inner/00000000000000000000000000000001")));
    EXPECT_TRUE(cache->ClearCachedVersions(String("./inner"), Hash128(), false)) << "stays inside";
    EXPECT_FALSE(std::filesystem::exists(m_Folder.Join("cache/inner/00000000000000000000000000000001")));
}

TEST_F(CacheTest, CachedVersionsAreMergedSortedOnce)
{
    std::filesystem::create_directories(m_Folder.Join("b/ff000000000000000000000000000001"));
    // This folder and the next differ only in the case of the last digit. They are separate
    // folders on a case-sensitive file system but parse to the same hash, which must be listed
    // once.
    std::filesystem::create_directories(m_Folder.Join("b/0100000000000000000000000000000F"));
    std::filesystem::create_directories(m_Folder.Join("b/0100000000000000000000000000000f"));
    Cache* cache = MakeCache(m_Folder.Path());
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    // An entry already in the array has to survive the call and be sorted in with those found on
    // disk, between the 01 and the ff hash.
    hashes.push_back(HexToHash128(String("02000000000000000000000000000000")));
    cache->GetCachedVersions(String("b.bundle"), hashes);
    std::vector<std::string> texts;
    for (const Hash128& hash : hashes)
        texts.push_back(Hash128ToString(hash).c_str());
    const std::vector<std::string> expected = {"0100000000000000000000000000000f", "02000000000000000000000000000000",
                                               "ff000000000000000000000000000001"};
    EXPECT_EQ(texts, expected);
}

// A second process holds a version in use through its own cache on the same folder.
class CacheTwoProcessTest : public CacheTest
{
protected:
    // Forks a child that marks the folder in use, and returns once the child's first byte arrives,
    // so the lock is held by then. The child then waits for one byte to release the folder and
    // another to exit; ReleaseHolder and EndHolder send them in that order.
    pid_t StartHolder(const std::string& folder)
    {
        EXPECT_EQ(pipe(m_Ready), 0);
        EXPECT_EQ(pipe(m_Release), 0);
        const pid_t child = fork();
        if (child == 0)
        {
            Cache* cache = MORIX_NEW(Cache, kMemCachingManager, kMemCachingManager);
            cache->SetPath(String(m_Folder.Path().c_str()));
            cache->MarkInUse(String(folder.c_str()));
            (void)!write(m_Ready[1], "y", 1);
            char ignored;
            (void)!read(m_Release[0], &ignored, 1);
            cache->ReleaseInUse(String(folder.c_str()));
            (void)!write(m_Ready[1], "r", 1);
            (void)!read(m_Release[0], &ignored, 1);
            // _exit skips the exit handlers and stream flushing inherited from the parent, and
            // keeps the child from returning into the test and running the fixture's teardown on
            // the shared folder.
            _exit(0);
        }
        char answer = 0;
        EXPECT_EQ(read(m_Ready[0], &answer, 1), 1);
        return child;
    }
    // Waits for the child's "r", which is written after its ReleaseInUse, so the lock is already
    // gone when this returns.
    void ReleaseHolder()
    {
        (void)!write(m_Release[1], "x", 1);
        char answer = 0;
        EXPECT_EQ(read(m_Ready[0], &answer, 1), 1);
        EXPECT_EQ(answer, 'r');
    }
    // Call after ReleaseHolder: the byte sent here is the second one the child waits for. Waiting
    // for the child's end also keeps it from staying behind as a zombie.
    void EndHolder(pid_t child)
    {
        (void)!write(m_Release[1], "x", 1);
        int status = 0;
        waitpid(child, &status, 0);
        for (int* pair : {m_Ready, m_Release})
        {
            close(pair[0]);
            close(pair[1]);
        }
    }
    // Returns 0 when the lock could be taken. With -n the tool fails at once and does not wait
    // when another process holds it.
    static int FlockTool(const std::string& path) { return std::system(("flock -n " + Quote(path) + " true").c_str()); }

    // m_Ready carries bytes from the child to the parent and m_Release from the parent to the
    // child; index 0 is the read end and index 1 the write end.
    int m_Ready[2];
    int m_Release[2];
};

TEST_F(CacheTwoProcessTest, AVersionInUseElsewhereIsNeitherEvictedNorCleared)
{
    const int64_t now = Now();
    // The held version is the older one, so by age it would be the first to go; its survival below
    // is due to the child's lock.
    const std::string held = MakeVersion("b/00000000000000000000000000000001", 100, now - 100);
    const std::string free = MakeVersion("b/00000000000000000000000000000002", 100, now - 50);
    // The holder first: a child forked while a finished reader thread waits to be joined
    // would inherit it.
    const pid_t child = StartHolder(held);
    Cache* cache = MakeCache(m_Folder.Path());
    cache->ReadCacheIndex(true);
    WaitReady(cache);
    EXPECT_NE(FlockTool(held + "/__lock"), 0) << "util-linux sees the child's lock";

    cache->SetMaximumAvailableDiskSpace(cache->GetUsedBytes());
    const int64_t used = cache->GetUsedBytes();
    // The two versions are of about equal size, so removing the free one gives back about half of
    // the used bytes, enough for a quarter. The later request for the full amount can't be met
    // while the held version stays.
    EXPECT_TRUE(cache->FreeSpace(static_cast<uint64_t>(used) / 4)) << "the other version goes";
    EXPECT_TRUE(std::filesystem::exists(held));
    EXPECT_FALSE(std::filesystem::exists(free));
    EXPECT_FALSE(cache->FreeSpace(static_cast<uint64_t>(used)));
    EXPECT_TRUE(cache->ClearExpired(0));
    EXPECT_TRUE(std::filesystem::exists(held));
    EXPECT_FALSE(cache->ClearCache());
    {
        test::ExpectedLogRecords expected({"AssetBundle 'b' with hash '00000000000000000000000000000001' is still in use. "});
        EXPECT_FALSE(cache->ClearCachedVersion(String("b"), HexToHash128(String("00000000000000000000000000000001"))));
    }
    {
        // The message repeats the name as the caller passed it, here with its extension, and not
        // the folder name b.
        test::ExpectedLogRecords expected({"AssetBundle 'b.bundle' with hash '00000000000000000000000000000001' is still in use. "});
        EXPECT_FALSE(cache->ClearCachedVersions(String("b.bundle"), Hash128(), false));
    }
    EXPECT_TRUE(std::filesystem::exists(held));

    ReleaseHolder();
    EXPECT_FALSE(IsFileLocked(String(held.c_str())));
    EXPECT_FALSE(std::filesystem::exists(held + "/__lock")) << "the holder deleted its lock file";
    EXPECT_TRUE(cache->ClearCachedVersions(String("b.bundle"), Hash128(), false));
    EXPECT_FALSE(std::filesystem::exists(held));
    EndHolder(child);
}

TEST_F(CacheTwoProcessTest, AKilledHolderFreesItsLock)
{
    const std::string held = MakeVersion("b/00000000000000000000000000000001", 100, Now());
    Cache* cache = MakeCache(m_Folder.Path());
    // Forking after MakeCache is fine here because no index read has been started, so there is no
    // reader thread for the child to inherit.
    const pid_t child = StartHolder(held);
    EXPECT_NE(FlockTool(held + "/__lock"), 0);
    EXPECT_TRUE(IsFileLocked(String(held.c_str())));
    kill(child, SIGKILL);
    int status = 0;
    // kill just sends the signal. The lock is dropped when the process ends, so the checks have to
    // wait for that.
    waitpid(child, &status, 0);
    EXPECT_EQ(FlockTool(held + "/__lock"), 0) << "the kernel dropped the lock";
    EXPECT_FALSE(IsFileLocked(String(held.c_str())));
    // The killed child never ran its ReleaseInUse, so a lock file on disk doesn't by itself mean
    // that the version is in use; what counts is whether the lock is held.
    EXPECT_TRUE(cache->ClearCachedVersion(String("b"), HexToHash128(String("00000000000000000000000000000001"))));
    EXPECT_FALSE(std::filesystem::exists(held));
    // The pipes are closed here and not through EndHolder, which would write to and wait for a
    // child that has already been waited for.
    for (int* pair : {m_Ready, m_Release})
    {
        close(pair[0]);
        close(pair[1]);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
