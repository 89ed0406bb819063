#pragma once
// The one web request system of the process: the list of live requests, so that engine
// shutdown can abort those in flight. It is created at start-up (a runtime initialisation
// entry), initialised by the module at engine initialisation and shut down at engine
// clean-up. A request made while it is not initialised still works; it is only not listed.
//
// Threads: RegisterRequest and UnregisterRequest from any thread; Initialize and Shutdown
// from the main thread.

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Threads/Mutex.h"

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
};

// Null before start-up and after clean-up.
WebRequestSystem* GetWebRequestSystem();
} // namespace morix
