#pragma once
// PNG and JPEG bytes into a Texture2D. The format is told by the first byte alone: 0xFF is
// read as JPEG (RGB24), then 0x89 as PNG (ARGB32). Bytes neither reader can decode are not an
// error: the texture becomes the 8 x 8 fallback picture (a red question sign on white) and the
// load still answers true; only a texture that cannot even take that picture answers false.
// With compression (a device that samples DXT5) the decoded RGBA32 image and its mip chain are
// compressed to DXT5 level by level.
//
// Threads: LoadImage, LoadJPG, LoadPNG and FinishDownloadedTexture run on the main thread;
// CreateTextureFromImageBytes runs on any thread and touches only the texture it makes, which
// has no instance ID until FinishDownloadedTexture gives it one.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
class Texture2D;

enum ImageLoadCompression : int32_t
{
    kImageLoadUncompressed = 0,
    // DXT5 in the compressor's high-quality mode.
    kImageLoadCompressHighQuality = 2,
};

// DXT1, DXT3 or DXT5: the formats a load compresses into (as DXT5).
bool IsDXTTextureFormat(TextureFormat format);

bool LoadImage(Texture2D& texture, const uint8_t* data, size_t size, ImageLoadCompression compress, bool nonReadable);
// Decode into the texture in format (DXT5 when compress is set: the RGBA32 image, and its mip
// chain when mipmaps are wanted, is then left in scratch for the caller to compress). On
// failure the scratch is freed.
bool LoadJPG(Texture2D& texture, const uint8_t* data, size_t size, bool compress, TextureFormat format, dynamic_array<uint8_t>& scratch);
bool LoadPNG(Texture2D& texture, const uint8_t* data, size_t size, bool compress, TextureFormat format, dynamic_array<uint8_t>& scratch);

// A new texture of the bytes, not uploaded and without an instance ID; null when not even the
// fallback picture fits.
Texture2D* CreateTextureFromImageBytes(const uint8_t* data, size_t size, bool nonReadable);
// Gives a texture from CreateTextureFromImageBytes its instance ID, uploads and awakes it.
void FinishDownloadedTexture(Texture2D& texture);
} // namespace morix
