#pragma once
// Texture2DArray (class 187): equally sized 2D elements (their count is the depth), each with
// its own mip chain, uploaded whole as one 2D array texture. Unlike Texture3D it accepts block
// formats, keeps its texels element-major, samples through the sRGB device format in linear
// projects and is bounded by the device's limits.
//
// Layout: element e starts at e × element size; inside an element the mips follow each other
// from mip 0 (mip m at CalculateImageSizeWithMips(width, height, format, m)). The buffer is
// exactly the data size, aligned to 32 under the "Texture" label, and starts filled with 0xFF.
//
// Stored form (version 1), after the Texture part: "m_Width", "m_Height", "m_Depth",
// "m_Format", "m_MipCount" (no align), "m_DataSize", "m_TextureSettings", "m_ColorSpace",
// "m_IsReadable" (align), "image data" and "m_StreamData". A read keeps the texels only when
// their byte count is exactly the size the stored extents, format and mip count describe (0
// when the texels lie in a resource file), and "m_DataSize" is that size or 0 (no element
// size: uploads are skipped); otherwise it logs an error with the instance id and keeps no
// data.
//
// Threads: main thread, except AwakeOnLoadingThread and the transfers (loading thread, before
// the object is visible).

#include <cstdint>

#include "Runtime/GraphicsAssets/Textures/TexelBlockTexture.h"

namespace morix
{
struct ColorRGBA;
struct ColorRGBA32;

class Texture2DArray : public TexelBlockTexture
{
public:
    explicit Texture2DArray(MemoryLabel label);

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Texture operations.
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDataDepth() const override { return m_Depth; }
    TextureDimension GetDimension() const override { return kTexDim2DArray; }

    // Validates against the device's limits, sizes and allocates a new 0xFF-filled image; false
    // (with an error carrying the instance id, none for a failed allocation) keeps the array.
    bool InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipmaps);

    // One mip of one element. No colours or a count of 0 does nothing (false for the getters);
    // then the data, the element and the mip are checked in that order.
    void SetPixels(int32_t count, const ColorRGBA* colors, int32_t element, int32_t mip);
    // Exactly the mip's pixel count of colours.
    void SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t element, int32_t mip);
    // At least the mip's pixel count of colours.
    bool GetPixels(int32_t count, ColorRGBA* out, int32_t element, int32_t mip) const;
    bool GetPixels32(int32_t count, ColorRGBA32* out, int32_t element, int32_t mip) const;

    void Apply(bool updateMipmaps);

    uint64_t GetElementSize() const { return m_LayerByteSize; }
    // The byte offset of one mip of one element in the image data.
    uint64_t GetImageOffset(int32_t element, int32_t mip) const;

private:
    bool DescribeUpload(GfxTextureUpload& upload) const override;
    uint64_t DescribeStreamedUpload(AsyncUploadCommand& command) const override;
    bool GetMipImage(int32_t element, int32_t mip, uint8_t*& pixels, int32_t& width, int32_t& height) const;

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
};

// Whether the device can hold 2D array textures.
bool DeviceSupports2DArrayTextures();

// Class 187 of the Core module. Main thread, before type indices are assigned.
void RegisterClass_Texture2DArray();
} // namespace morix
