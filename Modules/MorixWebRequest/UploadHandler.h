#pragma once
// The supplier of a request body. The request rewinds it before each send; the transport
// reads it in pieces (Read until 0, or GetNextBlock and Advance). UploadHandlerRaw owns a copy
// of a byte array; it may be attached to several requests one after another.
//
//     UploadHandlerRaw* body = UploadHandlerRaw::CreateFromBytes(json, length);
//     body->SetContentType(String("application/json"));
//     request->SetUploadHandler(body); // the request takes its own reference
//     body->Release();
//
// Threads: Read, Rewind and Advance on the transfer thread; progress and byte counts on the
// main thread (the position is one atomic 64-bit word).

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
class UploadHandler
{
public:
    // What Read answers for an empty body; the transport turns it into libcurl's abort.
    static constexpr size_t kReadAbort = 4294967295u;

    void AddRef();
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    virtual void OnUnbindScriptingObject() {}
    virtual void OnBindScriptingObject(void* managedObject) { (void)managedObject; }
    virtual void Rewind() = 0;
    virtual size_t Read(void* destination, size_t size, size_t count) = 0;
    virtual const uint8_t* GetNextBlock(size_t& count) = 0;
    virtual void Advance(size_t count) = 0;
    virtual size_t GetRemaining() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual uint64_t GetBytesSent() = 0;
    virtual float GetProgress() = 0;

    void SetContentType(const String& contentType) { m_ContentType = contentType; }
    const String& GetContentType() const { return m_ContentType; }

protected:
    UploadHandler() = default;
    virtual ~UploadHandler() = default;
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;

    std::atomic<int32_t> m_RefCount{1};
    String m_ContentType{kMemWebRequest};
};

class UploadHandlerRaw : public UploadHandler
{
public:
    // A copy of length bytes (storage even for 0); null (logged) when the copy cannot be had.
    static UploadHandlerRaw* CreateFromBytes(const void* bytes, size_t length);
    // A copy of the array; an empty one gives a handler without body storage.
    static UploadHandlerRaw* CreateFromArray(const dynamic_array<uint8_t>& bytes);

    void Rewind() override;
    size_t Read(void* destination, size_t size, size_t count) override;
    const uint8_t* GetNextBlock(size_t& count) override;
    void Advance(size_t count) override;
    size_t GetRemaining() override;
    const uint8_t* GetData() override;
    uint64_t GetBytesSent() override;
    float GetProgress() override;

    size_t GetSize() const { return m_Body.size(); }

private:
    UploadHandlerRaw() = default;
    ~UploadHandlerRaw() override = default;
    static UploadHandlerRaw* Allocate();

    dynamic_array<uint8_t> m_Body{kMemWebRequest};
    std::atomic<uint64_t> m_Position{0};
};
} // namespace morix
