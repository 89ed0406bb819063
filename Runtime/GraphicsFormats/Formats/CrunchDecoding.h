#pragma once
// Crunched textures into plain block-compressed data: UnpackCrunchTexture asks the Crunch kit in
// force (CrunchKit.h) for the file's format, allocates one buffer for every face's full mip
// chain and unpacks the levels into it. Layout: face k starts at k x the full-chain size of the
// top level; inside a face the levels follow each other from the largest, each taking
// GetImageByteSize of its extents. The buffer is zero-filled, 16-byte aligned, under the
// caller's label, and belongs to the caller.
//
// Each failure logs one error and returns null, freeing the buffer and ending the kit's context.
// No state of its own: any thread (texture-upload workers pass their own label).

#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
// size: in, the byte count of data; out, the buffer's bytes. format: out, DXT1, DXT3, DXT5,
// ETC1RGB or ETC2RGBA for the kit codes 0, 1, 2, 10, 12; left as it was for other codes.
// faceCount: 1, or 6 for a cube map.
void* UnpackCrunchTexture(const void* data, uint64_t& size, TextureFormat& format, int32_t mipCount, int32_t width, int32_t height,
                          int32_t faceCount, MemoryLabel label);
// The texture code's name for the same call (imageCount faces).
void* DecrunchTextureData(const void* data, uint64_t& size, TextureFormat& format, int32_t mipCount, int32_t width, int32_t height,
                          int32_t imageCount, MemoryLabel label);
} // namespace morix
