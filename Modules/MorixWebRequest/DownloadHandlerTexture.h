#pragma once
// A download handler that turns a PNG or JPEG body into a Texture2D. The body grows like the
// buffer handler's; after a successful transfer the transfer thread decodes it into a texture
// without an instance ID (a body that is no image gives the 8 x 8 fallback picture, an empty
// body no texture), and the main thread then gives the texture its ID, uploads and awakes it,
// and only then marks the handler done. A failed transfer never decodes.
//
// Threads: appends, the reserve and the decode on the transfer thread; completion and
// GetTexture on the main thread (GetTexture answers nothing until the completion ran).

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Modules/MorixWebRequest/DownloadHandler.h"

namespace morix
{
class Texture2D;

class DownloadHandlerTexture : public DownloadHandler
{
public:
    // Bound to managed (when not null), one reference the caller owns; readable false asks for
    // a texture without a CPU copy.
    static DownloadHandlerTexture* Create(void* managed, bool readable);

    size_t OnReceiveData(const void* bytes, size_t count) override;
    void OnReceiveContentLength(uint64_t length) override;
    void OnPrepareCompleteContent() override;
    void OnCompleteContent() override;
    bool NeedsMainThreadCompletion() override { return true; }
    const uint8_t* GetData() override { return m_Data; }
    size_t GetDataCapacity() override { return m_Capacity.load(std::memory_order_relaxed); }
    size_t GetDataSize() override { return m_Size.load(std::memory_order_relaxed); }
    float GetProgress() override;

    bool IsNonReadable() const { return m_NonReadable; }
    // The texture once done (null for an empty body); false while not done.
    bool GetTexture(Texture2D*& texture);

protected:
    explicit DownloadHandlerTexture(bool nonReadable) : m_NonReadable(nonReadable) {}
    ~DownloadHandlerTexture() override;

private:
    bool Reserve(size_t capacity);

    uint8_t* m_Data = nullptr;
    std::atomic<size_t> m_Size{0};
    std::atomic<size_t> m_Capacity{0};
    std::atomic<uint64_t> m_AnnouncedLength{0};
    Texture2D* m_Texture = nullptr;
    bool m_NonReadable = false;
};

// "Texture has not yet finished downloading"
extern const char kTextureNotDownloadedMessage[];
} // namespace morix
