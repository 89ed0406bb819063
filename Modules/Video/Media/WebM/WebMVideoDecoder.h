#pragma once
// The VP8 decoders of a WebM clip: one libvpx decoder for the colour stream and, for a clip
// with an alpha stream, a second one for the alpha blocks, one decoder thread each. A decoded
// frame is delivered bottom-up (the picture flipped vertically) either as three 8-bit planes,
// Y (with alpha: colour luma on the left, alpha luma on the right of a twice-as-wide image), U
// and V of ((width + 1) >> shift) x ((height + 1) >> shift), or converted into an RGBA image.
//
// One thread at a time: the decode worker that drives the media source.

#include <cstddef>
#include <cstdint>

#include "Modules/Video/Conversion/VideoYCbCrConverter.h"

struct vpx_codec_ctx;
struct vpx_image;

namespace morix
{
class ImageBuffer;

class WebMVideoDecoder
{
public:
    WebMVideoDecoder() = default;
    ~WebMVideoDecoder();
    WebMVideoDecoder(const WebMVideoDecoder&) = delete;
    WebMVideoDecoder& operator=(const WebMVideoDecoder&) = delete;

    // The colour decoder and, when asked, the alpha decoder; false (both released) when
    // libvpx refuses either.
    bool Init(bool withAlpha);
    void Release();
    bool IsOpen() const { return m_Colour != nullptr; }
    bool HasAlphaDecoder() const { return m_Alpha != nullptr; }

    // Decodes one frame (and its alpha block, when there is an alpha decoder) and copies the
    // planes into the three 8-bit images, each copy clipped to the image; with any image
    // missing the frame (and its alpha block) is decoded and nothing copied. False on a decoder error or no picture.
    bool DecodePlanes(const uint8_t* frame, size_t frameSize, const uint8_t* alpha, size_t alphaSize, ImageBuffer* y, ImageBuffer* u,
                      ImageBuffer* v);
    // Decodes one frame into an RGBA32 image of at least the picture's size. alphaLayout is
    // the description's: 1 and 3 carry alpha (the alpha decoder's plane when present).
    bool DecodeRGBA(const uint8_t* frame, size_t frameSize, const uint8_t* alpha, size_t alphaSize, int32_t alphaLayout, ImageBuffer& rgba);

private:
    static const vpx_image* DecodeWith(vpx_codec_ctx* decoder, const uint8_t* data, size_t size);

    vpx_codec_ctx* m_Colour = nullptr;
    vpx_codec_ctx* m_Alpha = nullptr;
};
} // namespace morix
