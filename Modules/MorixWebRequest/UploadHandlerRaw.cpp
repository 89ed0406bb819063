#include "Modules/MorixWebRequest/UploadHandlerRaw.h"

#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
UploadHandlerRaw* UploadHandlerRaw::Create(const void* bytes, size_t length)
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemWebRequest, sizeof(UploadHandlerRaw), alignof(UploadHandlerRaw));
    if (memory == nullptr)
        return nullptr;
    UploadHandlerRaw* handler = new (memory) UploadHandlerRaw;
    handler->m_ContentType.SetLabel(kMemWebRequest);
    if (length > 0)
    {
        handler->m_Data = static_cast<uint8_t*>(MORIX_MALLOC_MAY_FAIL(kMemWebRequest, length, 16));
        if (handler->m_Data == nullptr)
        {
            MORIX_LOG_ERROR("The upload handler could not copy its %zu bytes", length);
            handler->Release();
            return nullptr;
        }
        std::memcpy(handler->m_Data, bytes, length);
        handler->m_Size = length;
    }
    return handler;
}

UploadHandlerRaw::~UploadHandlerRaw() { MORIX_FREE(kMemWebRequest, m_Data); }

void UploadHandlerRaw::Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }

void UploadHandlerRaw::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~UploadHandlerRaw();
    MORIX_FREE(kMemWebRequest, this);
}

void UploadHandlerRaw::SetContentType(const String& contentType) { m_ContentType = contentType; }
} // namespace morix
