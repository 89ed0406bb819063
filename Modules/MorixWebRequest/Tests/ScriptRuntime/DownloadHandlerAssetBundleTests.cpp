// The asset-bundle download handler against Debian's nginx, with bundles from the bundle
// writer: a streamed load gives the bundle a load from the file gives, the cached form serves
// a cached version without any connection (nginx's access log says so), an empty body and a
// body that is not a bundle fail with their messages and codes, and aborts clean up on the
// next frame.
#include "Modules/MorixWebRequest/DownloadHandlerAssetBundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Runtime/Files/Caching/CachingManager.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Assets/Bundles/AssetBundleLoadFromStreamOperation.h"
#include "Runtime/Assets/Bundles/AssetBundleManager.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Scripts/TextAsset.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/Tests/WebTestServers.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace asset_bundle_handler_tests
{
// Makes a registered text asset that the caller owns. SetUp deletes both of its assets with
// Object::Delete once the bundle is written, so a text asset a test finds later was loaded from
// the bundle.
TextAsset* MakeTextAsset(const char* name, const char* text)
{
    TextAsset* asset = static_cast<TextAsset*>(
        ProduceObject(TextAsset::GetStaticTypeRecord(), TextAsset::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    asset->SetName(name);
    asset->SetScript(String(text));
    return asset;
}

// What a loaded bundle shows: its asset names and its main asset's text.
std::string Describe(AssetBundle* bundle)
{
    // A missing bundle becomes the text "null", so a failed load shows up as a readable mismatch
    // in the comparison and nothing is dereferenced.
    if (bundle == nullptr)
        return "null";
    // The names are joined in the order the bundle gives them, and that order is part of the
    // comparison: the fixture's bundle reads "assets/props/lamp.txt;assets/props/table.txt;main="
    // followed by the whole lamp text.
    dynamic_array<String> names(kMemTempAlloc);
    bundle->GetAllAssetNames(names);
    std::string text;
    for (const String& name : names)
        text += std::string(name.c_str()) + ";";
    const Object* main = bundle->LoadMainAsset();
    // The cast relies on the main asset being a TextAsset, which holds for the bundle SetUp
    // writes.
    return text + "main=" + (main != nullptr ? static_cast<const TextAsset*>(main)->GetScript().c_str() : "none");
}

// The version the cached test stores and clears. VersionFolder builds its path from the same
// value, so both change together.
const Hash128 kVersion{0x0102030405060708ull, 0x1112131415161718ull};

// Gives each test its own server, object store, bundle file and cache root. The tests check what
// the handler reports against m_File, the file on disk that the served copies were made from.
class AssetBundleHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on
        // without a server.
        ASSERT_TRUE(m_Server.IsRunning()) << "Debian's nginx and openssl are needed";
        // The store is created before the first asset is registered, and TearDown destroys it only
        // after the loaded bundles are unloaded.
        CreateObjectStore();
        AssetBundleWriter writer("CAB-props");
        writer.GetBundle().SetAssetBundleName("props");
        // A text long enough that the LZ4 blocks arrive over several network blocks.
        std::string long_text;
        // Each line is 18 characters plus the digits of its number, so the 4000 lines make 86,890
        // bytes before compression.
        for (int i = 0; i < 4000; ++i)
            long_text += "line " + std::to_string(i) + " of the lamp\n";
        std::vector<Object*> made = {MakeTextAsset("lamp", long_text.c_str()), MakeTextAsset("table", "a table")};
        m_LampText = long_text;
        writer.AddAsset("assets/props/lamp.txt", *made[0], {made[0]});
        writer.AddAsset("assets/props/table.txt", *made[1], {made[1]});
        // With the lamp as main asset, Describe ends in the long text, so damage to it anywhere in
        // the stream changes the compared string.
        writer.SetMainAsset(made[0], {made[0]});
        m_File = m_Folder.Join("props.bundle");
        EXPECT_TRUE(writer.Write(m_File.c_str(), kCompressionLz4, 4096, nullptr));
        // The source assets go before any load, so they cannot stand in for the ones read back
        // from the bundle.
        for (Object* object : made)
            Object::Delete(object);
        // The folder name has to match the "/slow/" location in m_Server's configuration. Without
        // the match the abort test would download at full speed.
        std::filesystem::create_directories(m_Server.FilePath("slow"));
        for (const char* copy : {"props.bundle", "slow/props.bundle"})
            std::filesystem::copy_file(m_File, m_Server.FilePath(copy), std::filesystem::copy_options::overwrite_existing);
        // Opening and closing the stream leaves a file of zero bytes, which nginx serves as a 200
        // with an empty body.
        std::ofstream(m_Server.FilePath("empty.bundle")).close();
        // The fixed seed gives the same bytes on every run, so the loader meets the same bad
        // header each time. The 400,000 bytes are about six times the 64 KiB in which the header
        // is looked for, which leaves room to see the transfer stop early.
        std::mt19937 random(7);
        std::ofstream noise(m_Server.FilePath("noise.bundle"), std::ios::binary);
        for (int i = 0; i < 400000; ++i)
            noise.put(static_cast<char>(random()));
        // Closing writes out the last buffered bytes, so the server has the full length to send.
        noise.close();
        m_CacheRoot = m_Folder.Join("caching");
        // The cache lives in this test's own folder, so a version cached by one test cannot answer
        // the download of another.
        GetCachingManager().SetCachingRoot(String(m_CacheRoot.c_str()));
    }

    // Clean-up goes from the work to the data: pending operations end, their callbacks run, the
    // bundles still loaded are unloaded, and only then does the object store go.
    void TearDown() override
    {
        // An operation still running could add a bundle after the list below was taken, so all of
        // them finish first.
        GetPreloadQueue().WaitForAllOperations();
        Frame();
        // The entries are collected into a local array before the loop, so the loop does not walk
        // the registry while Unload works on its bundles.
        dynamic_array<LoadedAssetBundle> loaded(kMemTempAlloc);
        if (AssetBundleManager* registry = GetAssetBundleRegistry())
            registry->GetLoadedAssetBundles(loaded);
        for (const LoadedAssetBundle& entry : loaded)
            AssetBundle::Unload(entry.bundle, true, true);
        DestroyObjectStore();
        // The caching manager outlives the fixture, so it is pointed away from the root this test
        // filled.
        GetCachingManager().SetCachingRoot(String(m_Folder.Join("unused-caching").c_str()));
    }

    // One frame's main-thread callbacks.
    static void Frame()
    {
        // Without a queue instance a frame does nothing. The tests call this where a handler's
        // deferred clean-up has to run.
        if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
            queue->ProcessCallbacks();
    }

    // The request, begun with the handler and run to its end; the caller releases it.
    MorixWebRequest* Run(const std::string& path, DownloadHandler* handler)
    {
        MorixWebRequest* request = MorixWebRequest::Create();
        request->SetUrl(String(m_Server.Url(path).c_str()));
        // The request holds a reference of its own to the handler. The caller keeps the one from
        // Create, which is why the tests release both the request and the handler.
        request->SetDownloadHandler(handler);
        EXPECT_EQ(request->Begin(), kWebErrorOK);
        EXPECT_TRUE(test::PumpUntil([request] { return request->IsDone(); }, 120.0));
        return request;
    }

    // Loads the same bundle synchronously from disk, with no network involved, and returns its
    // description as the reference. The bundle is unloaded again before returning, so the test's
    // download has to load it anew.
    std::string FromFile()
    {
        auto* operation = MORIX_NEW(AssetBundleLoadFromFileOperation, kMemDefault, kMemDefault);
        operation->SetPath(String(m_File.c_str()));
        operation->LoadSync();
        // The operation hands out only an instance ID, so the object is looked up while the
        // operation is still held.
        Object* bundle = FindInInstanceIDMap(operation->GetAssetBundleInstanceID(), false);
        operation->Release();
        const std::string described = Describe(static_cast<AssetBundle*>(bundle));
        if (bundle != nullptr)
            AssetBundle::Unload(static_cast<AssetBundle*>(bundle), true, true);
        return described;
    }

    // The folder of the cached version: the default cache's path, then the name "props" given to
    // CreateCached, then the version as text. The cached test looks for __info and __data in it.
    std::string VersionFolder() const
    {
        return std::string(GetCachingManager().GetDefaultCache()->GetPath().c_str()) + "/props/" + Hash128ToString(kVersion).c_str();
    }

    // nginx sends anything under /slow/ at 1 KiB per second, so a bundle of several KiB is still
    // under way when the abort test looks at it. Other paths keep full speed.
    test::NginxServer m_Server{"    location /slow/ { limit_rate 1k; }\n"};
    test::TempFolder m_Folder;
    std::string m_File;
    std::string m_CacheRoot;
    // The lamp's text as it went into the bundle, kept because the asset itself is deleted in
    // SetUp.
    std::string m_LampText;
};

// The streamed load gives what the file gives; the bundle is taken once and read again as the
// same object; an abort after taking it leaves it loaded.
TEST_F(AssetBundleHandlerTest, AStreamedLoadGivesTheBundleTheFileGives)
{
    const std::string expected = FromFile();
    // The reference is pinned to the known content first. Otherwise two failed loads would both
    // read "null" and compare equal.
    ASSERT_EQ(expected, "assets/props/lamp.txt;assets/props/table.txt;main=" + m_LampText);
    DownloadHandlerAssetBundle* handler = DownloadHandlerAssetBundle::Create(String(m_Server.Url("/props.bundle").c_str()), 0);
    MorixWebRequest* request = Run("/props.bundle", handler);
    EXPECT_EQ(request->GetError(), kWebErrorOK);
    EXPECT_TRUE(handler->IsDone());
    EXPECT_EQ(handler->GetState(), kAssetBundleHandlerLoaded);
    EXPECT_EQ(handler->GetReceivedBytes(), std::filesystem::file_size(m_File));
    EXPECT_EQ(handler->GetDataSize(), std::filesystem::file_size(m_File));
    // All bytes are counted in the two sizes above, yet there is no buffer to read: for this
    // handler a data size does not promise a data pointer.
    EXPECT_EQ(handler->GetData(), nullptr);
    // This call moves the handler from loaded to taken, so the check for the loaded state has to
    // come before it.
    AssetBundle* bundle = handler->GetAssetBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(handler->GetState(), kAssetBundleHandlerTaken);
    EXPECT_EQ(Describe(bundle), expected);
    EXPECT_EQ(handler->GetAssetBundle(), bundle) << "read twice: the same bundle";
    // The ID lets the later checks ask whether the bundle still exists without touching the
    // pointer.
    const InstanceID id = bundle->GetInstanceID();
    // The request is already done, so the abort is delivered to the handler directly. The frame
    // after it runs any clean-up the abort could have queued, and only then do the checks mean
    // something.
    handler->OnAbort();
    Frame();
    EXPECT_EQ(handler->GetState(), kAssetBundleHandlerTaken);
    EXPECT_EQ(FindInInstanceIDMap(id, false), bundle) << "an abort after taking the bundle keeps it";
    request->Release();
    handler->Release();
    EXPECT_EQ(FindInInstanceIDMap(id, false), bundle) << "the handler's end does not touch a taken bundle";
}

// First download caches the version, the second is served from the cache without any
// connection, a third after the version was cleared downloads again.
TEST_F(AssetBundleHandlerTest, ACachedVersionIsServedWithoutAConnection)
{
    const std::string url = m_Server.Url("/props.bundle");
    const std::string expected = FromFile();
    for (int round = 0; round < 3; ++round)
    {
        // The log is counted afresh in each round, and the expected growth is 1, 0, 1: round 0
        // downloads, round 1 is served from the cache, and round 2 downloads again after the
        // clear.
        const size_t before = m_Server.AccessCount();
        DownloadHandlerAssetBundle* handler = DownloadHandlerAssetBundle::CreateCached(String(url.c_str()), String("props"), kVersion, 0);
        MorixWebRequest* request = Run("/props.bundle", handler);
        EXPECT_EQ(request->GetError(), kWebErrorOK) << round;
        EXPECT_EQ(m_Server.AccessCount(), before + (round == 1 ? 0 : 1)) << "round " << round;
        EXPECT_TRUE(std::filesystem::exists(VersionFolder() + "/__info")) << round;
        EXPECT_TRUE(std::filesystem::exists(VersionFolder() + "/__data")) << round;
        if (round == 1)
        {
            EXPECT_EQ(handler->GetReceivedBytes(), 0u) << "nothing transferred";
        }
        AssetBundle* bundle = handler->GetAssetBundle();
        EXPECT_EQ(Describe(bundle), expected) << round;
        // The bundle is unloaded before the next round, so that round cannot meet a copy that is
        // still loaded. Describe accepts null, Unload is not given it.
        if (bundle != nullptr)
            AssetBundle::Unload(bundle, true, true);
        request->Release();
        handler->Release();
        // The version is cleared only after its bundle was unloaded and the handler released, so
        // neither is in the way of removing it.
        if (round == 1)
        {
            EXPECT_TRUE(GetCachingManager().ClearCachedVersion(String("props"), kVersion));
        }
    }
}

// 200 with an empty body: the message and code 19; the loader is let go on the next frame.
TEST_F(AssetBundleHandlerTest, AnEmptyBodyFailsWithReceivedNoData)
{
    DownloadHandlerAssetBundle* handler = DownloadHandlerAssetBundle::Create(String(m_Server.Url("/empty.bundle").c_str()), 0);
    MorixWebRequest* request = nullptr;
    {
        // The inner scope limits the expected message to the download. The request is declared
        // outside it because the checks below still need it.
        test::ExpectedLogRecords expected({"Asset Bundle download is complete, but no data have been received"});
        request = Run("/empty.bundle", handler);
    }
    EXPECT_EQ(request->GetError(), kWebErrorReceivedNoData);
    EXPECT_EQ(handler->GetState(), kAssetBundleHandlerFailed);
    EXPECT_TRUE(handler->IsDone());
    // A failure counts as finished, with full progress, so a caller polling either value stops
    // waiting.
    EXPECT_EQ(handler->GetProgress(), 1.0f);
    EXPECT_EQ(handler->GetAssetBundle(), nullptr);
    Frame();
    EXPECT_FALSE(handler->HoldsLoader()) << "a failed loader is not kept for the run";
    request->Release();
    handler->Release();
}

// Bytes that are no bundle: the loader's message, and the transfer fails at the block where
// the loader sees it.
TEST_F(AssetBundleHandlerTest, ABodyThatIsNoBundleFailsTheTransferAtThatBlock)
{
    const std::string url = m_Server.Url("/noise.bundle");
    DownloadHandlerAssetBundle* handler = DownloadHandlerAssetBundle::Create(String(url.c_str()), 0);
    MorixWebRequest* request = nullptr;
    {
        // Two records are expected, the loader's own and the handler's, and the second carries the
        // URL that was given to Create.
        test::ExpectedLogRecords expected(
            {"Unable to read header from archive file: the data is not an archive",
             "Error while downloading Asset Bundle: Failed to decompress data for the AssetBundle '" + url + "'."});
        request = Run("/noise.bundle", handler);
    }
    // The request ends with an error although the handler's own code stays OK, so this failure
    // shows in the request's error and the handler's state.
    EXPECT_GE(request->GetError(), 2);
    EXPECT_EQ(handler->GetState(), kAssetBundleHandlerFailed);
    EXPECT_EQ(handler->GetErrorCode(), kWebErrorOK) << "bytes arrived: the transport's code stands";
    // The header is looked for in the first 64 KiB: the block that completes them is refused.
    EXPECT_LE(handler->GetReceivedBytes(), 65536u);
    // Fewer bytes than the 400,000 on the server were taken, which shows that the transfer did not
    // run to its end.
    EXPECT_LT(handler->GetDataSize(), 400000u);
    EXPECT_EQ(handler->GetAssetBundle(), nullptr);
    Frame();
    EXPECT_FALSE(handler->HoldsLoader());
    request->Release();
    handler->Release();
}

// An abort mid-download: the bundle read before completion is null at once; the loader is
// cancelled and let go on the next frame.
TEST_F(AssetBundleHandlerTest, AnAbortMidDownloadCleansUpOnTheNextFrame)
{
    DownloadHandlerAssetBundle* handler = DownloadHandlerAssetBundle::Create(String(m_Server.Url("/slow/props.bundle").c_str()), 0);
    // The request is built by hand because Run returns only once the request is done, too late for
    // an abort.
    MorixWebRequest* request = MorixWebRequest::Create();
    request->SetUrl(String(m_Server.Url("/slow/props.bundle").c_str()));
    request->SetDownloadHandler(handler);
    ASSERT_EQ(request->Begin(), kWebErrorOK);
    // Waiting for the first bytes makes the abort hit a running transfer, not one that has yet to
    // start.
    ASSERT_TRUE(test::PumpUntil([&] { return handler->GetReceivedBytes() > 0; }, 60.0));
    EXPECT_EQ(handler->GetState(), kAssetBundleHandlerTransferring);
    EXPECT_FALSE(handler->IsDone());
    EXPECT_EQ(handler->GetAssetBundle(), nullptr) << "before completion: null without waiting";
    EXPECT_LT(handler->GetReceivedBytes(), std::filesystem::file_size(m_File));
    // The state changes within this call but the loader stays until a frame runs, so no frame may
    // come between the abort and the two checks after it.
    request->Abort();
    EXPECT_EQ(handler->GetState(), kAssetBundleHandlerFailed);
    EXPECT_TRUE(handler->HoldsLoader()) << "the clean-up waits for the main thread's next frame";
    Frame();
    EXPECT_FALSE(handler->HoldsLoader());
    // The request itself ends separately from the handler's clean-up, so it is pumped to its end
    // before its error code is read.
    ASSERT_TRUE(test::PumpUntil([request] { return request->IsDone(); }, 60.0));
    EXPECT_EQ(request->GetError(), kWebErrorAborted);
    EXPECT_EQ(handler->GetAssetBundle(), nullptr);
    request->Release();
    handler->Release();
}
// Calls a method of the C# class WebRequestScripts by name and gives its result as text. Managed
// objects go in as their pointers, value types as the address of a variable that lives through the
// call.
std::string Script(const char* method, std::vector<void*> arguments = {})
{
    return test::ResultText(
        test::CallScriptMethod(test::kMorixWebRequestTestScriptsSlot, "", "WebRequestScripts", method, std::move(arguments)));
}

// Both handlers as scripts make and read them.
TEST_F(AssetBundleHandlerTest, ScriptsMakeFileAndAssetBundleHandlers)
{
    test::ScopedScriptingManager manager;
    // Counted before the scripts make any request, as the level the count has to fall back to at
    // the end.
    const int32_t live = MorixWebRequest::GetLiveRequestCount();
    const std::string path = m_Folder.Join("script.bin");
    EXPECT_EQ(Script("FileHandlers", {NewManagedString(path.c_str())}), "False True 0 False\n"
                                                                        "System.ArgumentException|Failed to create file " +
                                                                            path +
                                                                            "\n"
                                                                            "System.ArgumentException|Failed to create file \n"
                                                                            "System.ArgumentNullException|_morix_self\n");
    for (const bool cached : {false, true})
    {
        const std::string url = m_Server.Url("/props.bundle");
        // The argument is passed by address and the loop variable is const, so the script gets the
        // address of a copy.
        bool flag = cached;
        EXPECT_EQ(Script("SendBundle", {NewManagedString(url.c_str()), &flag}), "null");
        ASSERT_TRUE(test::PumpUntil(
            [] {
                // A call without a result counts as not sent yet. Otherwise the boxed bool is
                // unboxed and read.
                MonoObject* done =
                    test::CallScriptMethod(test::kMorixWebRequestTestScriptsSlot, "", "WebRequestScripts", "IsBundleSent", {});
                return done != nullptr && *static_cast<bool*>(UnboxManagedValue(done));
            },
            60.0));
        // The bundle reports CAB-props, the name given to the writer's constructor, not the
        // "props" set with SetAssetBundleName. The text is the same with and without the cache.
        EXPECT_EQ(Script("TakeBundle"), "- True True CAB-props assets/props/lamp.txt,assets/props/table.txt") << cached;
    }
    // The script's cached download uses the version 1, 2, 3, 4, not kVersion, so VersionFolder
    // does not fit here.
    EXPECT_TRUE(std::filesystem::exists(std::string(GetCachingManager().GetDefaultCache()->GetPath().c_str()) + "/props/" +
                                        Hash128ToString(1, 2, 3, 4).c_str() + "/__info"));
    // The operations' script objects hold their requests until the collector takes them.
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            // Collection is repeated because one pass need not take every object. The count may
            // also end below the starting level if requests left by earlier tests are collected
            // too, hence the comparison with at most.
            test::CallTestMethod("Finalizers", "CollectAndWait");
            return MorixWebRequest::GetLiveRequestCount() <= live;
        },
        20.0));
}
} // namespace asset_bundle_handler_tests
} // namespace morix
