#pragma once
// Texture3D (class 117): a volume of width × height × depth texels of one uncompressed format,
// with an optional full mip chain, kept as one CPU buffer and uploaded whole as a 3D texture.
//
// Layout, mip-major: mip 0, then mip 1, ...; mip m is max(size >> m, 1) on each axis and is
// stored slice after slice, row after row, with no padding, so that a mip reads as one image of
// width_m columns and height_m × depth_m rows. The buffer holds one pixel more than the data
// size, is aligned to 32 under the "Texture" label and starts filled with 0xCD.
//
// Stored form (version 2), after the Texture part: "m_Width", "m_Height", "m_Depth",
// "m_Format", "m_MipCount" (align; version 1 kept a bool "m_MipMap"), "m_DataSize",
// "m_TextureSettings", "m_IsReadable" (align), "image data" and "m_StreamData". A read keeps
// the texels only when their byte count is exactly the size the stored extents, format and
// mip count describe (0 when the texels lie in a resource file); otherwise it logs an error
// with the instance id and keeps no data.
//
// Threads: main thread, except AwakeOnLoadingThread and the transfers (loading thread, before
// the object is visible).

#include <cstdint>

#include "Runtime/GraphicsAssets/Textures/TexelBlockTexture.h"

namespace morix
{
struct ColorRGBA;
struct ColorRGBA32;

constexpr int32_t kMaxTexture3DExtent = 2048;

class Texture3D : public TexelBlockTexture
{
public:
    explicit Texture3D(MemoryLabel label);

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Texture operations.
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDataDepth() const override { return m_Depth; }
    TextureDimension GetDimension() const override { return kTexDim3D; }

    // Validates, sizes and allocates a new 0xCD-filled image; false (with an error carrying the
    // instance id, none for a failed allocation) keeps the texture as it was.
    bool InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipmaps);

    // Pixel access of a whole mip. No colours (or a count of 0 for the setters) does nothing;
    // no data and a bad mip log "Texture has no data" and "Invalid mip level".
    void SetPixels(int32_t count, const ColorRGBA* colors, int32_t mip);
    // Exactly width_m × height_m × depth_m colours.
    void SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t mip);
    // out holds width_m × height_m × depth_m colours.
    bool GetPixels(ColorRGBA* out, int32_t mip) const;
    bool GetPixels32(ColorRGBA32* out, int32_t mip) const;

    void Apply(bool updateMipmaps);
    void RebuildMipMap();

    // The byte offset of a mip in the image data.
    uint64_t GetMipOffset(int32_t mip) const;

private:
    bool DescribeUpload(GfxTextureUpload& upload) const override;
    uint64_t DescribeStreamedUpload(AsyncUploadCommand& command) const override;
    // The mip's image (width_m columns, height_m × depth_m rows) or false with the pixel errors.
    bool GetMipImage(int32_t mip, uint8_t*& pixels, int32_t& width, int32_t& rows) const;

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
};

// The mip-major byte size of a volume: the sum over the mips of bpp × width_m × height_m ×
// depth_m, in 64 bits.
uint64_t CalculateVolumeSizeWithMips(int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t mipCount);

// Class 117 of the Core module. Main thread, before type indices are assigned.
void RegisterClass_Texture3D();
} // namespace morix
