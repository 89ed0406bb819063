#pragma once
// SparseTexture (class 171): a 2D texture whose device storage is made resident one tile at a
// time. The device creates it without backing memory and reports its tile size; tiles of any
// mip are then uploaded or released one by one. It keeps no CPU copy of its texels and stores
// none: a sparse texture read from a file is never created on the device.
//
// Tile indices are checked against the grid of mip 0 at every mip; the rectangle of a tile at
// mip m is min(max(width >> m, 1), tile width) × min(max(height >> m, 1), tile height).
//
// Stored form (version 1), after the Texture part: "m_Width", "m_Height", "m_MipCount",
// "m_Format", "m_ColorSpace", "m_TextureSettings".
//
// Threads: main thread; the transfers on the loading thread before the object is visible.

#include <cstdint>

#include "Runtime/GraphicsAssets/Textures/Texture.h"

namespace morix
{
struct ColorRGBA32;

class SparseTexture : public Texture
{
public:
    explicit SparseTexture(MemoryLabel label);
    ~SparseTexture() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void MainThreadCleanup() override;

    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    TextureDimension GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool force) override;
    // A sparse texture is not made again once its device texture went.
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageBuffer&, BlitMode, bool, int32_t) const override { return false; }

    // Makes the device texture; a mip count of -1 is the full chain, others are clamped to it.
    // Failures log without object context, except a device that made no storage (it answers a
    // tile of no extent; logged with the instance id, the device texture is deleted again and
    // the texture stays not created).
    bool Create(int32_t width, int32_t height, TextureFormat format, int32_t mipCount, int32_t colorSpace);
    // One tile's bytes; without data the tile is released.
    void UpdateTileRaw(int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data, int32_t size);
    // One tile from 32-bit colours, converted to the texture's format; without colours the
    // tile is released.
    void UpdateTile(int32_t tileX, int32_t tileY, int32_t mip, const ColorRGBA32* colors, int32_t count);

    int32_t GetTileWidth() const { return m_TileWidth; }
    int32_t GetTileHeight() const { return m_TileHeight; }
    bool IsCreated() const { return m_Created; }
    TextureFormat GetTextureFormat() const { return m_Format; }

private:
    void DeleteDeviceTexture();
    // The common checks; false (with their message) when the tile must not reach the device.
    bool CheckTile(int32_t tileX, int32_t tileY, int32_t mip) const;
    void TileRectangle(int32_t mip, int32_t& width, int32_t& height) const;

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_TileWidth = 1;
    int32_t m_TileHeight = 1;
    TextureFormat m_Format = kTexFormatARGB32;
    bool m_Created = false;
};

// Whether the device can make sparse textures.
bool DeviceSupportsSparseTextures();

// Class 171 of the Core module. Main thread, before type indices are assigned.
void RegisterClass_SparseTexture();
} // namespace morix
