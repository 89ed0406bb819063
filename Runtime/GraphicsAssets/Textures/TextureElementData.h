#pragma once
// Where the CPU pixels of one element of a texture (a cube face, an array layer) begin and in
// which format they are stored, for copies that keep readable textures' pixels in step with
// the GPU. The caller passes 0 <= element < the texture's element count.
//
//     uint8_t* data;
//     int32_t format;
//     GetTextureElementData(texture, face, data, format);
//     if (data != nullptr) ...   // data + the mip's offset within the element
//
// A 2D texture or cube map makes its pixels private first (copy on write), so a copy never
// writes into pixels another texture shares. A texture without CPU pixels (a render texture,
// a non-readable array after upload, a 2D texture without pixels) gives null, with the stored
// format where the kind has one, so the copy is the device's only. A 3D texture of more than
// one slice gives null too: its slices are not images of the element's size.
//
// Threads: main thread.

#include <cstdint>

namespace morix
{
class Texture;

constexpr int32_t kNoTextureElementFormat = -1;

// data null and format kNoTextureElementFormat first; see above.
void GetTextureElementData(Texture* texture, int32_t element, uint8_t*& data, int32_t& format);

// The same with the bytes from data to the end of the texture's block, for bounds checks.
struct TextureElementSpan
{
    uint8_t* data = nullptr;
    uint64_t available = 0;
    int32_t format = kNoTextureElementFormat;
};
TextureElementSpan GetTextureElementSpan(Texture* texture, int32_t element);
} // namespace morix
