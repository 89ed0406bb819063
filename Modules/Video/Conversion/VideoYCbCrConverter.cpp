#include "Modules/Video/Conversion/VideoYCbCrConverter.h"

#include <tmmintrin.h>

#include "Foundation/Platform/CpuFeatures.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"

namespace morix
{
namespace
{
inline uint8_t Clamp6(int32_t value)
{
    // Floor division by 64 (an arithmetic shift), then into 0..255.
    const int32_t shifted = value >> 6;
    return static_cast<uint8_t>(shifted < 0 ? 0 : shifted > 255 ? 255 : shifted);
}

inline void Pixel(int32_t y, int32_t cb, int32_t cr, uint8_t alpha, uint8_t* out)
{
    const int32_t luma = 74 * y;
    out[0] = Clamp6(luma + 102 * cr - 14240);
    out[1] = Clamp6(luma - 25 * cb - 52 * cr + 8672);
    out[2] = Clamp6(luma + 127 * cb - 17440);
    out[3] = alpha;
}

// alpha: null for opaque.
inline void Row(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* alpha, uint8_t* destination, int32_t count)
{
    for (int32_t x = 0; x < count; ++x)
        Pixel(y[x], cb[x >> 1], cr[x >> 1], alpha != nullptr ? alpha[x] : 255, destination + 4 * x);
}

// Eight pixels from y[0..7], cb[0..3], cr[0..3].
__attribute__((target("ssse3"))) void EightPixels(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* alpha,
                                                  uint8_t* destination)
{
    const __m128i zero = _mm_setzero_si128();
    int32_t cbWord = 0, crWord = 0;
    __builtin_memcpy(&cbWord, cb, 4);
    __builtin_memcpy(&crWord, cr, 4);
    // (cb0, cr0, cb1, cr1, ...), each pair twice: one pair per pixel.
    const __m128i pairs = _mm_unpacklo_epi8(_mm_cvtsi32_si128(cbWord), _mm_cvtsi32_si128(crWord));
    const __m128i chroma = _mm_unpacklo_epi16(pairs, pairs);
    const __m128i blue = _mm_sub_epi16(_mm_maddubs_epi16(chroma, _mm_set1_epi16(127)), _mm_set1_epi16(127 * 128));
    const __m128i green =
        _mm_add_epi16(_mm_maddubs_epi16(chroma, _mm_set1_epi16(static_cast<int16_t>(0xCCE7))), _mm_set1_epi16((25 + 52) * 128));
    const __m128i red = _mm_sub_epi16(_mm_maddubs_epi16(chroma, _mm_set1_epi16(102 << 8)), _mm_set1_epi16(102 * 128));
    const __m128i luma8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y));
    const __m128i luma = _mm_mullo_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(luma8, zero), _mm_set1_epi16(16)), _mm_set1_epi16(74));
    const __m128i r = _mm_srai_epi16(_mm_adds_epi16(red, luma), 6);
    const __m128i g = _mm_srai_epi16(_mm_adds_epi16(green, luma), 6);
    const __m128i b = _mm_srai_epi16(_mm_adds_epi16(blue, luma), 6);
    const __m128i rg = _mm_unpacklo_epi8(_mm_packus_epi16(r, zero), _mm_packus_epi16(g, zero));
    __m128i a = _mm_set1_epi8(static_cast<char>(0xFF));
    if (alpha != nullptr)
        a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha));
    const __m128i ba = _mm_unpacklo_epi8(_mm_packus_epi16(b, zero), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 16), _mm_unpackhi_epi16(rg, ba));
}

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
    m_Alpha = m_AlphaInPlane ? alpha : nullptr;
    m_AlphaStride = m_AlphaInPlane ? alphaStride : 0;
}

void VideoYCbCrConverter::Convert(const ImageBuffer& destination) const
{
    Convert(destination.GetData(), destination.GetRowBytes(), destination.GetWidth(), destination.GetHeight());
}

void VideoYCbCrConverter::Convert(uint8_t* destination, int32_t rowStride, int32_t width, int32_t height, bool allowVector) const
{
    if (destination == nullptr || m_Y == nullptr || m_Cb == nullptr || m_Cr == nullptr || width <= 0 || height <= 0 ||
        (m_AlphaInPlane && m_Alpha == nullptr))
        return;
    const bool vector = allowVector && GetCpuFeatures().ssse3;
    const int32_t vectorCount = vector ? width & ~7 : 0;
    for (int32_t row = 0; row < height; ++row)
    {
        const uint8_t* y = m_Y + static_cast<intptr_t>(row) * m_YStride;
        const uint8_t* cb = m_Cb + static_cast<intptr_t>(row / 2) * m_CbStride;
        const uint8_t* cr = m_Cr + static_cast<intptr_t>(row / 2) * m_CrStride;
        const uint8_t* alpha = nullptr;
        if (m_HasAlpha)
            alpha = m_AlphaInPlane ? m_Alpha + static_cast<intptr_t>(row) * m_AlphaStride : y + width;
        uint8_t* out = destination + static_cast<intptr_t>(row) * rowStride;
        if (vectorCount > 0)
            VectorRow(y, cb, cr, alpha, out, vectorCount);
        const int32_t rest = width - vectorCount;
        if (rest > 0)
            Row(y + vectorCount, cb + vectorCount / 2, cr + vectorCount / 2, alpha != nullptr ? alpha + vectorCount : nullptr,
                out + 4 * vectorCount, rest);
    }
}
} // namespace morix
