#include "Modules/MorixWebRequest/WebRequestSystem.h"

#include <atomic>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Foundation/Startup/RuntimeInitializeOrder.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"

namespace morix
{
namespace
{
std::atomic<WebRequestSystem*> s_System{nullptr};

void CreateWebRequestSystem(void*) { s_System.store(MORIX_NEW(WebRequestSystem, kMemWebRequest), std::memory_order_release); }

void DestroyWebRequestSystem(void*)
{
    WebRequestSystem* system = s_System.exchange(nullptr, std::memory_order_acq_rel);
    if (system != nullptr)
        MORIX_DELETE(system, kMemWebRequest);
}

RegisterRuntimeInitializeAndCleanup s_SystemEntry(&CreateWebRequestSystem, &DestroyWebRequestSystem, kRuntimeInitializeOrderDefault);
} // namespace

WebRequestSystem* GetWebRequestSystem() { return s_System.load(std::memory_order_acquire); }

void WebRequestSystem::Initialize()
{
    MutexLock lock(m_RequestMutex);
    m_Initialized = true;
}

void WebRequestSystem::Shutdown()
{
    MutexLock lock(m_RequestMutex);
    if (!m_Initialized)
        return;
    // Abort takes no lock of the system, so calling it under the list's lock is safe.
    for (MorixWebRequest* request : m_Requests)
    {
        if (request->IsExecuting())
            request->Abort();
    }
    m_Initialized = false;
}

bool WebRequestSystem::IsInitialized() const
{
    MutexLock lock(const_cast<Mutex&>(m_RequestMutex));
    return m_Initialized;
}

void WebRequestSystem::RegisterRequest(MorixWebRequest* request)
{
    MutexLock lock(m_RequestMutex);
    if (!m_Initialized)
    {
        MORIX_LOG_ERROR("Cannot create web request without initializing the system");
        return;
    }
    m_Requests.push_back(request);
}

void WebRequestSystem::UnregisterRequest(MorixWebRequest* request)
{
    MutexLock lock(m_RequestMutex);
    for (size_t i = 0; i < m_Requests.size(); ++i)
    {
        if (m_Requests[i] == request)
        {
            m_Requests[i] = m_Requests.back();
            m_Requests.pop_back();
            return;
        }
    }
}

size_t WebRequestSystem::GetRegisteredRequestCount()
{
    MutexLock lock(m_RequestMutex);
    return m_Requests.size();
}
} // namespace morix
