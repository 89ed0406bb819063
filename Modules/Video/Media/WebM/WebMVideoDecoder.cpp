/*
 * Turns compressed VP8 frames into bottom-up picture planes or RGBA pixels, with a second decoder
 * running beside the first when alpha comes as a stream of its own. Init opens the decoders, and
 * both decode methods run the colour frame first and the alpha frame second through DecodeWith.
 * The decoders carry state from frame to frame, so frames must be fed in stream order, including
 * those whose picture is not wanted. All instances share one lazily opened table of libvpx
 * functions.
 */
#include "Modules/Video/Media/WebM/WebMVideoDecoder.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Modules/Video/Media/WebM/VpxLibrary.h"

namespace morix
{
namespace
{
// constinit rules out dynamic initialisation, so the loader is ready whatever order other statics
// are set up in.
constinit FirstUseLibrary<VpxFunctions> s_Vpx = VpxLibraryNamed("libvpx.so.7");

// Null without libvpx (logged once by the loader): the clip then has no decoder.
vpx_codec_ctx* OpenDecoder()
{
    const VpxFunctions* vpx = s_Vpx.Get();
    if (vpx == nullptr)
        return nullptr;
    auto* decoder = static_cast<vpx_codec_ctx*>(MORIX_MALLOC(kMemVideo, sizeof(vpx_codec_ctx)));
    if (decoder == nullptr)
        return nullptr;
    std::memset(decoder, 0, sizeof(vpx_codec_ctx));
    // The picture size in the configuration stays 0, as the decoder learns it from the stream.
    vpx_codec_dec_cfg_t config = {};
    config.threads = 1;
    if (vpx->vpx_codec_dec_init_ver(decoder, vpx->vpx_codec_vp8_dx(), &config, 0, VPX_DECODER_ABI_VERSION) != VPX_CODEC_OK)
    {
        MORIX_FREE(kMemVideo, decoder);
        return nullptr;
    }
    return decoder;
}

// Takes the pointer by reference and nulls it, so closing twice does nothing the second time.
void CloseDecoder(vpx_codec_ctx*& decoder)
{
    if (decoder == nullptr)
        return;
    // A decoder exists only once the library opened.
    s_Vpx.Get()->vpx_codec_destroy(decoder);
    MORIX_FREE(kMemVideo, decoder);
    decoder = nullptr;
}

// Rounds up so an odd last column or row keeps its chroma sample: an extent of 5 with shift 1
// gives 3.
int32_t ChromaExtent(int32_t extent, unsigned int shift) { return shift == 0 ? extent : (extent + 1) >> shift; }

// Rows bottom-up: destination row r is source row height - 1 - r, clipped to the destination.
void CopyFlipped(const uint8_t* source, int32_t sourceStride, int32_t width, int32_t height, ImageBuffer& destination, int32_t x)
{
    // x is the destination column the copy starts at. Leaving when it lies past the right edge
    // also keeps the column count below from going negative.
    if (destination.GetData() == nullptr || x >= destination.GetWidth())
        return;
    const int32_t columns = std::min(width, destination.GetWidth() - x);
    const int32_t rows = std::min(height, destination.GetHeight());
    // With a height of 4, row 0 takes source row 3. If the destination has only 3 rows, it gets
    // source rows 3, 2 and 1, and the top row of the picture is lost.
    for (int32_t r = 0; r < rows; ++r)
        std::memcpy(destination.GetRow(r) + x, source + static_cast<intptr_t>(height - 1 - r) * sourceStride, static_cast<size_t>(columns));
}
} // namespace

WebMVideoDecoder::~WebMVideoDecoder() { Release(); }

bool WebMVideoDecoder::Init(bool withAlpha)
{
    // Makes a repeated Init start from nothing.
    Release();
    m_Colour = OpenDecoder();
    if (m_Colour != nullptr && withAlpha)
        m_Alpha = OpenDecoder();
    // All or nothing: if the alpha decoder cannot be opened, the colour decoder is closed too.
    if (m_Colour == nullptr || (withAlpha && m_Alpha == nullptr))
    {
        Release();
        return false;
    }
    return true;
}

void WebMVideoDecoder::Release()
{
    CloseDecoder(m_Alpha);
    CloseDecoder(m_Colour);
}

// The image returned belongs to the decoder and lasts only until its next decode, so callers must
// finish with it first. Colour and alpha use separate decoders, which is why the colour image
// survives decoding the alpha.
const vpx_image* WebMVideoDecoder::DecodeWith(vpx_codec_ctx* decoder, const uint8_t* data, size_t size)
{
    // The size limit guards the narrowing to unsigned int below. Empty data fails here, so a frame
    // without an alpha picture fails wherever that picture is needed.
    if (decoder == nullptr || data == nullptr || size == 0 || size > UINT32_MAX)
        return nullptr;
    const VpxFunctions* vpx = s_Vpx.Get();
    if (vpx->vpx_codec_decode(decoder, data, static_cast<unsigned int>(size), nullptr, 0) != VPX_CODEC_OK)
        return nullptr;
    // A null iterator asks for the first picture; only that one is taken.
    vpx_codec_iter_t iterator = nullptr;
    const vpx_image* image = vpx->vpx_codec_get_frame(decoder, &iterator);
    // Only 8-bit 4:2:0 pictures are what the planes and the conversion read.
    if (image == nullptr || image->fmt != VPX_IMG_FMT_I420)
        return nullptr;
    return image;
}

bool WebMVideoDecoder::DecodePlanes(const uint8_t* frame, size_t frameSize, const uint8_t* alpha, size_t alphaSize, ImageBuffer* y,
                                    ImageBuffer* u, ImageBuffer* v)
{
    const vpx_image* image = DecodeWith(m_Colour, frame, frameSize);
    if (image == nullptr)
        return false;
    // One missing plane is enough to make this a decode without output. Success then depends on
    // the colour frame alone.
    if (y == nullptr || u == nullptr || v == nullptr)
    {
        // Skips and seeks still carry the alpha decoder's state along with the colour's.
        if (m_Alpha != nullptr)
            DecodeWith(m_Alpha, alpha, alphaSize);
        return true;
    }
    const int32_t width = static_cast<int32_t>(image->d_w);
    const int32_t height = static_cast<int32_t>(image->d_h);
    // With separate alpha the luma image holds two pictures side by side: for a width of 320,
    // colour fills columns 0 to 319 and alpha starts at 320. An image only 320 wide gets no alpha.
    CopyFlipped(image->planes[VPX_PLANE_Y], image->stride[VPX_PLANE_Y], width, height, *y, 0);
    if (m_Alpha != nullptr)
    {
        const vpx_image* alphaImage = DecodeWith(m_Alpha, alpha, alphaSize);
        // By now the colour luma has been written, so on failure y holds the new frame while u and
        // v still hold what they had.
        if (alphaImage == nullptr)
            return false;
        CopyFlipped(alphaImage->planes[VPX_PLANE_Y], alphaImage->stride[VPX_PLANE_Y], static_cast<int32_t>(alphaImage->d_w),
                    static_cast<int32_t>(alphaImage->d_h), *y, width);
    }
    const int32_t chromaWidth = ChromaExtent(width, image->x_chroma_shift);
    const int32_t chromaHeight = ChromaExtent(height, image->y_chroma_shift);
    CopyFlipped(image->planes[VPX_PLANE_U], image->stride[VPX_PLANE_U], chromaWidth, chromaHeight, *u, 0);
    CopyFlipped(image->planes[VPX_PLANE_V], image->stride[VPX_PLANE_V], chromaWidth, chromaHeight, *v, 0);
    return true;
}

bool WebMVideoDecoder::DecodeRGBA(const uint8_t* frame, size_t frameSize, const uint8_t* alpha, size_t alphaSize, int32_t alphaLayout,
                                  ImageBuffer& rgba)
{
    const vpx_image* image = DecodeWith(m_Colour, frame, frameSize);
    if (image == nullptr)
        return false;
    const int32_t width = static_cast<int32_t>(image->d_w);
    const int32_t height = static_cast<int32_t>(image->d_h);
    const int32_t chromaHeight = ChromaExtent(height, image->y_chroma_shift);
    // Flipped: each plane starts at its last row and steps back.
    auto last = [](const vpx_image* picture, int plane, int32_t rows) {
        // With 4 rows and a stride of 64 this points 192 bytes in, and the negated stride then
        // walks back up to row 0.
        return picture->planes[plane] + static_cast<intptr_t>(rows - 1) * picture->stride[plane];
    };
    VideoYCbCrConverter converter;
    converter.SetPlanes(last(image, VPX_PLANE_Y, height), -image->stride[VPX_PLANE_Y], last(image, VPX_PLANE_U, chromaHeight),
                        -image->stride[VPX_PLANE_U], last(image, VPX_PLANE_V, chromaHeight), -image->stride[VPX_PLANE_V]);
    const bool hasAlpha = alphaLayout == 1 || alphaLayout == 3;
    // The conversion takes its size from the image, within the picture: a split-alpha picture
    // holds its alpha in the right half of every luma row.
    int32_t columns = std::min(rgba.GetWidth(), width);
    int32_t rows = std::min(rgba.GetHeight(), height);
    if (m_Alpha != nullptr)
    {
        // A separate alpha stream takes precedence over the layout, which is looked at only
        // without one. The converter is given pointers into this picture, so the decoder must not
        // run again before Convert.
        const vpx_image* alphaImage = DecodeWith(m_Alpha, alpha, alphaSize);
        if (alphaImage == nullptr)
            return false;
        const int32_t alphaHeight = static_cast<int32_t>(alphaImage->d_h);
        // Flipped as the colour planes are; rows and columns only where both pictures have them.
        columns = std::min(columns, static_cast<int32_t>(alphaImage->d_w));
        rows = std::min(rows, alphaHeight);
        converter.SetAlpha(VideoYCbCrConverter::kAlphaPlane, last(alphaImage, VPX_PLANE_Y, alphaHeight), -alphaImage->stride[VPX_PLANE_Y]);
    }
    else if (hasAlpha)
    {
        converter.SetAlpha(VideoYCbCrConverter::kAlphaPacked);
        // Replaces the earlier count, since only the left half is colour: a picture 640 wide
        // yields at most 320 columns.
        columns = std::min(rgba.GetWidth(), width / 2);
    }
    // Tested only after the decoders have run, so even a call that writes no pixels keeps their
    // state in step with the stream.
    if (rgba.GetData() == nullptr || columns <= 0 || rows <= 0)
        return false;
    converter.Convert(rgba.GetData(), rgba.GetRowBytes(), columns, rows);
    return true;
}
} // namespace morix
