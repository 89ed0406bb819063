#pragma once
// A download handler that loads an asset bundle while it downloads: every block goes straight
// into a stream bundle loader, which converts the archive as it arrives (into the download
// cache for the cached form). The cached form first asks the download cache for the version
// (the bundle name, else the URL's file name, and the hash): when it is there the request
// completes without any transfer (OnStartTransfer answers 1). The script takes the bundle on
// the main thread (GetAssetBundle).
//
// States: 0 made, 1 transferring, 2 loaded (streamed or from the cache), 3 bundle taken,
// -1 failed. The handler holds the loader's creator reference; the loader's completion hold is
// given up by the main-thread integration, or by the main-thread clean-up that an abort or a
// failure queues (the clean-up cancels the loader, so nothing partial stays for the run).
//
//     DownloadHandlerAssetBundle* handler = DownloadHandlerAssetBundle::CreateCached(url, name, hash, 0);
//     request->SetDownloadHandler(handler);
//     ... request done ...
//     AssetBundle* bundle = handler->GetAssetBundle();   // main thread; the same every time
//
// Threads: OnStartTransfer, OnReceiveData, OnCompleteContent and failure aborts on the transfer
// thread; GetAssetBundle, the clean-up, a script's abort, IsDone and the progress on the main
// thread. The state is atomic; a small lock keeps the loader alive and still across a feed
// while the main thread cleans up.

#include <atomic>
#include <cstdint>

#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Modules/MorixWebRequest/DownloadHandler.h"

namespace morix
{
class AssetBundle;
class AssetBundleLoadFromStreamOperation;

enum DownloadHandlerAssetBundleState : int32_t
{
    kAssetBundleHandlerFailed = -1,
    kAssetBundleHandlerCreated = 0,
    kAssetBundleHandlerTransferring = 1,
    kAssetBundleHandlerLoaded = 2,
    kAssetBundleHandlerTaken = 3,
};

class DownloadHandlerAssetBundle : public DownloadHandler
{
public:
    // Unbound, with one reference the caller owns. The URL names the loaded bundle; crc 0
    // checks nothing.
    static DownloadHandlerAssetBundle* Create(const String& url, uint32_t crc);
    // The same, through the download cache (an empty name takes the URL's file name).
    static DownloadHandlerAssetBundle* CreateCached(const String& url, const String& name, const Hash128& hash, uint32_t crc);

    WebError OnStartTransfer() override;
    size_t OnReceiveData(const void* bytes, size_t count) override;
    void OnReceiveContentLength(uint64_t) override {}
    void OnCompleteContent() override;
    void OnAbort() override;
    const uint8_t* GetData() override { return nullptr; }
    size_t GetDataCapacity() override { return GetDataSize(); }
    size_t GetDataSize() override;
    float GetProgress() override;
    bool IsDone() override;
    WebError GetErrorCode() override;

    // Main thread. Once loaded: integrates the bundle (state 3) or reports why it could not
    // (state -1); then, and before, the bundle taken so far (null before completion, at once).
    AssetBundle* GetAssetBundle();

    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    // Main thread: whether the loader is still held (the clean-up lets it go).
    bool HoldsLoader();

private:
    explicit DownloadHandlerAssetBundle(AssetBundleLoadFromStreamOperation* loader);
    ~DownloadHandlerAssetBundle() override;
    static DownloadHandlerAssetBundle* Make(AssetBundleLoadFromStreamOperation* loader);

    // Enters state -1 and queues the main-thread clean-up (the handler is kept alive for it).
    void Fail();
    static void CleanUpOnMainThread(void* handler);

    // Guards m_Loader and m_CompletionHeld; held across each feed and the finish.
    Mutex m_LoaderMutex;
    AssetBundleLoadFromStreamOperation* m_Loader;
    // The loader's completion hold has not been given up yet.
    bool m_CompletionHeld;
    std::atomic<int32_t> m_State{kAssetBundleHandlerCreated};
    InstanceID m_BundleID = 0;
};
} // namespace morix
