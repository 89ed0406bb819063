#pragma once
// A download handler that keeps the whole body in memory, for scripts and for engine code
// that needs the bytes. The storage grows to the larger of twice its capacity and what a block
// needs; an announced length is reserved at once, at most kMaxReservation (a hostile length
// must not take the memory before any byte arrived), and kept for the progress, which is the
// size over the larger of that length and the capacity. A block that cannot be stored is
// refused (0 taken), which ends the transfer with a write error instead of the process.
//
// Threads: fed on the transfer thread; the data is read on the main thread once the request
// is done, the progress at any time, or while it grows under LockData.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Threads/Mutex.h"
#include "Modules/MorixWebRequest/DownloadHandler.h"

namespace morix
{
class DownloadHandlerBuffer : public DownloadHandler
{
public:
    static constexpr size_t kMaxReservation = size_t(64) << 20;

    // Unbound, with one reference the caller owns (DownloadHandler::Release).
    static DownloadHandlerBuffer* CreateForEngine();
    // Unbound, with size bytes reserved (nothing for 0); null (logged) when they cannot be had.
    static DownloadHandlerBuffer* CreateWithCapacity(size_t size);

    size_t OnReceiveData(const void* bytes, size_t count) override;
    void OnReceiveContentLength(uint64_t length) override;
    void OnCompleteContent() override;
    const uint8_t* GetData() override { return m_Data; }
    size_t GetDataCapacity() override { return m_Capacity.load(std::memory_order_relaxed); }
    size_t GetDataSize() override { return m_Size.load(std::memory_order_relaxed); }
    float GetProgress() override;
    // Appends take it too, so a reader never sees the storage freed under it.
    void LockData() override { m_DataLock.Lock(); }
    void UnlockData() override { m_DataLock.Unlock(); }

    uint64_t GetAnnouncedLength() const { return m_AnnouncedLength.load(std::memory_order_relaxed); }

protected:
    DownloadHandlerBuffer() = default;
    ~DownloadHandlerBuffer() override;

    // Raises the capacity to at least capacity, never lowers it; false when it cannot be had.
    bool Reserve(size_t capacity);

private:
    uint8_t* m_Data = nullptr;
    std::atomic<size_t> m_Size{0};
    std::atomic<size_t> m_Capacity{0};
    std::atomic<uint64_t> m_AnnouncedLength{0};
    Mutex m_DataLock;
};
} // namespace morix
