#include "Modules/MorixWebRequest/DownloadHandlerTexture.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/ImageConversion/TextureImageLoading.h"
#include "Modules/MorixWebRequest/DownloadHandlerBuffer.h"

namespace morix
{
const char kTextureNotDownloadedMessage[] = "Texture has not yet finished downloading";

DownloadHandlerTexture* DownloadHandlerTexture::Create(void* managed, bool readable)
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemWebRequest, sizeof(DownloadHandlerTexture), 16);
    if (memory == nullptr)
        return nullptr;
    DownloadHandlerTexture* handler = new (memory) DownloadHandlerTexture(!readable);
    if (managed != nullptr)
        handler->OnBindScriptingObject(managed);
    return handler;
}

DownloadHandlerTexture::~DownloadHandlerTexture() { MORIX_FREE(kMemWebRequest, m_Data); }

bool DownloadHandlerTexture::Reserve(size_t capacity)
{
    if (capacity <= GetDataCapacity())
        return true;
    // Allocated afresh: a failure must leave the bytes held so far.
    uint8_t* grown = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemWebRequest, capacity, 16));
    if (grown == nullptr)
        return false;
    const size_t size = GetDataSize();
    if (size != 0)
        std::memcpy(grown, m_Data, size);
    MORIX_FREE(kMemWebRequest, m_Data);
    m_Data = grown;
    m_Capacity.store(capacity, std::memory_order_relaxed);
    return true;
}

size_t DownloadHandlerTexture::OnReceiveData(const void* bytes, size_t count)
{
    if (count == 0 || bytes == nullptr)
        return 0;
    const size_t size = GetDataSize();
    if (count > SIZE_MAX - size)
        return 0;
    const size_t needed = size + count;
    const size_t capacity = GetDataCapacity();
    if (needed > capacity)
    {
        const size_t doubled = capacity > SIZE_MAX / 2 ? SIZE_MAX : capacity * 2;
        if (!Reserve(doubled > needed ? doubled : needed) && !Reserve(needed))
            return 0;
    }
    std::memcpy(m_Data + size, bytes, count);
    m_Size.store(needed, std::memory_order_relaxed);
    AddReceivedBytes(count);
    return count;
}

void DownloadHandlerTexture::OnReceiveContentLength(uint64_t length)
{
    m_AnnouncedLength.store(length, std::memory_order_relaxed);
    const uint64_t limit = DownloadHandlerBuffer::kMaxReservation;
    Reserve(static_cast<size_t>(length < limit ? length : limit));
}

void DownloadHandlerTexture::OnPrepareCompleteContent()
{
    // The decoders refuse a header above the largest texture before allocating pixels, so a
    // hostile size gives the fallback picture, not the memory.
    if (m_Texture == nullptr && GetDataSize() != 0)
        m_Texture = CreateTextureFromImageBytes(m_Data, GetDataSize(), m_NonReadable);
}

void DownloadHandlerTexture::OnCompleteContent()
{
    if (m_Texture != nullptr)
        FinishDownloadedTexture(*m_Texture);
    m_Done.store(true, std::memory_order_release);
}

float DownloadHandlerTexture::GetProgress()
{
    const uint64_t announced = m_AnnouncedLength.load(std::memory_order_relaxed);
    const uint64_t capacity = GetDataCapacity();
    return ComputeDownloadProgress(IsDone(), GetDataSize(), announced > capacity ? announced : capacity);
}

bool DownloadHandlerTexture::GetTexture(Texture2D*& texture)
{
    texture = nullptr;
    if (!IsDone())
        return false;
    texture = m_Texture;
    return true;
}
} // namespace morix
