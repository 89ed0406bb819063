/*
 * Turns an open PNG file into a 32-bit pixel buffer and a one-bit mask, both allocated under
 * kMemTexture. The reader pulls its bytes through a stdio callback, and the icon is filled only
 * once both buffers are ready, so a failed decode leaves it empty. The caller owns the buffers
 * until FreeDecodedWindowIcon and keeps the file, which is not closed here.
 */
#include "Runtime/Platform/Linux/WindowIcon.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/ImageCodecs/PngImageReader.h"

namespace morix
{
namespace
{
size_t ReadWindowIconFile(void* userData, void* buffer, size_t size) { return std::fread(buffer, 1, size, static_cast<FILE*>(userData)); }
} // namespace

bool DecodeWindowIcon(FILE* file, bool byteOrderBGRA, DecodedWindowIcon& icon)
{
    // Earlier contents are overwritten, not freed, so an icon that still holds buffers must be
    // released first.
    icon = DecodedWindowIcon();
    PngImageReader reader;
    reader.SetMaximumSize(kMaximumWindowIconSize);
    reader.Start(file, &ReadWindowIconFile);
    if (reader.IsFailed() || reader.GetWidth() == 0 || reader.GetHeight() == 0)
        return false;
    const size_t width = reader.GetWidth();
    const size_t height = reader.GetHeight();
    // At the 4096 limit the pitch is 16384 bytes and the buffer 64 MiB, so the int casts below
    // cannot overflow.
    const size_t pitch = width * 4;
    uint8_t* pixels = static_cast<uint8_t*>(MORIX_MALLOC(kMemTexture, pitch * height));
    if (pixels == nullptr)
        return false;
    // SDL takes the rows top-down, as the file stores them.
    reader.Decode(pixels, static_cast<int32_t>(pitch), false, byteOrderBGRA ? kTexFormatBGRA32 : kTexFormatRGBA32);
    // A good header does not promise good image data, so the state is checked again after
    // decoding.
    if (reader.IsFailed())
    {
        MORIX_FREE(kMemTexture, pixels);
        return false;
    }

    // Rounds up to whole bytes: 17 pixels need (17 + 7) / 8 = 3.
    const size_t maskPitch = (width + 7) / 8;
    uint8_t* mask = static_cast<uint8_t*>(MORIX_MALLOC(kMemTexture, maskPitch * height));
    if (mask == nullptr)
    {
        MORIX_FREE(kMemTexture, pixels);
        return false;
    }
    if (reader.GetColorType() == PngImageReader::kColorTypeRGB)
        std::memset(mask, 0xFF, maskPitch * height);
    else
    {
        std::memset(mask, 0, maskPitch * height);
        for (size_t y = 0; y < height; ++y)
        {
            const uint8_t* row = pixels + y * pitch;
            uint8_t* maskRow = mask + y * maskPitch;
            for (size_t x = 0; x < width; ++x)
            {
                // Alpha is the fourth byte in both RGBA and BGRA, so one test serves both orders.
                // Pixel x = 10 sets bit 2 of byte 1.
                if (row[x * 4 + 3] != 0)
                    maskRow[x / 8] = static_cast<uint8_t>(maskRow[x / 8] | (1u << (x % 8)));
            }
        }
    }
    icon.pixels = pixels;
    icon.mask = mask;
    icon.width = static_cast<int>(width);
    icon.height = static_cast<int>(height);
    icon.pitch = static_cast<int>(pitch);
    return true;
}

void FreeDecodedWindowIcon(DecodedWindowIcon& icon)
{
    MORIX_FREE(kMemTexture, icon.pixels);
    MORIX_FREE(kMemTexture, icon.mask);
    icon = DecodedWindowIcon();
}
} // namespace morix
