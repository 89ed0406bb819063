#pragma once
// The body of a request that sends bytes: its own copy of them and their content type.
// Reference-counted; a request that is given one holds a reference until it is freed.
//
// Threads: set up by one thread before the request is sent; read by the worker afterwards.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
class UploadHandlerRaw
{
public:
    // A handler holding a copy of the bytes, with one reference; null (logged) when the copy
    // cannot be had.
    static UploadHandlerRaw* Create(const void* bytes, size_t length);

    void Retain();
    void Release();

    void SetContentType(const String& contentType);
    const String& GetContentType() const { return m_ContentType; }
    const uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }

private:
    UploadHandlerRaw() = default;
    ~UploadHandlerRaw();
    UploadHandlerRaw(const UploadHandlerRaw&) = delete;
    UploadHandlerRaw& operator=(const UploadHandlerRaw&) = delete;

    std::atomic<int32_t> m_References{1};
    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    String m_ContentType;
};
} // namespace morix
