/*
 * Supplies what concrete download handlers share: a reference count that ends in self-destruction,
 * a start time, an estimate of the time left and the content type. The estimate works from the
 * time noted in OnStartTransfer and from the bytes that derived classes count through
 * AddReceivedBytes. Free helpers turn a handler's storage into a result fit for a managed array
 * and compute the progress of a body held in memory.
 */
#include "Modules/MorixWebRequest/DownloadHandler.h"

#include <cstdint>
#include <limits>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Time/Clocks.h"
#include "Modules/MorixWebRequest/WebRequestHeaders.h"

namespace morix
{
DownloadHandler::DownloadHandler() = default;
DownloadHandler::~DownloadHandler() = default;

void DownloadHandler::AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }

void DownloadHandler::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last holder. The virtual
    // destructor is called by hand because the factories construct handlers with placement new in
    // kMemWebRequest memory, which is then freed under the same label.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~DownloadHandler();
    MORIX_FREE(kMemWebRequest, this);
}

WebError DownloadHandler::OnStartTransfer()
{
    m_StartTime = SecondsSinceLaunch();
    return kWebErrorOK;
}

double DownloadHandler::GetEstimatedTimeRemaining()
{
    const uint64_t received = GetReceivedBytes();
    int32_t missing = static_cast<int32_t>(static_cast<uint32_t>(GetDataSize()) - static_cast<uint32_t>(received));
    if (missing < 0)
        missing = 0;
    if (missing == 0)
        return 0.0;
    // Nothing arrived yet: no rate to divide by, so the rest cannot be expected soon.
    if (received == 0)
        return std::numeric_limits<double>::infinity();
    double elapsed = SecondsSinceLaunch() - m_StartTime;
    // The floor keeps the rate from exploding just after the start: 100 bytes received within 0.01
    // s count as 1000 bytes a second, so 300 missing bytes give 0.3 s.
    if (elapsed < 0.1)
        elapsed = 0.1;
    return static_cast<double>(missing) / (static_cast<double>(received) / elapsed);
}

void DownloadHandler::SetContentTypeFromHeaders(const WebRequestHeaders& headers)
{
    if (const String* type = headers.Find("Content-Type"))
        m_ContentType = *type;
}

const char kDownloadHandlerDestroyedMessage[] = "DownloadHandler has already been destroyed";

DownloadHandlerBytesResult GetDownloadHandlerBytes(DownloadHandler* handler, DownloadHandlerBytes& bytes)
{
    bytes = DownloadHandlerBytes();
    if (handler == nullptr)
        return DownloadHandlerBytesResult::kDestroyed;
    const size_t size = handler->GetDataSize();
    if (size == 0)
        return DownloadHandlerBytesResult::kOK;
    // A handler may report a size and still have no storage to show, as the asset bundle handler
    // does; that reads as an empty body.
    const uint8_t* data = handler->GetData();
    if (data == nullptr)
        return DownloadHandlerBytesResult::kOK;
    // The size is set before the limit check so that the caller can put it in the error text; data
    // stays null and length 0 in that case. 2147483647 bytes still pass, one more is too large.
    bytes.size = size;
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return DownloadHandlerBytesResult::kTooLarge;
    bytes.data = data;
    bytes.length = static_cast<int32_t>(size);
    return DownloadHandlerBytesResult::kOK;
}

String FormatDownloadHandlerTooLargeMessage(size_t size)
{
    return FormatString("DownloadHandler data of %zu bytes is too large for a managed byte array", size);
}

float ComputeDownloadProgress(bool done, uint64_t held, uint64_t expected)
{
    // Tested first, so that an empty body reports 1 once it is done.
    if (done)
        return 1.0f;
    if (expected == 0)
        return 0.0f;
    const float progress = static_cast<float>(held) / static_cast<float>(expected);
    return progress > 1.0f ? 1.0f : progress;
}
} // namespace morix
