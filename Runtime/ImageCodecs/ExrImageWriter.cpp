/*
 * Encodes an image as OpenEXR in memory through tinyexr. The image is converted to float pixels,
 * split into one plane per channel with the rows turned top first, and described to the library by
 * a header and an image structure that point into local arrays. Those arrays and the planes must
 * therefore live until the save call has returned. The library's buffer is then copied to the
 * output and freed.
 */
#include "Runtime/ImageCodecs/ImageEncoders.h"

#include <tinyexr.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Platform/FirstUseLibrary.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/ImageCodecs/ConvertedImage.h"

namespace morix
{
namespace
{
constexpr int kExrMaximumChannels = 4;
// File order of the channels and, for each, its float in an RGBAFloat or RGBFloat pixel.
constexpr const char* kExrChannelNames[kExrMaximumChannels] = {"A", "B", "G", "R"};
// File channel 0 is "A", the float at index 3 of an RGBA pixel; channel 3 is "R", at index 0.
constexpr int kExrChannelSourceRGBA[kExrMaximumChannels] = {3, 2, 1, 0};
constexpr int kExrChannelSourceRGB[kExrMaximumChannels - 1] = {2, 1, 0};

int ExrCompressionFromFlags(int32_t flags)
{
    if ((flags & kExrEncodeZip) != 0)
        return TINYEXR_COMPRESSIONTYPE_ZIP;
    if ((flags & kExrEncodeRle) != 0)
        return TINYEXR_COMPRESSIONTYPE_RLE;
    if ((flags & kExrEncodePiz) != 0)
        return TINYEXR_COMPRESSIONTYPE_PIZ;
    return TINYEXR_COMPRESSIONTYPE_NONE;
}

// The planes tinyexr takes: one float array per channel in file order, the top row first.
struct ExrChannelPlanes
{
    // Null from the start, so the destructor never meets an unset pointer when SplitExrChannels
    // stops part way.
    float* planes[kExrMaximumChannels] = {};
    int count = 0;

    ~ExrChannelPlanes()
    {
        for (float* plane : planes)
            MORIX_FREE(kMemTempAlloc, plane);
    }
};

bool SplitExrChannels(const ImageBuffer& image, bool alpha, ExrChannelPlanes& split)
{
    const size_t width = static_cast<size_t>(image.GetWidth());
    const size_t height = static_cast<size_t>(image.GetHeight());
    const int floatsPerPixel = alpha ? 4 : 3;
    split.count = floatsPerPixel;
    for (int channel = 0; channel < split.count; ++channel)
    {
        // Planes are packed without row padding, and the byte count is formed in size_t rather
        // than int.
        split.planes[channel] = static_cast<float*>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, width * height * sizeof(float), alignof(float)));
        if (split.planes[channel] == nullptr)
            return false;
    }
    for (size_t row = 0; row < height; ++row)
    {
        // The image keeps its bottom row first: at height 4, plane row 0 is read from image row 3.
        const float* source = reinterpret_cast<const float*>(image.GetRow(static_cast<int32_t>(height - 1 - row)));
        for (int channel = 0; channel < split.count; ++channel)
        {
            const int offset = alpha ? kExrChannelSourceRGBA[channel] : kExrChannelSourceRGB[channel];
            float* destination = split.planes[channel] + row * width;
            // For RGB, the blue of pixel 2 is float 2 * 3 + 2 = 8 of the row.
            for (size_t x = 0; x < width; ++x)
                destination[x] = source[x * static_cast<size_t>(floatsPerPixel) + static_cast<size_t>(offset)];
        }
    }
    return true;
}

// tinyexr is opened by the first EXR a game writes.
struct TinyExrFunctions
{
    decltype(&InitEXRHeader) initHeader;
    decltype(&InitEXRImage) initImage;
    decltype(&SaveEXRImageToMemory) saveToMemory;
    decltype(&FreeEXRErrorMessage) freeErrorMessage;
};
// Each symbol name is paired with the slot its address goes to, so a new function needs both a
// struct field and an entry here.
constinit FirstUseLibrary<TinyExrFunctions> s_TinyExr("libtinyexr.so.1d", "EXR encoding",
                                                      {{"InitEXRHeader", offsetof(TinyExrFunctions, initHeader)},
                                                       {"InitEXRImage", offsetof(TinyExrFunctions, initImage)},
                                                       {"SaveEXRImageToMemory", offsetof(TinyExrFunctions, saveToMemory)},
                                                       {"FreeEXRErrorMessage", offsetof(TinyExrFunctions, freeErrorMessage)}});
} // namespace

bool EncodeImageToEXR(const ImageBuffer& image, dynamic_array<uint8_t>& output, int32_t flags)
{
    // Without the library (said once) nothing is encoded.
    const TinyExrFunctions* exr = s_TinyExr.Get();
    if (exr == nullptr)
        return false;
    const bool alpha = HasAlphaTextureFormat(image.GetFormat());
    ConvertedImage converted(image, alpha ? kTexFormatRGBAFloat : kTexFormatRGBFloat);
    if (!converted.IsValid())
        return false;
    ExrChannelPlanes split;
    if (!SplitExrChannels(converted.Get(), alpha, split))
    {
        MORIX_LOG_ERROR("EXR encoding failed: out of memory for the channels");
        return false;
    }

    EXRChannelInfo channels[kExrMaximumChannels];
    int inputTypes[kExrMaximumChannels];
    int storedTypes[kExrMaximumChannels];
    // Skips "A", so that the names and kExrChannelSourceRGB start together at "B".
    const char* const* names = alpha ? kExrChannelNames : kExrChannelNames + 1;
    for (int channel = 0; channel < split.count; ++channel)
    {
        std::memset(&channels[channel], 0, sizeof(EXRChannelInfo));
        // One byte less than the field is copied, so the zero from the memset always ends the
        // name.
        std::strncpy(channels[channel].name, names[channel], sizeof(channels[channel].name) - 1);
        inputTypes[channel] = TINYEXR_PIXELTYPE_FLOAT;
        // The planes stay float in memory; the library narrows them to half while saving.
        storedTypes[channel] = (flags & kExrEncodeFloat) != 0 ? TINYEXR_PIXELTYPE_FLOAT : TINYEXR_PIXELTYPE_HALF;
    }

    EXRHeader header;
    // Must come before the assignments below, since it resets the header.
    exr->initHeader(&header);
    header.num_channels = split.count;
    header.channels = channels;
    header.pixel_types = inputTypes;
    header.requested_pixel_types = storedTypes;
    header.compression_type = ExrCompressionFromFlags(flags);

    EXRImage exrImage;
    exr->initImage(&exrImage);
    exrImage.num_channels = split.count;
    exrImage.width = converted.Get().GetWidth();
    exrImage.height = converted.Get().GetHeight();
    // The library types planes as byte pointers whatever they hold; pixel_types tells it that
    // these are floats.
    exrImage.images = reinterpret_cast<unsigned char**>(split.planes);

    unsigned char* encoded = nullptr;
    const char* error = nullptr;
    const size_t size = exr->saveToMemory(&exrImage, &header, &encoded, &error);
    if (size == 0 || encoded == nullptr)
    {
        MORIX_LOG_ERROR("EXR encoding failed: %s", error != nullptr ? error : "the library gave no bytes");
        if (error != nullptr)
            exr->freeErrorMessage(error);
        std::free(encoded);
        return false;
    }
    // Replaces what the output held, unlike the PNG and JPEG encoders, which append.
    output.clear();
    output.resize_uninitialized(size);
    // Growth can fail without a report here, so the size is checked before the copy.
    const bool kept = output.size() == size;
    if (kept)
        std::memcpy(output.data(), encoded, size);
    // tinyexr allocates its output with malloc.
    std::free(encoded);
    return kept && !output.empty();
}
} // namespace morix
