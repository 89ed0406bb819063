#pragma once
// Texture copies for scripts (Graphics.CopyTexture): each checks its arguments in a fixed order
// and logs the first fault as an error about the texture concerned (none for a null texture),
// answering false; no device copy follows a failed check. A copy is made on the calling
// thread's device and, when both textures keep readable texels, in those bytes too, so that
// reading the pixels back agrees with the GPU. Every byte range of the readable half is checked
// against the block it lies in first: a block shorter than its texture claims refuses the copy
// with the data-size message.
//
//     if (!CopyTextureRect(source, 0, 0, 8, 8, 16, 16, destination, 0, 0, 0, 0))
//         return;   // logged
//
// Threads: the thread that calls them, with its device (main thread for scripts).

#include <cstdint>

namespace morix
{
class RenderTexture;
class Texture;

bool CopyTexture(Texture* source, Texture* destination);
bool CopyTextureSlice(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination, int32_t destinationElement,
                      int32_t destinationMip);
// Every mip of one element; a failure at mip i leaves the mips below i copied.
bool CopyTextureSliceAllMips(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement);
bool CopyTextureRect(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t width,
                     int32_t height, Texture* destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
                     int32_t destinationY);

// Conversions (Graphics.ConvertTexture): the source drawn into a temporary render texture of
// a format matching the destination's, which is then copied on the device; the temporary always
// goes back to the pool and the device's sRGB-write state is left as it was.
bool ConvertTexture(Texture* source, Texture* destination);
bool ConvertTextureSlice(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement);
// The drawn temporary, for the caller to copy from and give back to the pool; null on a fault.
RenderTexture* ConvertTextureToTemporary(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement);

// The number of elements (faces, layers or slices) of a texture of any kind.
int32_t GetTextureElementCount(const Texture& texture);
} // namespace morix
