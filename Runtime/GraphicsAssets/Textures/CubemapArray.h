#pragma once
// CubemapArray (class 188): cube textures of one face size, format and mip count, uploaded as
// one cube-array texture. The cube counterpart of Texture2DArray: six faces an element, the
// face size as width and height, and the device's layer limit counted in cubes.
//
// Layout: face f of element e starts at (e × 6 + f) × face byte size, faces +X, -X, +Y, -Y,
// +Z, -Z; inside a face the mips follow each other from mip 0. The buffer is exactly the data
// size, aligned to 32 under the "Texture" label, and starts filled with 0xFF.
//
// Stored form, after the Texture part: "m_Width", "m_CubemapCount", "m_Format", "m_MipCount",
// "m_DataSize", "m_TextureSettings", "m_ColorSpace", "m_IsReadable" (align), "image data" and
// "m_StreamData". A read keeps the texels only when their byte count is exactly the size the
// stored face size, count, format and mip count describe (0 when the texels lie in a resource
// file), and "m_DataSize" is that size or 0 (no face size: uploads are skipped); otherwise it
// logs an error with the instance id and keeps no data.
//
// Threads: main thread, except AwakeOnLoadingThread and the transfers (loading thread, before
// the object is visible).

#include <cstdint>

#include "Runtime/GraphicsAssets/Textures/TexelBlockTexture.h"

namespace morix
{
struct ColorRGBA;
struct ColorRGBA32;

class CubemapArray : public TexelBlockTexture
{
public:
    explicit CubemapArray(MemoryLabel label);

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Texture operations.
    int32_t GetDataWidth() const override { return m_FaceSize; }
    int32_t GetDataHeight() const override { return m_FaceSize; }
    TextureDimension GetDimension() const override { return kTexDimCubeArray; }

    // Validates against the device's limits (height is only checked), sizes and allocates a
    // new 0xFF-filled image; false (with an error carrying the instance id, none for a failed
    // allocation) keeps the array.
    bool InitTexture(int32_t faceSize, int32_t height, int32_t cubemapCount, TextureFormat format, bool mipmaps);

    // One mip of one face of one element. No colours or a count of 0 does nothing (false for
    // the getters); then the data, the face, the element and the mip are checked in order.
    void SetPixels(int32_t count, const ColorRGBA* colors, int32_t face, int32_t element, int32_t mip);
    // Exactly s × s colours for the mip's side s.
    void SetPixels32(int32_t count, const ColorRGBA32* colors, int32_t face, int32_t element, int32_t mip);
    // At least s × s colours.
    bool GetPixels(int32_t count, ColorRGBA* out, int32_t face, int32_t element, int32_t mip) const;
    bool GetPixels32(int32_t count, ColorRGBA32* out, int32_t face, int32_t element, int32_t mip) const;

    void Apply(bool updateMipmaps);
    void RebuildMipMap();

    int32_t GetImageCount() const { return 6 * m_CubemapCount; }
    int32_t GetCubemapCount() const { return m_CubemapCount; }
    uint64_t GetFaceByteSize() const { return m_LayerByteSize; }
    // The byte offset of one mip of one face of one element in the image data.
    uint64_t GetImageOffset(int32_t element, int32_t face, int32_t mip) const;

private:
    bool DescribeUpload(GfxTextureUpload& upload) const override;
    uint64_t DescribeStreamedUpload(AsyncUploadCommand& command) const override;
    bool GetMipImage(int32_t face, int32_t element, int32_t mip, uint8_t*& pixels, int32_t& side) const;

    int32_t m_FaceSize = 0;
    int32_t m_CubemapCount = 0;
};

// Whether the device can hold cube-array textures.
bool DeviceSupportsCubeArrayTextures();

// Class 188 of the Core module. Main thread, before type indices are assigned.
void RegisterClass_CubemapArray();
} // namespace morix
