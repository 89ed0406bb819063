#pragma once
// The one web request system of the process: the list of live requests, so that engine
// shutdown can abort those in flight, and the count of libcurl's users. It is created at start-up (a runtime initialisation
// entry), initialised by the module at engine initialisation and shut down at engine
// clean-up. A request made while it is not initialised still works; it is only not listed.
//
// Threads: RegisterRequest and UnregisterRequest from any thread; Initialize and Shutdown
// from the main thread.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Mutex.h"

namespace morix
{
class MorixWebRequest;

class WebRequestSystem
{
public:
    WebRequestSystem() = default;
    virtual ~WebRequestSystem() = default;
    WebRequestSystem(const WebRequestSystem&) = delete;
    WebRequestSystem& operator=(const WebRequestSystem&) = delete;

    // Users of libcurl's global state: the initialised system, each registered request and
    // each libcurl transport. The first use sets it up (once per process; "Unable to initialize
    // curl" when that fails), the last one leaves it.
    virtual void AcquireCurl();
    virtual void ReleaseCurl();
    int32_t GetCurlUsers() const { return m_CurlUsers.load(std::memory_order_acquire); }

    void Initialize();
    // Aborts every registered request that is in progress.
    void Shutdown();
    bool IsInitialized() const;

    // Not initialised: logs "Cannot create web request without initializing the system".
    void RegisterRequest(MorixWebRequest* request);
    void UnregisterRequest(MorixWebRequest* request);
    size_t GetRegisteredRequestCount();

private:
    bool m_Initialized = false;
    dynamic_array<MorixWebRequest*> m_Requests{kMemWebRequest};
    Mutex m_RequestMutex;
    std::atomic<int32_t> m_CurlUsers{0};
};

// Null before start-up and after clean-up.
WebRequestSystem* GetWebRequestSystem();
} // namespace morix
