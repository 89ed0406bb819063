#include "Modules/MorixWebRequest/UploadHandler.h"

#include <cstring>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
void UploadHandler::AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }

void UploadHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~UploadHandler();
    MORIX_FREE(kMemWebRequest, this);
}

UploadHandlerRaw* UploadHandlerRaw::Allocate()
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemWebRequest, sizeof(UploadHandlerRaw), 16);
    return memory != nullptr ? new (memory) UploadHandlerRaw : nullptr;
}

UploadHandlerRaw* UploadHandlerRaw::CreateFromBytes(const void* bytes, size_t length)
{
    if (bytes == nullptr && length != 0)
    {
        MORIX_LOG_ERROR("An upload handler was given %zu bytes without their address", length);
        return nullptr;
    }
    UploadHandlerRaw* handler = Allocate();
    if (handler == nullptr)
        return nullptr;
    if (!handler->m_Body.reserve(length == 0 ? 1 : length))
    {
        MORIX_LOG_ERROR("The upload handler could not copy its %zu bytes", length);
        handler->Release();
        return nullptr;
    }
    if (length != 0)
        handler->m_Body.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length);
    return handler;
}

UploadHandlerRaw* UploadHandlerRaw::CreateFromArray(const dynamic_array<uint8_t>& bytes)
{
    if (bytes.empty())
        return Allocate();
    return CreateFromBytes(bytes.data(), bytes.size());
}

void UploadHandlerRaw::Rewind() { m_Position.store(0, std::memory_order_relaxed); }

size_t UploadHandlerRaw::Read(void* destination, size_t size, size_t count)
{
    const uint64_t length = m_Body.size();
    if (length == 0)
        return kReadAbort;
    const uint64_t position = m_Position.load(std::memory_order_relaxed);
    if (position >= length)
        return 0;
    const uint64_t remaining = length - position;
    // size × count is computed without overflow: a huge request reads what is left.
    const uint64_t asked = (count != 0 && size > remaining / count) ? remaining : static_cast<uint64_t>(size) * count;
    const size_t copied = static_cast<size_t>(asked < remaining ? asked : remaining);
    if (copied != 0)
        std::memcpy(destination, m_Body.data() + position, copied);
    m_Position.store(position + copied, std::memory_order_relaxed);
    return copied;
}

const uint8_t* UploadHandlerRaw::GetNextBlock(size_t& count)
{
    const uint64_t position = m_Position.load(std::memory_order_relaxed);
    if (m_Body.empty() || position >= m_Body.size())
    {
        count = 0;
        return nullptr;
    }
    count = static_cast<size_t>(m_Body.size() - position);
    return m_Body.data() + position;
}

void UploadHandlerRaw::Advance(size_t count) { m_Position.fetch_add(count, std::memory_order_relaxed); }

size_t UploadHandlerRaw::GetRemaining()
{
    const uint64_t position = m_Position.load(std::memory_order_relaxed);
    return position < m_Body.size() ? static_cast<size_t>(m_Body.size() - position) : 0;
}

const uint8_t* UploadHandlerRaw::GetData() { return m_Body.empty() ? nullptr : m_Body.data(); }

uint64_t UploadHandlerRaw::GetBytesSent() { return m_Position.load(std::memory_order_relaxed); }

float UploadHandlerRaw::GetProgress()
{
    if (m_Body.empty())
        return 1.0f;
    return static_cast<float>(m_Position.load(std::memory_order_relaxed)) / static_cast<float>(m_Body.size());
}
} // namespace morix
