#pragma once
// Scaling, the part of the blitter that runs when modes 1 (nearest) and 2 (bilinear) meet
// images of different sizes. Integer formats scale row by row in one working format, the source
// rows converted into it on the way in and the result converted out of it; float and half
// formats always scale bilinearly in their own format. Positions are 16.16 fixed point, so
// images of more than 32767 pixels per side are refused with an error. Per-call state only:
// any thread.

#include <cstdint>

#include "Runtime/GraphicsFormats/Image/ImageBlitter.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/GraphicsFormats/Image/RowConverters.h"

namespace morix
{
constexpr int32_t kMaxScaledImageSide = 32767;

// The nearest scaler for pixels of 1 to 4 bytes; null otherwise.
BlitRowFunction GetNearestScaler(int32_t bytesPerPixel);
// The integer bilinear scaler of a format of the integer converter table (none for the value
// -1, ARGB1555 and formats outside the table).
BlitRowFunction GetIntegerBilinearScaler(TextureFormat format);
// The bilinear scaler of a float or half format.
BlitRowFunction GetFloatBilinearScaler(TextureFormat format);

// False, with an error naming both sizes, when a side of either image exceeds 32767.
bool CheckScaledImageSides(const ImageBuffer& source, const ImageBuffer& destination);

// Both formats integer, sizes different, mode 1 or 2.
void ScaleIntegerImage(const ImageBuffer& source, const ImageBuffer& destination, BlitMode mode);
// Both float or half of one format; nearest mode scales bilinearly as well.
void BlitFloatImageBilinear(const ImageBuffer& source, const ImageBuffer& destination);
} // namespace morix
