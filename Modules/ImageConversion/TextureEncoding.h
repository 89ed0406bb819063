#pragma once
// A texture's level 0 as PNG, JPEG or OpenEXR bytes. Refused, each with its logged error and
// false: block-compressed formats (and the others an image buffer cannot hold), a texture
// without texels, and EXR of a format that is not high dynamic range. An encoder that produces
// nothing logs "Failed to encode to PNG" (JPG, EXR).
//
// Threads: main thread (it takes the texture's texels for writing).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class Texture2D;

enum TextureEncodeKind : int32_t
{
    kTextureEncodePNG = 0,
    kTextureEncodeJPG = 1,
    kTextureEncodeEXR = 2,
};

// option: the JPEG quality (0..100) or the EXR flags (ExrEncodeFlags).
bool EncodeTo(Texture2D& texture, dynamic_array<uint8_t>& output, TextureEncodeKind kind, int32_t option);
} // namespace morix
