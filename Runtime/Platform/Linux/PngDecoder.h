#pragma once
// A PNG image decoder over libpng: made with a read function, it reads the header (size and
// colour type), then decodes into a caller's buffer of 8-bit RGBA or BGRA pixels with the
// caller's row pitch. Every failure (not a PNG, a damaged or truncated stream, an image larger
// than the decoder's size limit) is logged and answered with false; nothing is written
// outside the buffer the caller describes.
//
// Threads: one decoder belongs to one thread; several decoders may run at once.

#include <cstddef>
#include <cstdint>

namespace morix
{
class PngDecoder
{
public:
    // Reads up to size bytes; answers the bytes read (fewer only at the end of the stream).
    using ReadFunction = size_t (*)(void* userData, uint8_t* buffer, size_t size);

    // The pixel layouts a decode can write (the texture-format numbers).
    enum PixelFormat : int32_t
    {
        kRGBA32 = 4,
        kBGRA32 = 14,
    };
    enum ColorType : int32_t
    {
        kGray = 0,
        kRGB = 2,
        kPalette = 3,
        kGrayAlpha = 4,
        kRGBAlpha = 6,
    };

    // Images wider or higher than this are refused.
    static constexpr uint32_t kDefaultMaximumSize = 16384;

    PngDecoder(ReadFunction read, void* userData, uint32_t maximumSize = kDefaultMaximumSize);
    ~PngDecoder();
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    bool ReadHeader();
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    ColorType GetColorType() const { return m_ColorType; }
    // A pitch below width * 4 is refused.
    bool Decode(uint8_t* pixels, size_t pitch, PixelFormat format);

    // libpng's state, defined in the source.
    struct State;

private:
    State* m_State;
    int m_Width = 0;
    int m_Height = 0;
    ColorType m_ColorType = kGray;
    bool m_HeaderRead = false;
};
} // namespace morix
