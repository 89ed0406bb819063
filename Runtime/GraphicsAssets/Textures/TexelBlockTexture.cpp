#include "Runtime/GraphicsAssets/Textures/TexelBlockTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"

namespace morix
{
void TexelBlockTexture::DeleteDeviceTexture()
{
    if (!m_Uploaded)
        return;
    if (GfxDevice* device = CurrentOrMainGfxDevice())
        device->DeleteTexture(m_TexID);
    m_Uploaded = false;
}

void TexelBlockTexture::FinishUpload(GfxDevice& device)
{
    if (TextureObjectIdMap* map = GetTextureObjectIdMap())
        map->Insert(m_TexID, this);
    ApplySettings();
    device.SetTextureName(m_TexID, GetName());
    m_Uploaded = true;
}

void TexelBlockTexture::MainThreadCleanup()
{
    DeleteDeviceTexture();
    Texture::MainThreadCleanup();
}

void TexelBlockTexture::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

bool TexelBlockTexture::IsImageDataAvailable() const { return m_Data != nullptr || IsLoadableFromFile(); }

void TexelBlockTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeFromLoad(mode);
    const int32_t remaining = static_cast<int32_t>(mode) & ~4;
    if (remaining == 0 && m_Data == nullptr)
        return;
    if (!UploadStreamedData())
        UploadTexture();
}

void TexelBlockTexture::AwakeOnLoadingThread() { QueueStreamedUpload(0, GetMipmapCount()); }

void TexelBlockTexture::UnloadFromGfxDevice(bool force)
{
    if ((!m_MadeUnreadable || force) && m_Uploaded)
    {
        if (GfxDevice* device = CurrentOrMainGfxDevice())
            device->DeleteTexture(m_TexID);
        m_Uploaded = false;
    }
}
} // namespace morix
