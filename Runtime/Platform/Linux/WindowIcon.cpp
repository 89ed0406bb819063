#include "Runtime/Platform/Linux/WindowIcon.h"

#include <cstring>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Platform/Linux/PngDecoder.h"

namespace morix
{
namespace
{
size_t ReadFromFile(void* userData, uint8_t* buffer, size_t size) { return std::fread(buffer, 1, size, static_cast<FILE*>(userData)); }
} // namespace

bool DecodeWindowIcon(FILE* file, bool byteOrderBGRA, DecodedWindowIcon& icon)
{
    icon = DecodedWindowIcon();
    PngDecoder decoder(&ReadFromFile, file, kMaximumWindowIconSize);
    if (!decoder.ReadHeader() || decoder.GetWidth() <= 0 || decoder.GetHeight() <= 0)
        return false;
    const size_t width = static_cast<size_t>(decoder.GetWidth());
    const size_t height = static_cast<size_t>(decoder.GetHeight());
    const size_t pitch = width * 4;
    uint8_t* pixels = static_cast<uint8_t*>(MORIX_MALLOC(kMemTexture, pitch * height));
    if (pixels == nullptr)
        return false;
    if (!decoder.Decode(pixels, pitch, byteOrderBGRA ? PngDecoder::kBGRA32 : PngDecoder::kRGBA32))
    {
        MORIX_FREE(kMemTexture, pixels);
        return false;
    }

    const size_t maskPitch = (width + 7) / 8;
    uint8_t* mask = static_cast<uint8_t*>(MORIX_MALLOC(kMemTexture, maskPitch * height));
    if (mask == nullptr)
    {
        MORIX_FREE(kMemTexture, pixels);
        return false;
    }
    if (decoder.GetColorType() == PngDecoder::kRGB)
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
