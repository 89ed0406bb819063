#pragma once
// The part that volumes, 2D arrays and cube arrays share: their texels are one CPU block of a
// single format, uploaded whole, kept after the upload only while the texture is readable. The
// kinds differ in how the block is laid out, checked and uploaded (UploadTexture); loading,
// unloading and the device texture's life are the same for all and live here.
//
// Threads: main thread, except AwakeOnLoadingThread (loading thread, before the object is
// visible).

#include <cstdint>

#include "Runtime/GraphicsAssets/Textures/Texture.h"

namespace morix
{
class GfxDevice;
struct ColorRGBA;
struct ColorRGBA32;

class TexelBlockTexture : public Texture
{
public:
    explicit TexelBlockTexture(MemoryLabel label) : Texture(label) {}

    void MainThreadCleanup() override;
    // Uploads unless the awake only integrates a texture without texels (mode 4 alone); texels
    // still in a resource file go through the streamed upload when one is queued.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeOnLoadingThread() override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return static_cast<size_t>(m_DataSize); }
    bool IsImageDataAvailable() const override;
    bool IsReadable() const override { return m_IsReadable; }
    // A texture made unreadable by a script keeps its device texture unless forced.
    void UnloadFromGfxDevice(bool force) override;

    // Uploads the block to the device as the kind's texture.
    virtual void UploadTexture() = 0;

    TextureFormat GetTextureFormat() const { return m_Format; }
    const uint8_t* GetImageData() const { return m_Data; }
    uint8_t* GetWritableImageData() { return m_Data; }
    uint64_t GetImageDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_Uploaded; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // Set with readability lost by a script's Apply: the device texture becomes the only copy.
    void SetMadeUnreadable(bool unreadable) { m_MadeUnreadable = unreadable; }

protected:
    void DeleteDeviceTexture();
    // After the device took the texels: the texture registered under its ID, its settings and
    // name applied on the device, marked uploaded.
    void FinishUpload(GfxDevice& device);

    // Pixel access to one located image of the block (a slice, layer or face mip), width texels
    // by rows. count is what the caller's buffer holds: writing 32-bit colours takes exactly
    // width x rows of them, reading needs at least that many; either refusal is logged.
    void WriteImagePixels32(uint8_t* pixels, int32_t width, int32_t rows, int32_t count, const ColorRGBA32* colors) const;
    bool ReadImagePixels(const uint8_t* pixels, int32_t width, int32_t rows, int32_t count, ColorRGBA* out) const;
    bool ReadImagePixels32(const uint8_t* pixels, int32_t width, int32_t rows, int32_t count, ColorRGBA32* out) const;
    // The first image of the block (width x height texels at its start) blitted into destination.
    bool ExtractFirstImage(ImageBuffer& destination, int32_t blitMode, int32_t width, int32_t height) const;

    TextureFormat m_Format = kTexFormatARGB32;
    uint8_t* m_Data = nullptr;
    uint64_t m_DataSize = 0;
    bool m_Uploaded = false;
    bool m_IsReadable = true;
    bool m_MadeUnreadable = false;
};
} // namespace morix
