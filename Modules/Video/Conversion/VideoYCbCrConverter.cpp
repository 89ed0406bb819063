/*
 * Converts planar 4:2:0 video frames to RGBA bytes on the CPU. SetPlanes and SetAlpha only record
 * pointers and strides; Convert then walks the destination rows, works out the matching source
 * rows and splits each row between an eight-pixel vector path and a scalar tail. Both paths use
 * the same coefficients and rounding, so the seam between them does not show. The converter does
 * not own the planes: they must stay valid during Convert and be large enough for the
 * destination's size, which is the only size it knows.
 */
#include "Modules/Video/Conversion/VideoYCbCrConverter.h"

#include <tmmintrin.h>

#include "Foundation/Platform/CpuFeatures.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"

namespace morix
{
namespace
{
inline uint8_t Clamp8(int32_t value)
{
    // Floor division by 256 (an arithmetic shift), then into 0..255.
    const int32_t shifted = value >> 8;
    return static_cast<uint8_t>(shifted < 0 ? 0 : shifted > 255 ? 255 : shifted);
}

// 298 (Y - 16) + 409 (Cr - 128) + 128 and its kin, the offsets and the rounding folded in.
inline void Pixel(int32_t y, int32_t cb, int32_t cr, uint8_t alpha, uint8_t* out)
{
    const int32_t luma = 298 * y;
    out[0] = Clamp8(luma + 409 * cr - 56992);
    out[1] = Clamp8(luma - 100 * cb - 208 * cr + 34784);
    out[2] = Clamp8(luma + 516 * cb - 70688);
    out[3] = alpha;
}

// alpha: null for opaque.
inline void Row(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* alpha, uint8_t* destination, int32_t count)
{
    for (int32_t x = 0; x < count; ++x)
        Pixel(y[x], cb[x >> 1], cr[x >> 1], alpha != nullptr ? alpha[x] : 255, destination + 4 * x);
}

// The sums of eight pixels as 16-bit values (each fits: -223 to 481 after the shift): a·ka + b·kb
// + c·kc + 128 in 32 bits, shifted right by 8.
__attribute__((target("ssse3"))) inline __m128i Sums(__m128i a, __m128i b, int16_t ka, int16_t kb, __m128i c, int16_t kc)
{
    const __m128i zero = _mm_setzero_si128();
    // ka sits in the low half of each 32-bit lane and kb in the high half, matching the order in
    // which a and b are interleaved, so one multiply-add gives a·ka + b·kb. The casts to uint16_t
    // stop a negative coefficient's sign bits from spilling into the other half.
    const __m128i first =
        _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(ka) | static_cast<uint32_t>(static_cast<uint16_t>(kb)) << 16));
    const __m128i second = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(kc)));
    const __m128i round = _mm_set1_epi32(128);
    // The products need 32 bits: 298 * 239 is already 71222. c is paired with zeros, so its
    // partner adds nothing.
    const __m128i low = _mm_add_epi32(
        _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), first), _mm_madd_epi16(_mm_unpacklo_epi16(c, zero), second)), round);
    const __m128i high = _mm_add_epi32(
        _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), first), _mm_madd_epi16(_mm_unpackhi_epi16(c, zero), second)), round);
    // Low half first, which keeps the pixels in their original order.
    return _mm_packs_epi32(_mm_srai_epi32(low, 8), _mm_srai_epi32(high, 8));
}

// Eight pixels from y[0..7], cb[0..3], cr[0..3].
__attribute__((target("ssse3"))) void EightPixels(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* alpha,
                                                  uint8_t* destination)
{
    const __m128i zero = _mm_setzero_si128();
    int32_t cbWord = 0, crWord = 0;
    // Exactly four bytes are read, with no demand on alignment; a wider load could run past the
    // end of the chroma row.
    __builtin_memcpy(&cbWord, cb, 4);
    __builtin_memcpy(&crWord, cr, 4);
    // Each chroma sample twice, one a pixel, less 128; the luma less 16.
    const __m128i cb8 = _mm_cvtsi32_si128(cbWord);
    const __m128i cr8 = _mm_cvtsi32_si128(crWord);
    const __m128i blueDifference = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(cb8, cb8), zero), _mm_set1_epi16(128));
    const __m128i redDifference = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(cr8, cr8), zero), _mm_set1_epi16(128));
    const __m128i luma8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y));
    const __m128i luma = _mm_sub_epi16(_mm_unpacklo_epi8(luma8, zero), _mm_set1_epi16(16));
    const __m128i r = Sums(luma, redDifference, 298, 409, zero, 0);
    const __m128i g = Sums(luma, blueDifference, 298, -100, redDifference, -208);
    const __m128i b = Sums(luma, blueDifference, 298, 516, zero, 0);
    // Packing with unsigned saturation does the clamping to 0..255 that Clamp8 does in the scalar
    // path.
    const __m128i rg = _mm_unpacklo_epi8(_mm_packus_epi16(r, zero), _mm_packus_epi16(g, zero));
    __m128i a = _mm_set1_epi8(static_cast<char>(0xFF));
    if (alpha != nullptr)
        a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha));
    const __m128i ba = _mm_unpacklo_epi8(_mm_packus_epi16(b, zero), a);
    // Interleaving the RG and BA pairs as 16-bit units gives R, G, B, A for each pixel: the first
    // four pixels here, the last four in the next store. The destination need not be aligned.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 16), _mm_unpackhi_epi16(rg, ba));
}

// The count must be a multiple of 8, since a partial group would still read and write eight whole
// pixels. The step also keeps x / 2 exact: the group at x = 8 starts at chroma sample 4.
void VectorRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* alpha, uint8_t* destination, int32_t count)
{
    for (int32_t x = 0; x < count; x += 8)
        EightPixels(y + x, cb + x / 2, cr + x / 2, alpha != nullptr ? alpha + x : nullptr, destination + 4 * x);
}
} // namespace

void ConvertYCbCrRowOpaque(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* destination, int32_t count)
{
    Row(y, cb, cr, nullptr, destination, count);
}

// The alpha pointer is the first alpha sample itself; for a packed row the caller passes the luma
// row plus the width.
void ConvertYCbCrRowPairAlphaSplit(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* alpha, uint8_t* destination,
                                   int32_t count)
{
    Row(y, cb, cr, alpha, destination, count);
}

void ConvertYCbCrRowAlphaPlane(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* alpha, uint8_t* destination,
                               int32_t count)
{
    Row(y, cb, cr, alpha, destination, count);
}

void VideoYCbCrConverter::SetPlanes(const uint8_t* y, int32_t yStride, const uint8_t* cb, int32_t cbStride, const uint8_t* cr,
                                    int32_t crStride)
{
    m_Y = y;
    m_YStride = yStride;
    m_Cb = cb;
    m_CbStride = cbStride;
    m_Cr = cr;
    m_CrStride = crStride;
}

void VideoYCbCrConverter::SetAlpha(AlphaLayout layout, const uint8_t* alpha, int32_t alphaStride)
{
    m_HasAlpha = layout != kAlphaNone;
    m_AlphaInPlane = layout == kAlphaPlane;
    // For packed alpha the passed pointer and stride are ignored, because Convert finds the
    // samples from the luma row. Clearing them also drops a plane left from an earlier call.
    m_Alpha = m_AlphaInPlane ? alpha : nullptr;
    m_AlphaStride = m_AlphaInPlane ? alphaStride : 0;
}

void VideoYCbCrConverter::Convert(const ImageBuffer& destination) const
{
    Convert(destination.GetData(), destination.GetRowBytes(), destination.GetWidth(), destination.GetHeight());
}

void VideoYCbCrConverter::Convert(uint8_t* destination, int32_t rowStride, int32_t width, int32_t height, bool allowVector) const
{
    // A separate alpha plane that was announced but is null stops the whole conversion instead of
    // giving opaque pixels. The destination is left unwritten in all these cases.
    if (destination == nullptr || m_Y == nullptr || m_Cb == nullptr || m_Cr == nullptr || width <= 0 || height <= 0 ||
        (m_AlphaInPlane && m_Alpha == nullptr))
        return;
    const bool vector = allowVector && GetCpuFeatures().ssse3;
    // Clearing the low three bits rounds down to a multiple of 8: a width of 21 gives 16 vector
    // pixels and 5 scalar ones, and a width below 8 is wholly scalar.
    const int32_t vectorCount = vector ? width & ~7 : 0;
    for (int32_t row = 0; row < height; ++row)
    {
        const uint8_t* y = m_Y + static_cast<intptr_t>(row) * m_YStride;
        // Rows 0 and 1 share chroma row 0, rows 2 and 3 row 1. With an odd height the last row has
        // a chroma row to itself, so the chroma planes need (height + 1) / 2 rows. Widening before
        // the multiplication keeps large offsets from overflowing 32 bits on 64-bit targets.
        const uint8_t* cb = m_Cb + static_cast<intptr_t>(row / 2) * m_CbStride;
        const uint8_t* cr = m_Cr + static_cast<intptr_t>(row / 2) * m_CrStride;
        const uint8_t* alpha = nullptr;
        // Packed alpha begins at the destination's width, so that width must equal the luma width
        // of the source row; a narrower destination would read luma as alpha.
        if (m_HasAlpha)
            alpha = m_AlphaInPlane ? m_Alpha + static_cast<intptr_t>(row) * m_AlphaStride : y + width;
        uint8_t* out = destination + static_cast<intptr_t>(row) * rowStride;
        if (vectorCount > 0)
            VectorRow(y, cb, cr, alpha, out, vectorCount);
        const int32_t rest = width - vectorCount;
        // vectorCount is even, so halving it lands on the chroma sample of the first remaining
        // pixel: after 16 pixels the tail starts at sample 8 and output byte 64.
        if (rest > 0)
            Row(y + vectorCount, cb + vectorCount / 2, cr + vectorCount / 2, alpha != nullptr ? alpha + vectorCount : nullptr,
                out + 4 * vectorCount, rest);
    }
}
} // namespace morix
