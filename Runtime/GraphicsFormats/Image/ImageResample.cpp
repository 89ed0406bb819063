// ImageBuffer::Resample through stb_image_resize, compiled here alone. Its filter table is
// static and not const: the Catmull-Rom slot, which nothing here asks for, holds the extended
// Mitchell kernel used when HDR images are made smaller.

#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"

#include <cmath>

#include "Foundation/Memory/MemorySystem.h"

namespace
{
// The library's working memory comes from the temporary allocator; both functions must name the
// same allocator, since one frees what the other returned.
void* AllocateResampleMemory(size_t size) { return MORIX_MALLOC_MAY_FAIL(::morix::kMemTempAlloc, size, 16); }
void FreeResampleMemory(void* block) { MORIX_FREE(::morix::kMemTempAlloc, block); }
} // namespace

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#define STBIR_MALLOC(size, context) ((void)(context), AllocateResampleMemory(size))
#define STBIR_FREE(block, context) ((void)(context), FreeResampleMemory(block))
#include <stb_image_resize.h>

namespace morix
{
namespace
{
constexpr stbir_filter kExtendedMitchellSlot = STBIR_FILTER_CATMULLROM;

// (M(|x|) + 2/27) x 27/35 inside the support of 2, M the Mitchell-Netravali kernel (B = C = 1/3).
float ExtendedMitchellKernel(float x, float /*scale*/)
{
    x = std::fabs(x);
    // The cut is needed because the added offset does not fade out: M(2) is 0, yet the last line
    // would still return 2/27 x 27/35 = 2/35 there and beyond.
    if (x >= 2.0f)
        return 0.0f;
    const float mitchell =
        x < 1.0f ? (16.0f + x * x * (21.0f * x - 36.0f)) / 18.0f : (32.0f + x * (-60.0f + x * (36.0f - 7.0f * x))) / 18.0f;
    // Four Mitchell weights one pixel apart sum to 1 and four offsets add 8/27, giving 35/27; the
    // factor 27/35 brings the sum back to 1.
    return (mitchell + 0.074074075f) * (27.0f / 35.0f);
}

// Returns a value only so that it can initialise a static. Kernel and support must change
// together, because the support tells the library how far out to evaluate the kernel.
bool InstallExtendedMitchell()
{
    stbir__filter_info_table[kExtendedMitchellSlot].kernel = &ExtendedMitchellKernel;
    stbir__filter_info_table[kExtendedMitchellSlot].support = &stbir__support_two;
    return true;
}

struct ResampleChannels
{
    int channels;
    int alphaIndex;
    stbir_datatype type;
};

bool GetResampleChannels(TextureFormat format, ResampleChannels& out)
{
    switch (format)
    {
        case kTexFormatAlpha8: out = {1, 0, STBIR_TYPE_UINT8}; return true;
        case kTexFormatRGB24:
        case kTexFormatBGR24: out = {3, STBIR_ALPHA_CHANNEL_NONE, STBIR_TYPE_UINT8}; return true;
        case kTexFormatRGBA32:
        case kTexFormatBGRA32: out = {4, 3, STBIR_TYPE_UINT8}; return true;
        case kTexFormatARGB32: out = {4, 0, STBIR_TYPE_UINT8}; return true;
        case kTexFormatARGBFloat: out = {4, 0, STBIR_TYPE_FLOAT}; return true;
        case kTexFormatRGBAFloat: out = {4, 3, STBIR_TYPE_FLOAT}; return true;
        case kTexFormatRGBFloat: out = {3, STBIR_ALPHA_CHANNEL_NONE, STBIR_TYPE_FLOAT}; return true;
        default: return false;
    }
}

// Called once per axis, so 256 x 64 to 128 x 128 uses a Mitchell kernel across and the B-spline
// down. An equal extent also takes the B-spline, whose weights 1/6, 4/6, 1/6 soften the image even
// at full size.
stbir_filter ChooseResampleFilter(int32_t sourceExtent, int32_t destinationExtent, TextureFormat format)
{
    if (destinationExtent < sourceExtent)
        return IsHDRTextureFormat(format) ? kExtendedMitchellSlot : STBIR_FILTER_MITCHELL;
    // Never the library's default, which enlarges with Catmull-Rom.
    return STBIR_FILTER_CUBICBSPLINE;
}
} // namespace

void ImageBuffer::Resample(const ImageBuffer& source, const ImageBuffer& destination, bool sRGB)
{
    // The static runs the installation once, before the first resize, and makes other threads
    // entering at the same time wait for it.
    static const bool installed = InstallExtendedMitchell();
    (void)installed;
    ResampleChannels channels;
    // An unsupported format, differing formats or missing pixels leave the destination untouched,
    // without a log entry.
    if (source.m_Data == nullptr || destination.m_Data == nullptr || source.m_Format != destination.m_Format ||
        !GetResampleChannels(source.m_Format, channels))
        return;
    const TextureFormat format = source.m_Format;
    // Colours are filtered as they are, without weighting by alpha, because of the premultiplied
    // flag; the alpha index then only keeps alpha, Alpha8 included, out of the sRGB curve.
    stbir_resize(source.m_Data, source.m_Width, source.m_Height, source.m_RowBytes, destination.m_Data, destination.m_Width,
                 destination.m_Height, destination.m_RowBytes, channels.type, channels.channels, channels.alphaIndex,
                 STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
                 ChooseResampleFilter(source.m_Width, destination.m_Width, format),
                 ChooseResampleFilter(source.m_Height, destination.m_Height, format),
                 sRGB ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR, nullptr);
}
} // namespace morix
