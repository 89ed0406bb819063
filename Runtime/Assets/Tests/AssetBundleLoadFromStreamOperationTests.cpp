// The bundle loads from bytes: a file opened in place or copied through the converter (with
// an offset), a byte array, bytes fed from another thread as a download, the download cache
// (written, loaded from, refused for want of room, left alone while in use, shared by two
// loads of one key, a corrupt copy replaced), the CRC check of converted data, the failure
// codes and a cancelled load. Bundles come from the bundle writer; archives that cannot be
// read in place are the same files in one streamed LZ4 block.
#include "Runtime/Assets/Bundles/AssetBundleLoadFromStreamOperation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Files/Archive/ArchiveByteWriter.h"
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Files/Caching/CachingManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Assets/Tests/Fixtures/BundleTestSupport.h"
#include "Runtime/Assets/Tests/Fixtures/StreamedBundle.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes)
{
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const Hash128 kVersion{0x1122334455667788ull, 0x99aabbccddeeff00ull};
constexpr const char kUrl[] = "https://example.com/bundles/props.bundle?v=3";

class StreamSourceTest : public test::BundleTest
{
protected:
    void SetUp() override
    {
        test::BundleTest::SetUp();
        // Made before any worker's load asks for it, as the player makes it at start-up.
        GetPreloadQueue();
        if (LowPriorityJobQueueInstance() == nullptr)
        {
            InitializeJobSystem();
            m_StartedJobs = true;
        }
        m_CacheRoot = m_Folder.Join("cache");
        GetCachingManager().SetCachingRoot(String(m_CacheRoot.c_str()));
        GetCachingManager().SetCompressionEnabled(true);
    }
    void TearDown() override
    {
        test::BundleTest::TearDown();
        GetCachingManager().SetCachingRoot(String(m_Folder.Join("unused-cache").c_str()));
        if (m_StartedJobs)
        {
            StopJobWorkers();
            ShutdownJobSystem();
        }
    }

    std::string WriteStreamedProps(const char* fileName, uint64_t prefix = 0, uint32_t* crc = nullptr, size_t noise = 0)
    {
        AssetBundleWriter writer("CAB-props");
        AddProps(writer);
        const std::string path = m_Folder.Join(fileName);
        EXPECT_TRUE(test::WriteStreamedLzmaBundle(writer, path, prefix, noise, crc));
        return path;
    }

    // The bundle's table asset value, or -1.
    static int32_t TableValue(AssetBundle* bundle)
    {
        if (bundle == nullptr)
            return -1;
        Object* table = bundle->LoadAsset(String("table"), &test::BundleTestClasses::asset);
        return table != nullptr ? static_cast<test::LoadingTestAsset*>(table)->value : -1;
    }

    // Waits until the background jobs have queued the load (they and the queue give their
    // reference back), completing queued operations meanwhile; the creator's stays.
    static bool WaitForQueuedLoad(AssetBundleLoadOperation* operation, int32_t kept = 1)
    {
        return test::WaitUntil([&] {
            GetPreloadQueue().WaitForAllOperations();
            return operation->GetReferenceCount() == kept;
        });
    }

    // Ends a load the test drove by hand: integrates it here and answers its bundle.
    AssetBundle* Complete(AssetBundleLoadFromStreamOperation* operation, int32_t* code = nullptr)
    {
        operation->Retain();
        operation->FinishAndRelease();
        if (code != nullptr)
            *code = operation->GetResultCode();
        AssetBundle* bundle = Remember(operation->GetAssetBundleInstanceID());
        operation->Release();
        operation->Release();
        return bundle;
    }

    // Feeds the bytes in random pieces from another thread, as a download does, then
    // finishes there.
    static bool FeedAsDownload(AssetBundleLoadFromStreamOperation* operation, const Bytes& bytes, uint32_t seed)
    {
        bool finished = false;
        std::thread network([&] {
            std::mt19937 random(seed);
            size_t position = 0;
            while (position < bytes.size())
            {
                const size_t piece = std::min<size_t>(1 + random() % 5000, bytes.size() - position);
                if (!operation->FeedData(bytes.data() + position, piece))
                    return;
                position += piece;
            }
            finished = operation->FinishData();
        });
        network.join();
        return finished;
    }

    AssetBundleLoadFromCacheOperation* MakeCacheOperation(uint32_t crc = 0)
    {
        return MORIX_NEW(AssetBundleLoadFromCacheOperation, kMemDefault, kMemDefault, String(kUrl), String("props"), kVersion, crc);
    }
    // The default cache lies in the caching root under the product's cache folder name.
    static std::string DefaultCacheFolder() { return GetCachingManager().GetDefaultCache()->GetPath().c_str(); }
    static std::string FinalFolder() { return DefaultCacheFolder() + "/props/" + Hash128ToString(kVersion).c_str(); }
    std::string TemporaryFolder() const { return m_CacheRoot + "/Temp"; }
    bool TemporaryFolderEmpty() const
    {
        return !DirectoryExists(String(TemporaryFolder().c_str())) || IsDirectoryEmpty(String(TemporaryFolder().c_str()));
    }

    std::string m_CacheRoot;
    bool m_StartedJobs = false;
};

// A file that reads in place makes no converter and no output folder; one that needs the
// converter is copied from its offset into the in-memory file system; both serve assets.
TEST_F(StreamSourceTest, FilesOpenInPlaceOrAreCopiedFromTheirOffset)
{
    const std::string inPlace = WriteProps("props.bundle");
    auto* operation = MORIX_NEW(AssetBundleLoadFromFileOperation, kMemDefault, kMemDefault);
    operation->SetPath(String(inPlace.c_str()));
    EXPECT_STREQ(operation->GetBundleName().c_str(), "props.bundle");
    operation->Retain();
    operation->LoadSync();
    EXPECT_EQ(operation->GetResultCode(), 0);
    EXPECT_EQ(operation->GetArchiveSize(), 0u) << "no converter was made";
    AssetBundle* bundle = Remember(operation->GetAssetBundleInstanceID());
    operation->Release();
    operation->Release();
    EXPECT_EQ(TableValue(bundle), 2);
    EXPECT_TRUE(bundle->GetArchiveFolder().empty());
    AssetBundle::Unload(bundle, true, true);

    const std::string streamed = WriteStreamedProps("streamed.bundle", 777);
    auto* copy = MORIX_NEW(AssetBundleLoadFromFileOperation, kMemDefault, kMemDefault);
    copy->SetPath(String(streamed.c_str()));
    copy->SetOffset(777);
    copy->Retain();
    copy->LoadAsync();
    ASSERT_TRUE(WaitForQueuedLoad(copy, 2));
    EXPECT_EQ(copy->GetResultCode(), 0) << copy->GetErrorText().c_str();
    EXPECT_FLOAT_EQ(copy->GetProgress(), 1.0f);
    AssetBundle* converted = Remember(copy->GetAssetBundleInstanceID());
    copy->Release();
    copy->Release();
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(TableValue(converted), 2);
    EXPECT_EQ(std::string(converted->GetArchiveFolder().c_str()).rfind("mem:/CAB-props", 0), 0u) << converted->GetArchiveFolder().c_str();
    EXPECT_FALSE(converted->IsArchiveFolderCached());
}

// A byte array (synchronous and through a job) and bytes fed in random pieces from another
// thread all become the same bundle; the array may be freed once LoadAsync returns.
TEST_F(StreamSourceTest, MemoryAndFedDownloadsAreConverted)
{
    for (const bool streamedSource : {false, true})
    {
        const Bytes bytes = ReadAll(streamedSource ? WriteStreamedProps("s.bundle") : WriteProps("p.bundle"));
        {
            auto* operation = MORIX_NEW(AssetBundleLoadFromMemoryOperation, kMemDefault, kMemDefault);
            EXPECT_STREQ(operation->GetBundleName().c_str(), "Memory");
            operation->Retain();
            operation->LoadSync(bytes.data(), bytes.size());
            AssetBundle* bundle = Remember(operation->GetAssetBundleInstanceID());
            EXPECT_EQ(operation->GetResultCode(), 0) << operation->GetErrorText().c_str();
            operation->Release();
            operation->Release();
            EXPECT_EQ(TableValue(bundle), 2) << streamedSource;
            if (bundle != nullptr)
                AssetBundle::Unload(bundle, true, true);
        }
        {
            auto* operation = MORIX_NEW(AssetBundleLoadFromMemoryOperation, kMemDefault, kMemDefault);
            Bytes copy = bytes;
            operation->Retain();
            operation->LoadAsync(copy.data(), copy.size());
            copy.assign(copy.size(), 0);
            ASSERT_TRUE(WaitForQueuedLoad(operation, 2));
            AssetBundle* bundle = Remember(operation->GetAssetBundleInstanceID());
            operation->Release();
            operation->Release();
            EXPECT_EQ(TableValue(bundle), 2) << streamedSource;
            if (bundle != nullptr)
                AssetBundle::Unload(bundle, true, true);
        }
        {
            auto* operation = MORIX_NEW(AssetBundleLoadFromStreamOperation, kMemDefault, kMemDefault);
            operation->SetBundleName(String(kUrl));
            operation->SetThreadedConversion(true);
            EXPECT_TRUE(FeedAsDownload(operation, bytes, 7));
            EXPECT_EQ(operation->GetArchiveSize(), 0u) << "the converter is gone once the data is finished";
            EXPECT_FALSE(operation->FeedData(bytes.data(), 1)) << "the archive is open";
            AssetBundle* bundle = Complete(operation);
            EXPECT_EQ(TableValue(bundle), 2) << streamedSource;
            if (bundle != nullptr)
                AssetBundle::Unload(bundle, true, true);
        }
    }
}

// Bytes that are no archive, an archive cut short, and an archive without a serialized
// file: codes 9, 9 and 4 with their messages; later data is refused.
TEST_F(StreamSourceTest, BadBytesEndWithTheirCodes)
{
    test::ExpectedLogRecords expected({"Unable to read header from archive file: the data is not an archive",
                                       "Failed to decompress data for the AssetBundle 'Memory'.",
                                       "The 'Memory' file is not a valid AssetBundle."});
    const std::string raw = m_Folder.Join("raw.archive");
    ASSERT_TRUE(test::WriteArchiveWithoutSerializedFile(raw));
    const Bytes noFile = ReadAll(raw);
    Bytes whole = ReadAll(WriteStreamedProps("cut.bundle"));
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    const Bytes junk(3000, 0x42);
    struct Case
    {
        const char* name;
        const Bytes* bytes;
        int32_t code;
        const char* message;
    };
    const Case cases[] = {
        {"junk", &junk, kAssetBundleLoadDecompressionFailure, "Failed to decompress data for the AssetBundle 'Memory'."},
        {"cut short", &cut, kAssetBundleLoadDecompressionFailure, "Failed to decompress data for the AssetBundle 'Memory'."},
        {"no serialized file", &noFile, kAssetBundleLoadNotABundle, "The 'Memory' file is not a valid AssetBundle."},
    };
    for (const Case& c : cases)
    {
        test::LogCapture log;
        auto* operation = MORIX_NEW(AssetBundleLoadFromMemoryOperation, kMemDefault, kMemDefault);
        operation->Retain();
        operation->LoadSync(c.bytes->data(), c.bytes->size());
        EXPECT_EQ(operation->GetResultCode(), c.code) << c.name;
        EXPECT_STREQ(operation->GetErrorText().c_str(), c.message) << c.name;
        EXPECT_EQ(operation->GetAssetBundleInstanceID(), 0);
        EXPECT_FALSE(operation->FeedData(c.bytes->data(), 1));
        EXPECT_FALSE(operation->FinishData());
        operation->Release();
        operation->Release();
        EXPECT_EQ(test::CountMessages(log, c.message), 1) << c.name;
    }
}

// A file whose header and directory are whole but whose blocks were cut off is not read in
// place: its copy through the converter ends with code 9, naming the file.
TEST_F(StreamSourceTest, AFileCutShortIsCopiedAndFails)
{
    test::ExpectedLogRecords expected({"Failed to decompress data for the AssetBundle 'cut.bundle'."});
    const Bytes whole = ReadAll(WriteProps("whole.bundle"));
    const std::string path = m_Folder.Join("cut.bundle");
    WriteAll(path, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 3 / 4)));
    test::LogCapture log;
    auto* operation = MORIX_NEW(AssetBundleLoadFromFileOperation, kMemDefault, kMemDefault);
    operation->SetPath(String(path.c_str()));
    operation->Retain();
    operation->LoadSync();
    EXPECT_EQ(operation->GetResultCode(), kAssetBundleLoadDecompressionFailure);
    EXPECT_STREQ(operation->GetErrorText().c_str(), "Failed to decompress data for the AssetBundle 'cut.bundle'.");
    EXPECT_EQ(operation->GetAssetBundleInstanceID(), 0);
    operation->Release();
    operation->Release();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Failed to decompress data for the AssetBundle 'cut.bundle'."});
}

// Cancelled before its job runs, a load still goes through the queue and ends cancelled
// without a bundle or an error line.
TEST_F(StreamSourceTest, ACancelledLoadSkipsItsJobAndStillCompletes)
{
    const std::string path = WriteStreamedProps("streamed.bundle");
    test::LogCapture log;
    auto* operation = MORIX_NEW(AssetBundleLoadFromFileOperation, kMemDefault, kMemDefault);
    operation->SetPath(String(path.c_str()));
    operation->Cancel();
    operation->LoadAsync();
    ASSERT_TRUE(WaitForQueuedLoad(operation));
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->GetResultCode(), kAssetBundleLoadCancelled);
    EXPECT_EQ(operation->GetAssetBundleInstanceID(), 0);
    operation->Release();
    for (const test::CapturedRecord& record : log.Records())
        EXPECT_NE(record.type, kLogTypeError) << record.message;
}

// Progress: nine tenths conversion before the bundle, then 1.
TEST_F(StreamSourceTest, ProgressWeighsTheConversion)
{
    const Bytes bytes = ReadAll(WriteStreamedProps("p.bundle", 0, nullptr, 300000));
    auto* operation = MORIX_NEW(AssetBundleLoadFromStreamOperation, kMemDefault, kMemDefault);
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.0f);
    ASSERT_TRUE(operation->FeedData(bytes.data(), bytes.size() / 2));
    EXPECT_GT(operation->GetArchiveSize(), 0u);
    const float partial = operation->GetProgress();
    EXPECT_GT(partial, 0.0f);
    EXPECT_LT(partial, 0.9f);
    ASSERT_TRUE(operation->FeedData(bytes.data() + bytes.size() / 2, bytes.size() - bytes.size() / 2));
    ASSERT_TRUE(operation->FinishData());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.9f);
    AssetBundle* bundle = Complete(operation);
    ASSERT_NE(bundle, nullptr);
}

// A download written into the cache under "<name>/<version>" with its header, then loaded
// from there by a second load that downloads nothing; the folder is in use while the
// bundle lives and handed back at unload.
TEST_F(StreamSourceTest, ABundleIsCachedThenLoadedFromTheCache)
{
    uint32_t crc = 0;
    const Bytes bytes = ReadAll(WriteStreamedProps("p.bundle", 0, &crc));
    AssetBundleLoadFromCacheOperation* first = MakeCacheOperation(crc);
    EXPECT_FALSE(first->LoadFromCache());
    ASSERT_TRUE(FeedAsDownload(first, bytes, 3)) << first->GetErrorText().c_str();
    AssetBundle* bundle = Complete(first);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(TableValue(bundle), 2);
    const String folder(FinalFolder().c_str());
    EXPECT_STREQ(bundle->GetArchiveFolder().c_str(), folder.c_str());
    EXPECT_TRUE(bundle->IsArchiveFolderCached());
    dynamic_array<String> files(kMemTempAlloc);
    int64_t time = 0;
    ASSERT_TRUE(ReadVersionInfo(folder, &time, &files));
    EXPECT_EQ(test::Names(files), std::vector<std::string>{"__data"});
    EXPECT_TRUE(TemporaryFolderEmpty());
    Cache* cache = GetCachingManager().AcquireCacheForWriting();
    EXPECT_TRUE(cache->IsInUse(folder));
    EXPECT_GT(cache->GetUsedBytes(), static_cast<int64_t>(GetFileLength(JoinPaths(folder, String("__data")))));
    AssetBundle::Unload(bundle, true, true);
    EXPECT_FALSE(cache->IsInUse(folder));

    AssetBundleLoadFromCacheOperation* second = MakeCacheOperation(crc);
    ASSERT_TRUE(second->LoadFromCache());
    EXPECT_TRUE(cache->IsInUse(folder));
    AssetBundle* cached = Complete(second);
    EXPECT_EQ(TableValue(cached), 2);
    ASSERT_NE(cached, nullptr);
    AssetBundle::Unload(cached, true, true);
    EXPECT_FALSE(cache->IsInUse(folder));
    cache->Release();
}

// With compression off an archive of stored blocks reaches "__data" byte for byte; with it
// on the stored archive is rewritten in LZ4.
TEST_F(StreamSourceTest, TheCacheSettingChoosesTheOutputKind)
{
    const Bytes stored = ReadAll(WriteProps("stored.bundle", kCompressionNone));
    for (const bool compression : {false, true})
    {
        GetCachingManager().SetCompressionEnabled(compression);
        AssetBundleLoadFromCacheOperation* operation = MakeCacheOperation();
        ASSERT_TRUE(FeedAsDownload(operation, stored, 5));
        const Bytes written = ReadAll(FinalFolder() + "/__data");
        EXPECT_EQ(written == stored, !compression);
        ArchiveReader* reader = CreateArchiveReader(kMemFile);
        ASSERT_EQ(reader->OpenPath((FinalFolder() + "/__data").c_str(), 0), 0);
        EXPECT_EQ(reader->GetBlockInfo().blocks[0].GetCompressionType(), compression ? kCompressionLz4 : kCompressionNone);
        reader->Release();
        AssetBundle* bundle = Complete(operation);
        ASSERT_NE(bundle, nullptr);
        AssetBundle::Unload(bundle, true, true);
    }
}

// The expected CRC is checked on the written archive before the commit: a wrong one fails
// with code 2 and leaves nothing in the cache.
TEST_F(StreamSourceTest, AWrongCrcKeepsTheBundleOutOfTheCache)
{
    test::ExpectedLogRecords expected({"CRC Mismatch. Provided 77039144, calculated 77039145 from data. Will not load AssetBundle "
                                       "'https://example.com/bundles/props.bundle?v=3'"});
    uint32_t crc = 0;
    const Bytes bytes = ReadAll(WriteStreamedProps("p.bundle", 0, &crc));
    AssetBundleLoadFromCacheOperation* operation = MakeCacheOperation(crc ^ 1);
    EXPECT_FALSE(FeedAsDownload(operation, bytes, 9));
    EXPECT_EQ(operation->GetResultCode(), kAssetBundleLoadCrcMismatch);
    EXPECT_NE(std::string(operation->GetErrorText().c_str()).find("CRC Mismatch. Provided"), std::string::npos);
    test::LogCapture log;
    EXPECT_EQ(Complete(operation), nullptr);
    EXPECT_FALSE(DirectoryExists(String(FinalFolder().c_str())));
    EXPECT_TRUE(TemporaryFolderEmpty());
}

// A cache without room: the warning, then the bundle loads from memory.
TEST_F(StreamSourceTest, NoRoomInTheCacheLoadsFromMemory)
{
    test::ExpectedLogRecords expected({"Not enough space in cache to write file '"});
    const Bytes bytes = ReadAll(WriteStreamedProps("p.bundle"));
    Cache* cache = GetCachingManager().AcquireCacheForWriting();
    cache->SetMaximumAvailableDiskSpace(100);
    test::LogCapture log;
    AssetBundleLoadFromCacheOperation* operation = MakeCacheOperation();
    ASSERT_TRUE(FeedAsDownload(operation, bytes, 11));
    EXPECT_EQ(test::CountMessages(log, "Not enough space in cache to write file '" + FinalFolder() + "'."), 1);
    AssetBundle* bundle = Complete(operation);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(std::string(bundle->GetArchiveFolder().c_str()).rfind("mem:/", 0), 0u);
    EXPECT_FALSE(DirectoryExists(String(FinalFolder().c_str())));
    EXPECT_EQ(cache->GetUsedBytes(), 0);
    AssetBundle::Unload(bundle, true, true);
    cache->Release();
}

// A folder a loaded bundle reads is not deleted by a second load of the key, which goes to
// memory instead.
TEST_F(StreamSourceTest, AFolderInUseIsLeftAloneByASecondLoad)
{
    test::ExpectedLogRecords expected({"The AssetBundle 'https://example.com/bundles/props.bundle?v=3' can't be loaded because another "
                                       "AssetBundle with the same files is already loaded."});
    const Bytes bytes = ReadAll(WriteStreamedProps("p.bundle"));
    AssetBundleLoadFromCacheOperation* first = MakeCacheOperation();
    ASSERT_TRUE(FeedAsDownload(first, bytes, 13));
    AssetBundle* bundle = Complete(first);
    ASSERT_NE(bundle, nullptr);
    const Bytes cachedData = ReadAll(FinalFolder() + "/__data");

    AssetBundleLoadFromCacheOperation* second = MakeCacheOperation();
    ASSERT_TRUE(FeedAsDownload(second, bytes, 17));
    EXPECT_EQ(std::string(second->GetArchiveFolder().c_str()).rfind("mem:/", 0), 0u);
    EXPECT_EQ(ReadAll(FinalFolder() + "/__data"), cachedData);
    int32_t code = 0;
    EXPECT_EQ(Complete(second, &code), nullptr);
    EXPECT_EQ(code, kAssetBundleLoadFilesAlreadyLoaded) << "the first bundle still holds the files";
    EXPECT_EQ(TableValue(bundle), 2);
    AssetBundle::Unload(bundle, true, true);
}

// Two loads of one key written side by side: the second to finish finds the first's folder
// in place, drops its own and opens the committed copy.
TEST_F(StreamSourceTest, TwoLoadsOfOneKeyShareTheCommittedCopy)
{
    uint32_t crc = 0;
    const Bytes bytes = ReadAll(WriteStreamedProps("p.bundle", 0, &crc, 300000));
    AssetBundleLoadFromCacheOperation* first = MakeCacheOperation(crc);
    AssetBundleLoadFromCacheOperation* second = MakeCacheOperation(crc);
    first->SetThreadedConversion(false);
    second->SetThreadedConversion(false);
    ASSERT_TRUE(first->FeedData(bytes.data(), bytes.size()));
    ASSERT_TRUE(second->FeedData(bytes.data(), bytes.size()));
    ASSERT_TRUE(first->FinishData());
    ASSERT_TRUE(second->FinishData()) << second->GetErrorText().c_str();
    EXPECT_STREQ(second->GetArchiveFolder().c_str(), FinalFolder().c_str());
    EXPECT_TRUE(TemporaryFolderEmpty());
    AssetBundle* bundle = Complete(first);
    ASSERT_NE(bundle, nullptr);
    AssetBundle::Unload(bundle, true, true);
    AssetBundle* again = Complete(second);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(TableValue(again), 2);
    Cache* cache = GetCachingManager().AcquireCacheForWriting();
    AssetBundle::Unload(again, true, true);
    EXPECT_FALSE(cache->IsInUse(String(FinalFolder().c_str())));
    cache->Release();
}

// A cached copy whose "__data" does not open is deleted, and the download goes on into a
// fresh copy; a folder without its header is incomplete and deleted by the lookup.
TEST_F(StreamSourceTest, ABrokenCachedCopyIsReplaced)
{
    test::ExpectedLogRecords expected({"Unable to read header from archive file: "});
    const Bytes bytes = ReadAll(WriteStreamedProps("p.bundle"));
    AssetBundleLoadFromCacheOperation* first = MakeCacheOperation();
    ASSERT_TRUE(FeedAsDownload(first, bytes, 19));
    first->Release();
    first->Release();
    const String folder(FinalFolder().c_str());
    ASSERT_TRUE(DirectoryExists(folder));
    WriteAll(FinalFolder() + "/__data", Bytes(500, 0x33));

    AssetBundleLoadFromCacheOperation* second = MakeCacheOperation();
    {
        test::LogCapture log;
        EXPECT_FALSE(second->LoadFromCache());
    }
    EXPECT_FALSE(DirectoryExists(folder));
    ASSERT_TRUE(FeedAsDownload(second, bytes, 23));
    AssetBundle* bundle = Complete(second);
    EXPECT_EQ(TableValue(bundle), 2);
    ASSERT_NE(bundle, nullptr);
    AssetBundle::Unload(bundle, true, true);

    ASSERT_TRUE(DeletePath(JoinPaths(folder, String("__info"))));
    AssetBundleLoadFromCacheOperation* third = MakeCacheOperation();
    EXPECT_FALSE(third->LoadFromCache());
    EXPECT_FALSE(DirectoryExists(folder));
    third->Release();
    third->Release();
}
// Ten downloads cached from their own threads while the main thread adds, orders and removes
// caches and moves the cache for writing: each bundle loads, and each version lands in the
// cache that was for writing when its download began (a removed one kept alive by it).
TEST_F(StreamSourceTest, DownloadsAreCachedWhileTheMainThreadChangesTheCacheList)
{
    constexpr int kDownloads = 10;
    uint32_t crc = 0;
    const Bytes bytes = ReadAll(WriteStreamedProps("p.bundle", 0, &crc));
    CachingManager& caching = GetCachingManager();
    std::vector<AssetBundleLoadFromCacheOperation*> operations;
    for (int i = 0; i < kDownloads; ++i)
        operations.push_back(MORIX_NEW(AssetBundleLoadFromCacheOperation, kMemDefault, kMemDefault, String(kUrl), String("props"),
                                       Hash128{static_cast<uint64_t>(i + 1), 7}, crc));
    std::atomic<int> running{kDownloads};
    std::atomic<bool> go{false};
    std::vector<int> finished(kDownloads, 0);
    std::vector<std::thread> downloads;
    for (int i = 0; i < kDownloads; ++i)
        downloads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            std::mt19937 random(static_cast<uint32_t>(100 + i));
            size_t position = 0;
            bool fed = true;
            while (fed && position < bytes.size())
            {
                const size_t piece = std::min<size_t>(1 + random() % 3000, bytes.size() - position);
                fed = operations[static_cast<size_t>(i)]->FeedData(bytes.data() + position, piece);
                position += piece;
            }
            finished[static_cast<size_t>(i)] = fed && operations[static_cast<size_t>(i)]->FinishData() ? 1 : 0;
            running.fetch_sub(1);
        });

    std::vector<std::string> paths = {DefaultCacheFolder()};
    for (int round = 0; running.load() > 0 || round < 20; ++round)
    {
        paths.push_back(m_Folder.Join("extra" + std::to_string(round)));
        Cache* added = caching.FindCacheByHandle(caching.AddCache(paths.back().c_str()));
        caching.MoveCacheBefore(added, caching.GetDefaultCache());
        if (round % 2 == 0)
            caching.SetCurrentCacheForWriting(added);
        caching.MoveCacheAfter(caching.GetCacheAt(0), caching.GetCacheAt(static_cast<int32_t>(caching.GetCacheCount()) - 1));
        dynamic_array<Hash128> versions(kMemTempAlloc);
        caching.GetCachedVersions(String("props"), versions);
        caching.IsReady();
        while (caching.GetCacheCount() > 4)
        {
            const int32_t position = caching.GetCacheAt(0) == caching.GetDefaultCache() ? 1 : 0;
            EXPECT_TRUE(caching.RemoveCacheAt(position));
        }
        go.store(true);
        Thread::SleepSeconds(0.001);
    }
    for (std::thread& download : downloads)
        download.join();

    int cached = 0;
    for (int i = 0; i < kDownloads; ++i)
    {
        EXPECT_EQ(finished[static_cast<size_t>(i)], 1) << operations[static_cast<size_t>(i)]->GetErrorText().c_str();
        AssetBundle* bundle = Complete(operations[static_cast<size_t>(i)]);
        EXPECT_EQ(TableValue(bundle), 2) << i;
        if (bundle != nullptr)
            AssetBundle::Unload(bundle, true, true);
        const std::string version = std::string("/props/") + Hash128ToString(Hash128{static_cast<uint64_t>(i + 1), 7}).c_str();
        for (const std::string& path : paths)
            cached += std::filesystem::exists(path + version + "/__data") ? 1 : 0;
    }
    EXPECT_EQ(cached, kDownloads) << "each version in exactly one cache";
    EXPECT_EQ(caching.GetCacheCount(), 4u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
