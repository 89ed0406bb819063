#pragma once
// The one web request system of the process: the list of live requests, so that engine
// shutdown can abort those in flight, the count of libcurl's users, and the download handlers
// that want a call on the main thread every frame (the module's frame callback pumps them). It
// is created at start-up (a runtime initialisation entry), initialised by the module at engine
// initialisation and shut down at engine clean-up. A request made while it is not initialised
// still works; it is only not listed.
//
// Threads: RegisterRequest, UnregisterRequest and the handler list's Add and Remove from any
// thread; Initialize, Shutdown and UpdateMainThreadHandlers from the main thread.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Mutex.h"

namespace morix
{
class DownloadHandler;
class MorixWebRequest;

// Aborts the request when it is in progress; the request hands it in when it registers. It
// takes no lock of the system.
using AbortWebRequestFunction = void (*)(MorixWebRequest& request);

class WebRequestSystem
{
public:
    WebRequestSystem() = default;
    virtual ~WebRequestSystem() = default;
    WebRequestSystem(const WebRequestSystem&) = delete;
    WebRequestSystem& operator=(const WebRequestSystem&) = delete;

    // Users of libcurl's global state: the initialised system, each registered request and
    // each libcurl transport. The first request's or transport's use sets it up with the
    // engine's allocator ("Unable to initialize curl" when that fails), the last user leaves it,
    // and the next user sets it up again; the system's own reference, taken by Initialize,
    // counts without opening libcurl.
    virtual void AcquireCurl();
    virtual void ReleaseCurl();
    int32_t GetCurlUsers() const { return m_CurlUsers.load(std::memory_order_acquire); }

    void Initialize();
    // Aborts every registered request that is in progress.
    void Shutdown();
    bool IsInitialized() const;

    // Not initialised: logs "Cannot create web request without initializing the system".
    void RegisterRequest(MorixWebRequest* request, AbortWebRequestFunction abortIfExecuting);
    void UnregisterRequest(MorixWebRequest* request);
    size_t GetRegisteredRequestCount();

    // Handlers listed for the per-frame call; the list holds no reference, so a handler removes
    // itself before it goes (when it is unbound from its script object).
    void AddMainThreadHandler(DownloadHandler* handler);
    // The first equal entry goes, the last entry taking its place; nothing when not listed.
    void RemoveMainThreadHandler(DownloadHandler* handler);
    // Main thread, once per frame: PumpMainThread on each listed handler; one that reports it
    // has finished leaves the list in that frame (the last entry takes its place and is called
    // next) and is never called again.
    void UpdateMainThreadHandlers();
    size_t GetMainThreadHandlerCount();

private:
    struct RegisteredRequest
    {
        MorixWebRequest* request = nullptr;
        AbortWebRequestFunction abortIfExecuting = nullptr;
    };

    dynamic_array<DownloadHandler*> m_MainThreadHandlers{kMemWebRequest};
    Mutex m_HandlerMutex;
    bool m_Initialized = false;
    dynamic_array<RegisteredRequest> m_Requests{kMemWebRequest};
    Mutex m_RequestMutex;
    std::atomic<int32_t> m_CurlUsers{0};
};

// Null before start-up and after clean-up.
WebRequestSystem* GetWebRequestSystem();
} // namespace morix
