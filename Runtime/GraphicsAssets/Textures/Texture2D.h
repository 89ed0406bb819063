#pragma once
// Texture2D (class 28): the 2D texture that keeps its texels in CPU memory, shared with the
// device's pending uploads through its TextureImageData and copied before every write.
//
// The device texture has the padded size (ComputeGLTextureSize): whole blocks for the block
// formats, and a power of two where the device cannot use the stored size. A padded texture
// uploads twice: under the main id the texels scaled to the padded size (decoded to RGBA32 for
// block formats), and under the secondary id, which is then the one bound, the stored-format
// texels in the top-left corner with the edges repeated (zero blocks for block formats).
//
// Stored form (version 2), after the Texture part: "m_Width", "m_Height",
// "m_CompleteImageSize", "m_TextureFormat", "m_MipCount", "m_IsReadable" (then align),
// "m_ImageCount", "m_TextureDimension", "m_TextureSettings", "m_LightmapFormat",
// "m_ColorSpace", "image data" (a size-prefixed byte block) and "m_StreamData". Version 1 kept
// a bool "m_MipMap" for the mip count. The read refuses stored sizes that do not describe the
// bytes it has (an error with the instance id; no image data kept).
//
// Threads: main thread, except AwakeOnLoadingThread (the loading thread) and the reference
// count of the image data, which the device thread drops after an upload.

#include <cstdint>

#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"

namespace morix
{
struct ColorRGBA;
struct ColorRGBA32;
class GfxDevice;
class TextureImageData;

enum Texture2DCreationFlags : int32_t
{
    kTexture2DCreateNone = 0,
    kTexture2DCreateMipmaps = 0x1,
    // New texels stay uninitialised (no 0xCD fill).
    kTexture2DCreateUninitialized = 0x4,
    // Re-initialisation keeps the device textures.
    kTexture2DCreateKeepDeviceTextures = 0x8,
    // The device texture is an external native texture; there is no CPU image.
    kTexture2DCreateExternalNative = 0x10,
};
MORIX_ENUM_FLAGS(Texture2DCreationFlags);

// Usage mode whose upload makes the device size the padded image's size.
constexpr int32_t kTextureUsageModeKeepPaddedSize = 6;
// Transfer option: read the texels into CPU memory even for a texture that is not readable.
constexpr uint32_t kTransferOptionLoadTexelsToCPU = 1u << 24;

class Texture2D : public Texture
{
public:
    explicit Texture2D(MemoryLabel label);
    ~Texture2D() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Object hooks.
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeOnLoadingThread() override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return sizeof(Texture2D); }

    // Texture operations.
    void ApplySettings() override;
    TextureID GetTextureID() const override { return m_SecondaryInUse ? m_SecondaryTexID : m_TexID; }
    int32_t GetGLWidth() const override { return m_GLWidth; }
    int32_t GetGLHeight() const override { return m_GLHeight; }
    void GetTexelSize(float& x, float& y) const override;
    bool SupportsNPOT() const override;
    bool IsImageDataAvailable() const override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    TextureDimension GetDimension() const override { return static_cast<TextureDimension>(m_TextureDimension); }
    void FillAsyncUploadCommand(AsyncUploadCommand& command, int32_t count) override;
    bool UploadStreamedData() override;
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override;
    bool ExtractImage(ImageBuffer& destination, BlitMode blitMode, bool pickMipBySize, int32_t imageIndex) const override;

    // Texture2D's own operations, in slot order.
    virtual void UploadTexture(bool ignored);
    virtual TextureFormat GetTextureFormat() const { return m_TextureFormat; }
    virtual bool InitTexture(int32_t width, int32_t height, TextureFormat format, Texture2DCreationFlags creationFlags, int32_t imageCount,
                             int32_t mipCount, intptr_t nativeTexture);
    virtual void UpdateImageData();
    virtual void UpdateImageDataKeepMips();
    virtual void RebuildMipMap();

    // Pixel access and editing (Texture2DPixels.cpp). Main thread. The image index selects a
    // cube face (0 for a 2D texture). Failed checks log and answer white, false or nothing;
    // the not-readable and no-data errors are logged once per texture. Writers unshare first.
    void SetPixel(int32_t imageIndex, int32_t x, int32_t y, const ColorRGBA& color);
    ColorRGBA GetPixel(int32_t imageIndex, int32_t x, int32_t y) const;
    ColorRGBA GetPixelBilinear(int32_t imageIndex, float u, float v) const;
    void SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t colorCount, const ColorRGBA* colors, int32_t mip,
                   int32_t imageIndex);
    bool GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mip, ColorRGBA* colors, int32_t imageIndex) const;
    bool GetPixels32Block(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mip, ColorRGBA32* colors,
                          int32_t imageIndex) const;
    // Exactly the mip's pixel count of values, or nothing changes.
    void SetPixels32(int32_t mip, const ColorRGBA32* colors, int32_t count);
    void SetPixels32Block(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, const ColorRGBA32* colors, int32_t mip);
    // The whole mip as RGBA32; block formats fill at least the format's minimum mip size.
    bool GetPixels32(int32_t mip, ColorRGBA32* colors, int32_t count) const;
    // Copies a rectangle of the current render target into mip 0 at (destinationX,
    // destinationY), clipped to the texture; nothing is uploaded.
    void ReadPixels(int32_t imageIndex, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height, int32_t destinationX,
                    int32_t destinationY, bool flip, bool rebuildMips);
    // New, uninitialised (0xCD) texels of an uncompressed format; nothing is uploaded.
    bool Resize(int32_t width, int32_t height, TextureFormat format, bool mipmaps);
    virtual void Apply(bool updateMips, bool makeNoLongerReadable);
    // One image's worth of bytes into image 0 (crunched formats re-initialise for count bytes).
    bool LoadRawTextureData(const uint8_t* bytes, int64_t count);
    // Re-encodes an uncompressed texture as DXT5 (with alpha) or DXT1 and uploads it.
    void Compress(bool highQuality);

    // Makes the image data private before a write; false when there is none or no memory.
    bool UnshareData();
    // A writable view of one mip of one image (false without texels or for block formats).
    bool GetWritableImage(ImageBuffer& view, int32_t imageIndex, int32_t mip);
    int32_t CountMipLevels() const;
    // The pixel data's format, else the stored one; an unset format counts as ARGB32.
    TextureFormat GetEffectiveTextureFormat() const;

    const TextureImageData* GetImageData() const { return m_ImageData; }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTexID; }
    Texture2DCreationFlags GetCreationFlags() const { return m_CreationFlags; }
    int32_t GetCompleteImageSize() const { return m_CompleteImageSize; }
    // The images the texture uploads: 1 for a 2D texture (unless made with more), 6 for a cube.
    virtual int32_t GetImageCount() const { return m_ImageCount; }
    bool IsUploaded() const { return m_Uploaded; }
    bool IsSecondaryInUse() const { return m_SecondaryInUse; }
    bool IsPowerOfTwoSized() const { return m_PowerOfTwo; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // Texture2D::Apply's loss of readability: the device texture becomes the only copy.
    void SetMadeUnreadable(bool unreadable) { m_MadeUnreadable = unreadable; }
    bool IsMadeUnreadable() const { return m_MadeUnreadable; }

protected:
    enum class PixelOperation
    {
        kSetPixel,
        kSetPixels,
        kGetPixel,
        kGetPixelBilinear,
        kGetPixels,
    };
    // The checks every single-pixel and block operation makes first, in order: texels present,
    // a non-degenerate image, the mip (when checkMip) and the image index.
    bool CheckPixelAccess(PixelOperation operation, int32_t imageIndex, bool checkMip, int32_t mip) const;

    void DropImageData();
    void DeleteDeviceTextures(bool force);
    void ReleaseSecondaryTextureID();
    // Whether the stored size cannot be uploaded as it is (blocks, power of two).
    bool NeedsPadding() const;
    // The steps of UploadTexture. The padded images of a texture the device cannot take as it
    // is: the stored texels copied (block formats) or blitted into the padded size and, unless
    // the usage keeps the padded size, a scaled copy that becomes the main upload; false
    // (logged) when they cannot be allocated.
    bool MakePaddedUploadImages(TextureImageData& source, bool keepsPaddedSize, TextureImageData*& primary,
                                TextureImageData*& storedFormat);
    void FillPaddedUploadImages(TextureImageData& source, TextureImageData& padded, TextureImageData* scaled, int32_t mipCount) const;
    // The main image under the main id and, when it was resized, the stored-format image under
    // the secondary id; each reference goes back to the device. Without storedFormatHeld the
    // stored-format image is the texture's own texels, which carry no reference for it: one is
    // taken only when they go up under the secondary id.
    void UploadImages(GfxDevice& device, const TextureImageData& source, TextureImageData& primary, TextureImageData& storedFormat,
                      bool keepsPaddedSize, bool storedFormatHeld);
    void UpdatePaddedSize(bool hasMips);
    MemoryLabel GetImageDataLabel() const;
    // The image count a stored object of this kind must have.
    virtual int32_t GetStoredImageCount() const { return 1; }

    int32_t m_TextureDimension = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    TextureFormat m_TextureFormat = static_cast<TextureFormat>(-1);
    int32_t m_CompleteImageSize = 0;
    int32_t m_ImageCount = 1;
    int32_t m_GLWidth = 0;
    int32_t m_GLHeight = 0;
    Texture2DCreationFlags m_CreationFlags = kTexture2DCreateNone;
    bool m_PowerOfTwo = true;
    bool m_Uploaded = false;
    bool m_SecondaryInUse = false;
    bool m_IsReadable = true;
    bool m_MadeUnreadable = false;
    TextureID m_SecondaryTexID = 0;

private:
    // The sizes the stored form keeps ahead of the texels.
    struct StoredImageFields
    {
        int32_t width = 0;
        int32_t height = 0;
        int32_t completeSize = 0;
        int32_t format = 0;
        int32_t mipCount = 1;
        int32_t imageCount = 1;
    };

    template<class TransferFunction>
    void TransferImage(TransferFunction& transfer);
    // The stored texels, kept only when the fields describe exactly the bytes stored (none
    // when they lie in a resource file).
    template<class TransferFunction>
    void ReadImage(TransferFunction& transfer, StoredImageFields fields);
    bool IsStoredImageValid(const StoredImageFields& fields, int32_t byteCount) const;
    // Logs the refusal of the stored texels and empties the fields.
    void DropStoredImageFields(StoredImageFields& fields, int32_t byteCount) const;
};

// The padded device size of one side (whole blocks; a power of two where the device needs one).
int32_t ComputeGLTextureSize(int32_t size, bool hasMips, TextureFormat format);
// With mips: the device's non-power-of-two support is full; without: it has some.
bool IsNPOTSupportedForMips(bool hasMips);

// Class 28 of the Core module. Main thread, before type indices are assigned.
void RegisterClass_Texture2D();
} // namespace morix
