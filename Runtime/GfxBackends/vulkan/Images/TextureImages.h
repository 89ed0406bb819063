#pragma once
// Texture images made from engine pixels (VKImageManager::CreateTexture, UpdateTextureRegion
// and DuplicateTextureImage, defined in TextureImages.cpp). Creation picks a VkFormat the
// device can sample along the texture format's fallback chain, converts (image-buffer blit) or
// decompresses (the block decoders) the engine's pixels when that format is not the texture's
// own, stages all layers and mips in one host-visible buffer and records one copy into the
// image on the caller's command buffer. The staging buffer and the image are stamped with the
// command buffer's frame value and the staging buffer is released unforced, so it goes once the
// GPU has finished that frame.
//
// Source layout: for each layer in order, its mips from 0 upward, each tightly packed in the
// texture's format (times the mip's depth). Data shorter than that chain is refused (logged, no
// image). Mips that the device cannot sample and no decoder reads (ETC, ASTC, PVRTC, ATC, the
// crunched formats) are staged as zero bytes, logged once.
//
// Threads: the thread that records the command buffer.
#include <cstdint>

namespace morix
{
struct SourceImageData
{
    // Null: no pixel data.
    const void* pixels = nullptr;
    uint64_t byteSize = 0;
    // Creation: the layer count (cube faces, array slices). Region updates copy byteSize x count bytes.
    int32_t count = 1;
};

// Byte size of the source chain texture creation reads: layers x the mips, each mip's
// GetImageByteSize times its depth; 0 for a format or extent without a size.
uint64_t GetTextureSourceByteSize(int32_t textureFormat, uint32_t width, uint32_t height, uint32_t depth, int32_t mips, int32_t layers);
} // namespace morix
