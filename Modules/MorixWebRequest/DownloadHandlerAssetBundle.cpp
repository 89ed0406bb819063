/*
 * Feeds a downloaded archive block by block into a bundle loader and turns the finished loader
 * into an AssetBundle on demand. The normal path runs through OnStartTransfer, OnReceiveData,
 * OnCompleteContent and then GetAssetBundle; a cache hit goes from the start straight to the
 * loaded state. Failures and aborts during the transfer meet in Fail, which switches the state and
 * hands the loader's release to CleanUpOnMainThread. m_State steers these methods, while
 * m_LoaderMutex covers the loader pointer and its completion hold, so code that takes the lock
 * must be ready to find the loader gone.
 */
#include "Modules/MorixWebRequest/DownloadHandlerAssetBundle.h"

#include <new>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Utilities/TestFaults.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Assets/Bundles/AssetBundleLoadFromStreamOperation.h"

namespace morix
{
// Errors of the handler carry no stack trace: the transfer thread's would say nothing.
#define MORIX_LOG_BUNDLE_DOWNLOAD_ERROR(...)                                                                                               \
    ::morix::PostLogMessageFormat(::morix::kLogModeError | ::morix::kLogModeNoStackTrace, 0, MORIX_SOURCE_FILE, __LINE__, __VA_ARGS__)

// Takes over the caller's reference to the loader without adding one. The completion hold is
// tracked apart from it, because GetAssetBundle gives up that hold while the handler keeps its
// reference.
DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(AssetBundleLoadFromStreamOperation* loader)
    : m_Loader(loader)
    , m_CompletionHeld(loader != nullptr)
{
}

DownloadHandlerAssetBundle* DownloadHandlerAssetBundle::Make(AssetBundleLoadFromStreamOperation* loader)
{
    // The memory label has to stay the one that DownloadHandler::Release frees under.
    void* memory = MORIX_MALLOC_ALIGNED(kMemWebRequest, sizeof(DownloadHandlerAssetBundle), 16);
    return new (memory) DownloadHandlerAssetBundle(loader);
}

DownloadHandlerAssetBundle* DownloadHandlerAssetBundle::Create(const String& url, uint32_t crc)
{
    auto* loader = MORIX_NEW(AssetBundleLoadFromStreamOperation, kMemDefault, kMemDefault);
    loader->SetBundleName(url);
    loader->SetExpectedCrc(crc);
    // Converted on the feeding thread: bytes that are no archive fail their own block.
    loader->SetThreadedConversion(false);
    return Make(loader);
}

DownloadHandlerAssetBundle* DownloadHandlerAssetBundle::CreateCached(const String& url, const String& name, const Hash128& hash,
                                                                     uint32_t crc)
{
    return Make(MORIX_NEW(AssetBundleLoadFromCacheOperation, kMemDefault, kMemDefault, url, name, hash, crc));
}

DownloadHandlerAssetBundle::~DownloadHandlerAssetBundle()
{
    // A loader whose completion was never integrated nor cleaned up (a handler that never ran
    // a request) is abandoned here: both holds go. A taken bundle stays loaded.
    if (m_Loader != nullptr && m_CompletionHeld)
    {
        m_Loader->Cancel();
        m_Loader->Abandon();
    }
    // Reached without the lock, since the last reference is gone and no other holder can be using
    // the handler. After GetAssetBundle just this reference is left to drop; after the clean-up
    // the pointer is null and nothing remains to do.
    if (m_Loader != nullptr)
        m_Loader->Release();
}

bool DownloadHandlerAssetBundle::HoldsLoader()
{
    MutexLock lock(m_LoaderMutex);
    return m_Loader != nullptr;
}

WebError DownloadHandlerAssetBundle::OnStartTransfer()
{
    MutexLock lock(m_LoaderMutex);
    // The lookup runs before any byte is requested. A hit sets the loaded state here, so
    // OnCompleteContent later returns early and does not mistake the missing bytes for an empty
    // download.
    if (m_Loader != nullptr && !TestFaultTakesEffect(kTestFaultBundleCacheSkipped) && m_Loader->TryLoadFromCache())
    {
        m_State.store(kAssetBundleHandlerLoaded, std::memory_order_release);
        return kWebErrorOKCached;
    }
    m_State.store(kAssetBundleHandlerTransferring, std::memory_order_release);
    return kWebErrorOK;
}

size_t DownloadHandlerAssetBundle::OnReceiveData(const void* bytes, size_t count)
{
    MutexLock lock(m_LoaderMutex);
    // The states split three ways. Without a loader, or once failed or taken, 0 is answered and
    // the transfer ends. In other states than transferring the full count is answered although
    // nothing is stored, because a smaller number would fail the request. Just the transferring
    // state feeds the loader.
    const int32_t state = GetState();
    if (m_Loader == nullptr || state == kAssetBundleHandlerTaken || state == kAssetBundleHandlerFailed)
        return 0;
    // Served from the cache: whatever still arrives is not needed.
    if (state != kAssetBundleHandlerTransferring)
        return count;
    if (m_Loader->FeedData(bytes, count))
    {
        // Counted after the loader accepted the block, so a refused first block leaves the total
        // at 0, which GetErrorCode relies on.
        AddReceivedBytes(count);
        return count;
    }
    const String why = m_Loader->GetErrorMessage();
    MORIX_LOG_BUNDLE_DOWNLOAD_ERROR("Error while downloading Asset Bundle: %s", why.c_str());
    Fail();
    return 0;
}

void DownloadHandlerAssetBundle::OnCompleteContent()
{
    MutexLock lock(m_LoaderMutex);
    if (m_Loader == nullptr || GetState() != kAssetBundleHandlerTransferring)
        return;
    // Checked before Finish so that an empty response gets its own message; GetErrorCode then
    // reports kWebErrorReceivedNoData for it.
    if (GetReceivedBytes() == 0)
    {
        MORIX_LOG_BUNDLE_DOWNLOAD_ERROR("Asset Bundle download is complete, but no data have been received");
        Fail();
        return;
    }
    // The loaded state is published only after Finish succeeded, since GetAssetBundle integrates
    // the loader as soon as it sees that state.
    if (m_Loader->Finish())
    {
        m_State.store(kAssetBundleHandlerLoaded, std::memory_order_release);
        return;
    }
    const String why = m_Loader->GetErrorMessage();
    MORIX_LOG_BUNDLE_DOWNLOAD_ERROR("Error while downloading Asset Bundle: %s", why.c_str());
    Fail();
}

void DownloadHandlerAssetBundle::OnAbort()
{
    const int32_t state = GetState();
    if (state == kAssetBundleHandlerFailed || state == kAssetBundleHandlerTaken)
        return;
    Fail();
}

void DownloadHandlerAssetBundle::Fail()
{
    // A failed exchange reloads state with the current value, so the loop tests it afresh. If two
    // threads fail the handler together, one wins the exchange and goes on to the clean-up, while
    // the other finds the failed state and returns.
    int32_t state = GetState();
    do
    {
        // Failed already (its clean-up is queued) or taken (the bundle stays): nothing to do.
        if (state == kAssetBundleHandlerFailed || state == kAssetBundleHandlerTaken)
            return;
    } while (!m_State.compare_exchange_weak(state, kAssetBundleHandlerFailed, std::memory_order_acq_rel));
    // This reference belongs to the clean-up, which drops it at its end. Without it the handler
    // could be destroyed before the queued callback runs.
    AddRef();
    if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
        queue->PostCallback(&CleanUpOnMainThread, this);
    else
        CleanUpOnMainThread(this);
}

void DownloadHandlerAssetBundle::CleanUpOnMainThread(void* userData)
{
    auto* handler = static_cast<DownloadHandlerAssetBundle*>(userData);
    AssetBundleLoadFromStreamOperation* loader = nullptr;
    bool completionHeld = false;
    {
        // Taking the lock waits for a feed in progress. Both fields are moved out and cleared
        // together, so later feeds find no loader and the destructor does not release it a second
        // time.
        MutexLock lock(handler->m_LoaderMutex);
        loader = handler->m_Loader;
        completionHeld = handler->m_CompletionHeld;
        handler->m_Loader = nullptr;
        handler->m_CompletionHeld = false;
    }
    if (loader != nullptr)
    {
        // Its completion will never be integrated: cancelled, both holds given up.
        loader->Cancel();
        if (completionHeld)
            loader->Abandon();
        loader->Release();
    }
    // Comes last and outside the lock's scope, because it may destroy the handler together with
    // its mutex.
    handler->Release();
}

size_t DownloadHandlerAssetBundle::GetDataSize()
{
    MutexLock lock(m_LoaderMutex);
    return m_Loader != nullptr ? static_cast<size_t>(m_Loader->GetBytesProcessed()) : 0;
}

float DownloadHandlerAssetBundle::GetProgress()
{
    // A failed handler counts as finished, whether or not the clean-up has already taken the
    // loader away.
    if (GetState() == kAssetBundleHandlerFailed)
        return 1.0f;
    MutexLock lock(m_LoaderMutex);
    return m_Loader != nullptr ? m_Loader->GetProgress() : 0.0f;
}

bool DownloadHandlerAssetBundle::IsDone()
{
    // The final states are answered from the atomic alone. Otherwise the loader is asked under the
    // lock, which may wait for a feed under way.
    const int32_t state = GetState();
    if (state == kAssetBundleHandlerFailed || state == kAssetBundleHandlerLoaded || state == kAssetBundleHandlerTaken)
        return true;
    MutexLock lock(m_LoaderMutex);
    return m_Loader != nullptr && m_Loader->IsDone();
}

WebError DownloadHandlerAssetBundle::GetErrorCode()
{
    if (GetState() == kAssetBundleHandlerFailed && GetReceivedBytes() == 0)
        return kWebErrorReceivedNoData;
    return kWebErrorOK;
}

AssetBundle* DownloadHandlerAssetBundle::GetAssetBundle()
{
    AssetBundleLoadFromStreamOperation* loader = nullptr;
    {
        MutexLock lock(m_LoaderMutex);
        // Clearing the hold under the lock makes the integration happen once: later calls skip it
        // and go on to the lookup by m_BundleID. In other states than loaded the hold stays put,
        // so an early call changes nothing.
        if (m_Loader != nullptr && m_CompletionHeld && GetState() == kAssetBundleHandlerLoaded)
        {
            loader = m_Loader;
            m_CompletionHeld = false;
        }
    }
    if (loader != nullptr)
    {
        // Integrates the archive into a bundle (or logs the loader's own error) and gives up
        // the completion hold; the handler's reference keeps the loader for its results.
        loader->FinishAndRelease();
        if (loader->GetAssetBundleInstanceID() != 0)
            m_BundleID = loader->GetAssetBundleInstanceID();
        if (loader->GetResultCode() == kAssetBundleLoadSucceeded)
            m_State.store(kAssetBundleHandlerTaken, std::memory_order_release);
        else
        {
            // Stored directly rather than through Fail: the completion hold is already given up,
            // and the loader is still needed for its message. The destructor drops the remaining
            // reference.
            m_State.store(kAssetBundleHandlerFailed, std::memory_order_release);
            const String why = loader->GetErrorMessage();
            MORIX_LOG_BUNDLE_DOWNLOAD_ERROR("Error while getting Asset Bundle: %s", why.c_str());
        }
    }
    if (m_BundleID == 0)
        return nullptr;
    // Looked up each time: a script may have unloaded the bundle since.
    Object* object = FindInInstanceIDMap(m_BundleID, true);
    if (object == nullptr)
        object = LoadObjectByInstanceID(m_BundleID);
    return static_cast<AssetBundle*>(object);
}
} // namespace morix
