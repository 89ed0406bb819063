/*
 * Runs all queued libcurl transfers on one multi handle in one background job. Enqueue puts a
 * transfer in m_Waiting and starts the job if none runs; Run moves the waiting ones to its own
 * active list, performs, and reports each finished one to its owner. The mutex guards m_Waiting
 * and the making and ending of the multi handle, while the active list belongs to the job alone.
 * Owners are called without the lock held.
 */
#include "Modules/MorixWebRequest/CurlTransferPump.h"

#include <new>

#include "Foundation/Logging/Log.h"
#include "Modules/MorixWebRequest/CurlApi.h"
#include "Modules/MorixWebRequest/WebRequestErrors.h"
#include "Modules/MorixWebRequest/WebRequestWorker.h"
#include "Modules/MorixWebRequest/WebResponse.h"

namespace morix
{
namespace
{
CURLM* Multi(void* handle) { return static_cast<CURLM*>(handle); }

// Constant-time removal that does not keep the order: removing index 0 of [A, B, C] leaves [C, B].
void RemoveActive(dynamic_array<CurlPumpedTransfer*>& active, size_t index)
{
    active[index] = active.back();
    active.pop_back();
}
} // namespace

// Never destroyed: a pump job still running when the process ends must not see it torn down.
CurlTransferPump& GetCurlTransferPump()
{
    alignas(CurlTransferPump) static unsigned char storage[sizeof(CurlTransferPump)];
    // Built in static storage at the first call; the language makes that initialisation run once
    // even if several threads arrive together.
    static CurlTransferPump* pump = new (storage) CurlTransferPump;
    return *pump;
}

void CurlTransferPump::Enqueue(CurlPumpedTransfer* transfer)
{
    MutexLock lock(m_Mutex);
    m_Waiting.push_back(transfer);
    // A non-null multi handle doubles as the sign that a job is running. Queuing and this test
    // share one lock, so a transfer is either seen by the running job or starts a new one.
    if (m_Multi == nullptr)
    {
        m_Multi = Curl().curl_multi_init();
        ++m_MultiHandlesMade;
        SubmitWebRequestJob(&Run, this);
    }
}

uint32_t CurlTransferPump::GetMultiHandleCount()
{
    MutexLock lock(m_Mutex);
    return m_MultiHandlesMade;
}

bool CurlTransferPump::IsRunning()
{
    MutexLock lock(m_Mutex);
    return m_Multi != nullptr;
}

void CurlTransferPump::FailActive(dynamic_array<CurlPumpedTransfer*>& active, int32_t error, bool removeHandles)
{
    for (CurlPumpedTransfer* transfer : active)
    {
        if (removeHandles)
            Curl().curl_multi_remove_handle(Multi(m_Multi), static_cast<CURL*>(transfer->GetEasyHandle()));
        // The false tells the owner that libcurl did not finish this transfer, so there is no
        // result to evaluate.
        transfer->EndTransfer(error, false);
    }
    active.clear();
}

void CurlTransferPump::Run(void* userData)
{
    CurlTransferPump* pump = static_cast<CurlTransferPump*>(userData);
    const CurlApi& curl = Curl();
    for (;;)
    {
        dynamic_array<CurlPumpedTransfer*> active(kMemWebRequest);
        int running = 0;
        bool failed = false;
        for (;;)
        {
            {
                // Held just while the waiting list is taken over, so that Enqueue does not block
                // during the network work below.
                MutexLock lock(pump->m_Mutex);
                for (CurlPumpedTransfer* transfer : pump->m_Waiting)
                {
                    active.push_back(transfer);
                    curl.curl_multi_add_handle(Multi(pump->m_Multi), static_cast<CURL*>(transfer->GetEasyHandle()));
                }
                pump->m_Waiting.clear();
            }
            const CURLMcode code = curl.curl_multi_perform(Multi(pump->m_Multi), &running);
            // Two other codes do not end the job: CURLM_CALL_MULTI_PERFORM asks for another pass
            // at once, and CURLM_BAD_EASY_HANDLE is logged below while the other transfers go on.
            if (code != CURLM_OK && code != CURLM_CALL_MULTI_PERFORM && code != CURLM_BAD_EASY_HANDLE)
            {
                // Every transfer fails; the handles are removed and the multi handle cleaned up
                // (a bad multi handle included, which would otherwise leak the easy handles).
                if (code == CURLM_OUT_OF_MEMORY)
                    pump->FailActive(active, kWebErrorOutOfMemory, true);
                else
                {
                    if (code == CURLM_INTERNAL_ERROR)
                        MORIX_LOG_ERROR("Downloads failed. Internal libcurl error.");
                    else if (code >= CURLM_BAD_HANDLE && code <= CURLM_ADDED_ALREADY)
                        MORIX_LOG_ERROR("Downloads failed. Please report a bug to Morix.");
                    else
                        MORIX_LOG_ERROR("Downloads failed. Unknown CURLMcode: %d.\n", static_cast<int>(code));
                    pump->FailActive(active, kWebErrorUnknown, true);
                }
                failed = true;
                break;
            }
            if (code == CURLM_BAD_EASY_HANDLE)
                MORIX_LOG_ERROR("Download failed (bad easy handle). Please report a bug to Morix.");
            // With 3 active and 2 still running, at least one has ended, so the message queue is
            // worth reading.
            if (active.size() > static_cast<size_t>(running))
            {
                int left = 0;
                while (CURLMsg* message = curl.curl_multi_info_read(Multi(pump->m_Multi), &left))
                {
                    if (message->msg != CURLMSG_DONE)
                        continue;
                    curl.curl_multi_remove_handle(Multi(pump->m_Multi), message->easy_handle);
                    for (size_t i = 0; i < active.size(); ++i)
                    {
                        CurlPumpedTransfer* transfer = active[i];
                        if (transfer->GetEasyHandle() != message->easy_handle)
                            continue;
                        // The entry leaves the list before its owner hears of the end, so a later
                        // failure cannot report the same transfer twice. The swap disturbs the
                        // order, but the loop stops after this match.
                        RemoveActive(active, i);
                        transfer->EndTransfer(CurlResultToWebError(message->data.result), true);
                        break;
                    }
                }
            }
            if (running > 0 || !active.empty())
            {
                // The wait ends early on socket activity; its 10 ms limit bounds how long a newly
                // queued transfer sits before the next pass picks it up.
                if (code != CURLM_CALL_MULTI_PERFORM)
                    curl.curl_multi_wait(Multi(pump->m_Multi), nullptr, 0, 10, nullptr);
                continue;
            }
            break;
        }
        // The lock covers both the look at m_Waiting and the reset of m_Multi. Without it, a
        // transfer queued between the two would see a live handle, start no job and be left
        // waiting.
        MutexLock lock(pump->m_Mutex);
        if (failed)
        {
            curl.curl_multi_cleanup(Multi(pump->m_Multi));
            pump->m_Multi = nullptr;
            // Transfers queued while the active ones were being failed saw the old handle and
            // started no job, so they get a fresh handle and a job here.
            if (!pump->m_Waiting.empty())
            {
                pump->m_Multi = curl.curl_multi_init();
                ++pump->m_MultiHandlesMade;
                SubmitWebRequestJob(&Run, pump);
            }
            return;
        }
        if (pump->m_Waiting.empty())
        {
            curl.curl_multi_cleanup(Multi(pump->m_Multi));
            pump->m_Multi = nullptr;
            return;
        }
        // A transfer queued during the last pass: the same job goes on.
    }
}
} // namespace morix
