#include "Modules/MorixWebRequest/WebRequestSystem.h"

#include <atomic>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Startup/RuntimeInitializeOrder.h"
#include "Modules/MorixWebRequest/CurlApi.h"
#include "Modules/MorixWebRequest/DownloadHandler.h"

namespace morix
{
namespace
{
std::atomic<WebRequestSystem*> s_System{nullptr};
// libcurl's global state is the process's, whichever system holds it: set up when a user comes
// while it is not, left when the last user goes, so that each set-up gives libcurl the engine's
// allocator again (libcurl would otherwise set itself up with the C library's at the next handle).
// The users of every system together, under the mutex.
Mutex s_CurlStateMutex;
int32_t s_ProcessCurlUsers = 0;
bool s_CurlSetUp = false;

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

void WebRequestSystem::AcquireCurl()
{
    MutexLock lock(s_CurlStateMutex);
    m_CurlUsers.fetch_add(1, std::memory_order_acq_rel);
    ++s_ProcessCurlUsers;
    if (!s_CurlSetUp)
    {
        s_CurlSetUp = true;
        if (!InitializeCurlGlobalState())
            MORIX_LOG_ERROR("Unable to initialize curl");
    }
}

void WebRequestSystem::ReleaseCurl()
{
    // Without a request made since the set-up was left there is no state to leave, and no reason
    // to open the library at the quit.
    MutexLock lock(s_CurlStateMutex);
    m_CurlUsers.fetch_sub(1, std::memory_order_acq_rel);
    if (--s_ProcessCurlUsers == 0 && s_CurlSetUp)
    {
        s_CurlSetUp = false;
        CleanupCurlGlobalState();
    }
}

void WebRequestSystem::Initialize()
{
    MutexLock lock(m_RequestMutex);
    if (m_Initialized)
        return;
    // The system's own reference: counted, but libcurl (some thirty libraries with its own) is
    // opened and set up by the first request or transport, so a game that makes none never maps it.
    MutexLock curlLock(s_CurlStateMutex);
    m_CurlUsers.fetch_add(1, std::memory_order_acq_rel);
    ++s_ProcessCurlUsers;
    m_Initialized = true;
}

void WebRequestSystem::Shutdown()
{
    MutexLock lock(m_RequestMutex);
    if (!m_Initialized)
        return;
    // Abort takes no lock of the system, so calling it under the list's lock is safe.
    for (const RegisteredRequest& entry : m_Requests)
        entry.abortIfExecuting(*entry.request);
    ReleaseCurl();
    m_Initialized = false;
}

bool WebRequestSystem::IsInitialized() const
{
    MutexLock lock(const_cast<Mutex&>(m_RequestMutex));
    return m_Initialized;
}

void WebRequestSystem::RegisterRequest(MorixWebRequest* request, AbortWebRequestFunction abortIfExecuting)
{
    if (request == nullptr || abortIfExecuting == nullptr)
    {
        MORIX_LOG_ERROR("A web request registers with its abort");
        return;
    }
    MutexLock lock(m_RequestMutex);
    if (!m_Initialized)
    {
        MORIX_LOG_ERROR("Cannot create web request without initializing the system");
        return;
    }
    AcquireCurl();
    m_Requests.push_back(RegisteredRequest{request, abortIfExecuting});
}

void WebRequestSystem::UnregisterRequest(MorixWebRequest* request)
{
    MutexLock lock(m_RequestMutex);
    for (size_t i = 0; i < m_Requests.size(); ++i)
    {
        if (m_Requests[i].request == request)
        {
            m_Requests[i] = m_Requests.back();
            m_Requests.pop_back();
            ReleaseCurl();
            return;
        }
    }
}

size_t WebRequestSystem::GetRegisteredRequestCount()
{
    MutexLock lock(m_RequestMutex);
    return m_Requests.size();
}

void WebRequestSystem::AddMainThreadHandler(DownloadHandler* handler)
{
    if (handler == nullptr)
        return;
    MutexLock lock(m_HandlerMutex);
    m_MainThreadHandlers.push_back(handler);
}

void WebRequestSystem::RemoveMainThreadHandler(DownloadHandler* handler)
{
    MutexLock lock(m_HandlerMutex);
    for (size_t i = 0; i < m_MainThreadHandlers.size(); ++i)
    {
        if (m_MainThreadHandlers[i] == handler)
        {
            m_MainThreadHandlers[i] = m_MainThreadHandlers.back();
            m_MainThreadHandlers.pop_back();
            return;
        }
    }
}

void WebRequestSystem::UpdateMainThreadHandlers()
{
    // Recursive: a handler's pump may remove itself or another entry.
    MutexLock lock(m_HandlerMutex);
    size_t i = 0;
    while (i < m_MainThreadHandlers.size())
    {
        DownloadHandler* handler = m_MainThreadHandlers[i];
        const bool finished = handler->PumpMainThread();
        // A pump that changed the list (removed itself) leaves a new entry at i: examined next.
        if (i >= m_MainThreadHandlers.size() || m_MainThreadHandlers[i] != handler)
            continue;
        if (finished)
        {
            m_MainThreadHandlers[i] = m_MainThreadHandlers.back();
            m_MainThreadHandlers.pop_back();
        }
        else
            ++i;
    }
}

size_t WebRequestSystem::GetMainThreadHandlerCount()
{
    MutexLock lock(m_HandlerMutex);
    return m_MainThreadHandlers.size();
}
} // namespace morix
