#pragma once
// A download handler that turns a PNG or JPEG body into a Texture2D. The body is the buffer
// handler's (its growth, reservation, progress and lock); after a successful transfer the transfer thread decodes it into a texture
// without an instance ID (a body that is no image gives the 8 x 8 fallback picture, an empty
// body no texture), and the main thread then gives the texture its ID, uploads and awakes it,
// and only then marks the handler done. A failed transfer never decodes.
//
// Threads: appends, the reserve and the decode on the transfer thread; completion and
// GetTexture on the main thread (GetTexture answers nothing until the completion ran).

#include "Modules/MorixWebRequest/DownloadHandlerBuffer.h"

namespace morix
{
class Texture2D;

class DownloadHandlerTexture : public DownloadHandlerBuffer
{
public:
    // Bound to managed (when not null), one reference the caller owns; readable false asks for
    // a texture without a CPU copy.
    static DownloadHandlerTexture* Create(void* managed, bool readable);

    void OnPrepareCompleteContent() override;
    void OnCompleteContent() override;
    bool NeedsMainThreadCompletion() override { return true; }

    bool IsNonReadable() const { return m_NonReadable; }
    // The texture once done (null for an empty body); false while not done.
    bool GetTexture(Texture2D*& texture);

protected:
    explicit DownloadHandlerTexture(bool nonReadable) : m_NonReadable(nonReadable) {}
    ~DownloadHandlerTexture() override = default;

private:
    Texture2D* m_Texture = nullptr;
    bool m_NonReadable = false;
};

// "Texture has not yet finished downloading"
extern const char kTextureNotDownloadedMessage[];
} // namespace morix
