#pragma once
// The one libcurl multi handle of the process and the one background job that drives it. A
// transport's Send queues itself; the first queued transport with no multi handle makes one and
// submits the job, which adds the waiting transports once per pass, performs, evaluates every
// finished hop and starts its request's steps again, waits at most 10 ms between passes, and
// ends with its multi handle when nothing is left (a transport queued meanwhile keeps it going).
//
// Threads: Enqueue from any worker; Run is the job. Only the job calls curl_multi_* on the
// handle; its creation and final clean-up happen under the lock.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Mutex.h"
#include "Modules/MorixWebRequest/WebRequestErrors.h"

namespace morix
{
// What the pump drives: one easy handle, whose owner hears once when its transfer has ended
// (evaluate: libcurl finished it; not when it failed before, as when no multi handle could be
// had). Called on the pump's worker.
class CurlPumpedTransfer
{
public:
    virtual void* GetEasyHandle() const = 0;
    virtual void EndTransfer(WebError error, bool evaluate) = 0;

protected:
    CurlPumpedTransfer() = default;
    ~CurlPumpedTransfer() = default;
};

class CurlTransferPump
{
public:
    CurlTransferPump() = default;
    ~CurlTransferPump() = default;
    CurlTransferPump(const CurlTransferPump&) = delete;
    CurlTransferPump& operator=(const CurlTransferPump&) = delete;

    void Enqueue(CurlPumpedTransfer* transfer);
    static void Run(void* pump);

    // Multi handles made so far, for tests of the sharing.
    uint32_t GetMultiHandleCount();
    bool IsRunning();

private:
    void FailActive(dynamic_array<CurlPumpedTransfer*>& active, int32_t error, bool removeHandles);

    Mutex m_Mutex;
    void* m_Multi = nullptr;
    dynamic_array<CurlPumpedTransfer*> m_Waiting{kMemWebRequest};
    uint32_t m_MultiHandlesMade = 0;
};

CurlTransferPump& GetCurlTransferPump();
} // namespace morix
