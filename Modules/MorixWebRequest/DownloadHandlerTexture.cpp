/*
 * Decodes a downloaded image and publishes it as a texture in two steps. OnPrepareCompleteContent
 * creates the texture from the buffered bytes, and OnCompleteContent finishes it before the base
 * class completes. GetTexture withholds the result until IsDone is true.
 */
#include "Modules/MorixWebRequest/DownloadHandlerTexture.h"

#include <cstdint>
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

void DownloadHandlerTexture::OnPrepareCompleteContent()
{
    // The decoders refuse a header above the largest texture before allocating pixels, so a
    // hostile size gives the fallback picture, not the memory.
    if (m_Texture == nullptr && GetDataSize() != 0)
        m_Texture = CreateTextureFromImageBytes(GetData(), GetDataSize(), m_NonReadable);
}

void DownloadHandlerTexture::OnCompleteContent()
{
    // This must precede the base completion, which marks the handler done; otherwise GetTexture
    // could hand out an unfinished texture.
    if (m_Texture != nullptr)
        FinishDownloadedTexture(*m_Texture);
    DownloadHandlerBuffer::OnCompleteContent();
}

// The return value and the pointer answer different questions: false means not done yet, while
// true with a null texture means the download ended without one.
bool DownloadHandlerTexture::GetTexture(Texture2D*& texture)
{
    texture = nullptr;
    if (!IsDone())
        return false;
    texture = m_Texture;
    return true;
}
} // namespace morix
