/*
 * Presents a download handler to the audio code as a stream source by forwarding its queries. The
 * source has its own reference count and holds one reference to the handler for its whole life, so
 * the body outlasts the request for as long as a clip keeps the source.
 */
#include "Modules/MorixWebRequest/DownloadHandlerDataSource.h"

#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/MorixWebRequest/DownloadHandler.h"

namespace morix
{
DownloadHandlerDataSource* DownloadHandlerDataSource::Create(DownloadHandler* handler)
{
    if (handler == nullptr)
        return nullptr;
    void* memory = MORIX_MALLOC_ALIGNED(kMemAudio, sizeof(DownloadHandlerDataSource), 16);
    return memory != nullptr ? new (memory) DownloadHandlerDataSource(*handler) : nullptr;
}

// Paired with the Release in the destructor; m_Handler is a plain reference and would dangle
// without it.
DownloadHandlerDataSource::DownloadHandlerDataSource(DownloadHandler& handler) : m_Handler(handler) { m_Handler.AddRef(); }

DownloadHandlerDataSource::~DownloadHandlerDataSource() { m_Handler.Release(); }

void DownloadHandlerDataSource::AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }

void DownloadHandlerDataSource::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Destroyed by hand to match the placement new in Create, and freed under the same kMemAudio
    // label.
    this->~DownloadHandlerDataSource();
    MORIX_FREE(kMemAudio, this);
}

bool DownloadHandlerDataSource::IsDone() { return m_Handler.IsDone(); }
// Each Lock needs its Unlock: with a buffer handler, incoming blocks wait in between.
void DownloadHandlerDataSource::Lock() { m_Handler.LockData(); }
void DownloadHandlerDataSource::Unlock() { m_Handler.UnlockData(); }

// A buffer handler with 1000 bytes reserved and 300 stored answers 1000 while loading, and 300 if
// it completes there.
int64_t DownloadHandlerDataSource::GetTotalSize()
{
    // Until the end the expected size is what the handler has room for (the announced length).
    return static_cast<int64_t>(m_Handler.IsDone() ? m_Handler.GetDataSize() : m_Handler.GetDataCapacity());
}

// Until the handler is done, a buffer handler's pointer holds only between Lock and Unlock, as
// growth replaces the storage.
const uint8_t* DownloadHandlerDataSource::GetData() { return m_Handler.GetData(); }
int64_t DownloadHandlerDataSource::GetDataSize() { return static_cast<int64_t>(m_Handler.GetDataSize()); }
float DownloadHandlerDataSource::GetProgress() { return m_Handler.GetProgress(); }
double DownloadHandlerDataSource::GetEstimatedTimeRemaining() { return m_Handler.GetEstimatedTimeRemaining(); }
} // namespace morix
