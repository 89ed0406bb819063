/*
 * Scales an image row by row, stepping through the source in 16.16 fixed point. For integer
 * formats the driver settles a working format, a row scaler and the converters before it writes
 * any pixel; then, for each destination row, it finds the source rows, converts them if needed,
 * runs the scaler on a BlitRowJob and converts the result. The float driver follows the same loop
 * without conversions and with a float vertical weight. Both drivers check the image sides first,
 * because the fixed-point steps overflow beyond that limit. Converted source rows are kept from
 * one destination row to the next, in buffers that belong to the single call.
 */
#include "Runtime/GraphicsFormats/Image/ImageScaler.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/HalfFloat.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsFormats/Image/PixelLayouts.h"

namespace morix
{
namespace
{
// ---- Nearest: the whole source pixel under each destination pixel's centre.

template<int Bytes>
void ScaleRowNearest(const BlitRowJob& job)
{
    // Copies whole pixels, so the channel layout does not matter. With 4 pixels going to 2,
    // NearestSteps gives start 0x10000 and step 0x20000, and source pixels 1 and 3 are taken.
    const uint8_t* in = job.source;
    uint8_t* out = job.destination;
    uint32_t x = job.xStart;
    for (uint64_t i = 0; i < job.count; ++i, x += job.xStep, out += Bytes)
        std::memcpy(out, in + static_cast<size_t>(x >> 16) * Bytes, Bytes);
}

// ---- Integer bilinear: horizontal first, truncated at each step, N-bit weights. The right
// neighbour has no weight when fx is 0 and is not read then (a row may end there).

inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t weight, uint32_t bits) { return (a * ((1u << bits) - weight) + b * weight) >> bits; }

// Every byte a channel: the one-, three- and four-byte scalers.
template<int Bytes>
void ScaleRowBilinearBytes(const BlitRowJob& job)
{
    // Both rows are read even when fy is 0, so source1 must point at a real row; the drivers
    // repeat the last source row for this.
    const uint8_t* row0 = job.source;
    const uint8_t* row1 = job.source1;
    uint8_t* out = job.destination;
    // The weights are the top 8 of the 16 fraction bits. Half way between 10 and 21 the weight is
    // 128, and (10 x 128 + 21 x 128) >> 8 = 15, the half being dropped.
    const uint32_t fy = job.verticalWeight >> 8;
    uint32_t x = job.xStart;
    for (uint64_t i = 0; i < job.count; ++i, x += job.xStep, out += Bytes)
    {
        const size_t p = static_cast<size_t>(x >> 16) * Bytes;
        const uint32_t fx = (x >> 8) & 255;
        for (int c = 0; c < Bytes; ++c)
        {
            const uint32_t a = row0[p + c];
            const uint32_t c0 = row1[p + c];
            const uint32_t top = fx != 0 ? Lerp(a, row0[p + Bytes + c], fx, 8) : a;
            const uint32_t bottom = fx != 0 ? Lerp(c0, row1[p + Bytes + c], fx, 8) : c0;
            out[c] = static_cast<uint8_t>(Lerp(top, bottom, fy, 8));
        }
    }
}

#if defined(__SSE2__)
// The four-byte scaler on 16-bit lanes, two destination pixels a step: horizontal then
// vertical, each step truncated as the scalar rule (the sums stay below 2^16).
inline __m128i LoadPixelPair(const uint8_t* row, size_t first, size_t second)
{
    // The offsets are in bytes. Interleaving with zero widens each channel to 16 bits, leaving
    // room for a product with a weight of up to 256: 255 x 256 = 65280.
    uint32_t a, b;
    std::memcpy(&a, row + first, 4);
    std::memcpy(&b, row + second, 4);
    return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b))), _mm_setzero_si128());
}

// (a + b) >> 1 per byte: the rounded-up average less the dropped low bit.
inline __m128i FloorAverageBytes(__m128i a, __m128i b)
{
    // For 3 and 4 the rounded average is 4 and the differing low bit is 1, which gives 3, the same
    // as the scalar shift.
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// Of eight pixels in a and b, the mean of each even pixel and the odd one after it.
inline __m128i HalvePixelOctet(__m128i a, __m128i b)
{
    // The shuffles gather pixels 0 and 2 in the low half and 1 and 3 in the high half of each
    // register, so the unpacks yield 0, 2, 4, 6 against 1, 3, 5, 7.
    const __m128i first = _mm_shuffle_epi32(a, _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i second = _mm_shuffle_epi32(b, _MM_SHUFFLE(3, 1, 2, 0));
    return FloorAverageBytes(_mm_unpacklo_epi64(first, second), _mm_unpackhi_epi64(first, second));
}

// Gives the same bytes as ScaleRowBilinearBytes<4>: a fast path for halving, then pairs of pixels,
// then one leftover pixel through the scalar function. Each stage carries on from the i, x and out
// left by the one before.
void ScaleRowBilinear4Bytes(const BlitRowJob& job)
{
    const uint8_t* row0 = job.source;
    const uint8_t* row1 = job.source1;
    uint8_t* out = job.destination;
    const short fy = static_cast<short>(job.verticalWeight >> 8);
    const __m128i fyWeights = _mm_set1_epi16(fy);
    const __m128i fyInverse = _mm_set1_epi16(static_cast<short>(256 - fy));
    uint32_t x = job.xStart;
    uint64_t i = 0;
    // Exact halving (every mip level of an even image): both weights are one half, so each
    // truncated step is a plain byte average, four destination pixels a step.
    if (job.xStep == 0x20000 && (x & 0xFFFF) == 0x8000 && (fy == 128 || fy == 0))
    {
        // BilinearSteps reaches this case for 8 pixels to 4: start 0x8000 and step 0x20000, so
        // destination pixel 0 averages source pixels 0 and 1, pixel 1 averages 2 and 3. An fy of 0
        // occurs when the height stays the same.
        const uint8_t* top = row0 + static_cast<size_t>(x >> 16) * 4;
        const uint8_t* bottom = row1 + static_cast<size_t>(x >> 16) * 4;
        // The 32 bytes loaded per row are exactly the eight source pixels that these four
        // destination pixels use, so nothing past the last needed neighbour is read.
        for (; i + 4 <= job.count; i += 4, out += 16, top += 32, bottom += 32)
        {
            const __m128i upper = HalvePixelOctet(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 16)));
            __m128i result = upper;
            // The horizontal averages are truncated before the vertical one; averaging in another
            // order could change the low bit and differ from the scalar result.
            if (fy != 0)
                result = FloorAverageBytes(upper, HalvePixelOctet(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom)),
                                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 16))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
        }
        // Up to three pixels remain, and x must account for those already written before the
        // general loop takes over.
        x += static_cast<uint32_t>(i) * job.xStep;
    }
    for (; i + 2 <= job.count; i += 2, out += 8)
    {
        const uint32_t x1 = x + job.xStep;
        const size_t p0 = static_cast<size_t>(x >> 16) * 4;
        const size_t p1 = static_cast<size_t>(x1 >> 16) * 4;
        const short fx0 = static_cast<short>((x >> 8) & 255);
        const short fx1 = static_cast<short>((x1 >> 8) & 255);
        // Without weight the right neighbour is not read: the row may end at p.
        const size_t q0 = fx0 != 0 ? p0 + 4 : p0;
        const size_t q1 = fx1 != 0 ? p1 + 4 : p1;
        const __m128i right = _mm_setr_epi16(fx0, fx0, fx0, fx0, fx1, fx1, fx1, fx1);
        // The two weights of a pixel add up to 256, so a weighted sum of bytes is at most 65280.
        // That fits an unsigned 16-bit lane but not a signed one, hence the logical shifts below.
        const __m128i left = _mm_sub_epi16(_mm_set1_epi16(256), right);
        const __m128i top = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(LoadPixelPair(row0, p0, p1), left), _mm_mullo_epi16(LoadPixelPair(row0, q0, q1), right)), 8);
        const __m128i bottom = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(LoadPixelPair(row1, p0, p1), left), _mm_mullo_epi16(LoadPixelPair(row1, q0, q1), right)), 8);
        const __m128i blended = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, fyInverse), _mm_mullo_epi16(bottom, fyWeights)), 8);
        // Packing clamps nothing, as the lanes are already 255 or less; only the low 8 bytes, two
        // pixels, are stored.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(blended, blended));
        x = x1 + job.xStep;
    }
    // A single pixel goes through the scalar scaler, because the loop above would write 8 bytes
    // where the row has 4 left. The copied job keeps its source rows and vertical weight.
    if (i < job.count)
    {
        BlitRowJob last = job;
        last.destination = out;
        last.count = 1;
        last.xStart = x;
        ScaleRowBilinearBytes<4>(last);
    }
}
#endif

// Copying the bytes allows a row address of any alignment.
inline uint16_t Load16(const uint8_t* p)
{
    uint16_t word;
    std::memcpy(&word, p, 2);
    return word;
}

// Bit fields of a 16-bit word, each interpolated with `Bits`-bit weights.
template<uint32_t Bits, uint32_t... Fields>
void ScaleRowBilinearFields(const BlitRowJob& job)
{
    // Fields as (shift << 8 | width).
    constexpr uint32_t kFields[] = {Fields...};
    // Works on the packed word field by field, without expanding it to bytes. With 5-bit weights a
    // fraction of 0x8000 becomes 16, and fields 10 and 21 give (10 x 16 + 21 x 16) >> 5 = 15.
    const uint8_t* row0 = job.source;
    const uint8_t* row1 = job.source1;
    uint8_t* out = job.destination;
    const uint32_t fy = job.verticalWeight >> (16 - Bits);
    uint32_t x = job.xStart;
    for (uint64_t i = 0; i < job.count; ++i, x += job.xStep, out += 2)
    {
        const size_t p = static_cast<size_t>(x >> 16) * 2;
        // The fraction bits below the weight are dropped, so with 5 bits a fraction under 0x800
        // counts as zero and the right neighbour is left unread.
        const uint32_t fx = (x >> (16 - Bits)) & ((1u << Bits) - 1);
        const uint32_t a = Load16(row0 + p);
        const uint32_t c0 = Load16(row1 + p);
        const uint32_t b = fx != 0 ? Load16(row0 + p + 2) : a;
        const uint32_t d = fx != 0 ? Load16(row1 + p + 2) : c0;
        uint32_t result = 0;
        for (uint32_t field : kFields)
        {
            // A field given as 11 << 8 | 5 decodes to shift 11 and mask 31.
            const uint32_t shift = field >> 8;
            const uint32_t mask = (1u << (field & 0xFF)) - 1;
            const uint32_t top = Lerp((a >> shift) & mask, (b >> shift) & mask, fx, Bits);
            const uint32_t bottom = Lerp((c0 >> shift) & mask, (d >> shift) & mask, fx, Bits);
            // An interpolated value cannot exceed the larger of its inputs, so the shifted field
            // never spills into the one above it.
            result |= Lerp(top, bottom, fy, Bits) << shift;
        }
        const uint16_t word = static_cast<uint16_t>(result);
        std::memcpy(out, &word, 2);
    }
}

// ---- Float and half bilinear, one channel per component, in single precision.

template<bool Half>
inline float LoadComponent(const uint8_t* row, size_t index)
{
    if constexpr (Half)
        return HalfToFloat(Load16(row + index * 2));
    else
    {
        float value;
        std::memcpy(&value, row + index * 4, 4);
        return value;
    }
}

// Keeps the full 16-bit fraction, unlike the integer scalers, and does not clamp, so values
// outside 0 to 1 pass through. Halves are widened to float for the arithmetic and narrowed once,
// after both interpolations.
template<int Components, bool Half>
void ScaleRowBilinearFloat(const BlitRowJob& job)
{
    const uint8_t* row0 = job.source;
    const uint8_t* row1 = job.source1;
    uint8_t* out = job.destination;
    const float fy = job.verticalWeightFloat;
    uint32_t x = job.xStart;
    for (uint64_t i = 0; i < job.count; ++i, x += job.xStep)
    {
        const size_t p = static_cast<size_t>(x >> 16) * Components;
        // The zero test is made on the integer fraction; at zero the right neighbour may lie
        // beyond the end of the row and must not be read.
        const uint32_t fraction = x & 0xFFFF;
        const float fx = static_cast<float>(fraction) / 65536.0f;
        for (int c = 0; c < Components; ++c)
        {
            const float a = LoadComponent<Half>(row0, p + c);
            const float c0 = LoadComponent<Half>(row1, p + c);
            float top = a;
            float bottom = c0;
            if (fraction != 0)
            {
                top = a * (1.0f - fx) + LoadComponent<Half>(row0, p + Components + c) * fx;
                bottom = c0 * (1.0f - fx) + LoadComponent<Half>(row1, p + Components + c) * fx;
            }
            const float value = top * (1.0f - fy) + bottom * fy;
            if constexpr (Half)
            {
                const uint16_t bits = FloatToHalf(value);
                std::memcpy(out, &bits, 2);
                out += 2;
            }
            else
            {
                std::memcpy(out, &value, 4);
                out += 4;
            }
        }
    }
}

// 16.16 start and step along one axis from s source to d destination pixels.
struct AxisSteps
{
    uint32_t start;
    uint32_t step;
};

// The divisor d must be positive. With s at most 32767 the shift still fits a signed 32-bit value:
// 32767 x 65536 = 2147418112. Starting half a step in puts the position at the destination pixel's
// centre.
AxisSteps NearestSteps(int32_t s, int32_t d)
{
    const int32_t step = (s << 16) / d;
    return {static_cast<uint32_t>(step >> 1), static_cast<uint32_t>(step)};
}

AxisSteps BilinearSteps(int32_t s, int32_t d)
{
    if (d < s)
    {
        // Pixel centres onto pixel centres.
        const int32_t step = (s << 16) / d;
        // For 4 pixels to 2 the step is 0x20000 and the start 0x8000, giving positions 0.5 and
        // 2.5. The step exceeds one pixel here, so the start is not negative and the last right
        // neighbour stays inside the row.
        return {static_cast<uint32_t>((step >> 1) - 0x8000), static_cast<uint32_t>(step)};
    }
    // The first and last destination pixels on the first and last source pixels.
    const uint32_t span = static_cast<uint32_t>(d - 1 > 1 ? d - 1 : 1);
    // Going from 3 pixels to 5 the step is 0x8000, giving positions 0, 0.5, 1, 1.5 and 2. The
    // division rounds down, so an inexact step ends just short of the last source pixel and never
    // past it. The minimum span of 1 covers a single destination pixel.
    return {0, (static_cast<uint32_t>(s - 1) << 16) / span};
}

// The order is the rule: the first entry equal to either side's format wins. ARGB4444 to RGB24
// therefore works in RGB24, which keeps more bits per channel during interpolation.
constexpr TextureFormat kBilinearPreference[] = {kTexFormatARGB32,   kTexFormatABGR32, kTexFormatBGRA32, kTexFormatRGBA32,
                                                 kTexFormatRGB24,    kTexFormatBGR24,  kTexFormatRGB565, kTexFormatARGB4444,
                                                 kTexFormatRGBA4444, kTexFormatAlpha8};

// Stands for "no common choice"; ScaleIntegerImage finds no scaler for it and falls back to
// ARGB32.
constexpr TextureFormat kNoWorkingFormat = static_cast<TextureFormat>(-1);

int32_t WorkingBytesPerPixel(TextureFormat format) { return format == kTexFormatLuminance8 ? 1 : GetPixelLayout(format).bytesPerPixel; }

// A row buffer of the working format that remembers which source row it holds.
struct TaggedRow
{
    // A row of -1 equals no source row, so the first request for a buffer converts into it.
    uint8_t* pixels = nullptr;
    int64_t row = -1;
};

// The format the scaler works in: no conversion of the larger image in nearest mode, a 32- or
// 24-bit layout for bilinear work when either side has one.
TextureFormat ChooseWorkingFormat(const ImageBuffer& source, const ImageBuffer& destination, bool bilinear)
{
    const TextureFormat sourceFormat = source.GetFormat();
    const TextureFormat destinationFormat = destination.GetFormat();
    if (sourceFormat == destinationFormat)
        return sourceFormat;
    // Only the widths are compared. Going from 512 to 256 pixels the source format is kept and
    // just 256 pixels per row are converted afterwards; at equal or larger width the source rows
    // are converted first.
    if (!bilinear)
        return destination.GetWidth() < source.GetWidth() ? sourceFormat : destinationFormat;
    for (TextureFormat preferred : kBilinearPreference)
        if (preferred == sourceFormat || preferred == destinationFormat)
            return preferred;
    if (sourceFormat == kTexFormatLuminance8 || destinationFormat == kTexFormatLuminance8)
        return kTexFormatLuminance8;
    return kNoWorkingFormat;
}

// The converter from one format into another, or false (logged) when there is none.
bool GetUsableConverter(TextureFormat from, TextureFormat to, FormatConverter& converter)
{
    // The converter is overwritten even on failure, so callers must stop when this returns false.
    converter = GetFormatConverter(from, to);
    if (converter.IsUsable())
        return true;
    MORIX_LOG_ERROR("Remapping between formats %d -> %d is not supported", from, to);
    return false;
}

// The row buffers of a scale that converts: one block of zeroed rows (one source row, two when
// bilinear, and one output row), each a spare pixel longer than the wider image.
struct ScaleRowBuffers
{
    uint8_t* block = nullptr;
    TaggedRow rows[2];
    uint8_t* outputRow = nullptr;

    // A bilinear scale that converts on both sides gets three rows, input rows first and the
    // output row last. Without conversions nothing is allocated and the pointers stay null, so the
    // row loop must not use them.
    ScaleRowBuffers(size_t rowBytes, bool convertsInput, bool convertsOutput, bool bilinear)
    {
        const int count = (convertsInput ? (bilinear ? 2 : 1) : 0) + (convertsOutput ? 1 : 0);
        if (count == 0)
            return;
        block = static_cast<uint8_t*>(MORIX_MALLOC(kMemNewDelete, rowBytes * count));
        std::memset(block, 0, rowBytes * count);
        uint8_t* next = block;
        if (convertsInput)
        {
            rows[0].pixels = next;
            next += rowBytes;
            if (bilinear)
            {
                rows[1].pixels = next;
                next += rowBytes;
            }
        }
        if (convertsOutput)
            outputRow = next;
    }
    ~ScaleRowBuffers() { MORIX_FREE(kMemNewDelete, block); }
    // The destructor frees the block, so a copy would free it twice.
    ScaleRowBuffers(const ScaleRowBuffers&) = delete;
    ScaleRowBuffers& operator=(const ScaleRowBuffers&) = delete;
};

// Source rows y0 and y1 in the working format: a row converted for the last destination row
// is kept, and moves up when bilinear stepping went down by one.
void ConvertSourceRows(FormatConverter& input, const ImageBuffer& source, int32_t y0, int32_t y1, bool bilinear, TaggedRow (&rows)[2])
{
    // The row tags decide what is converted. If the last pair was rows 3 and 4 and rows 4 and 5
    // are wanted, the buffers swap, row 4 is reused and only row 5 is converted.
    const uint32_t width = static_cast<uint32_t>(source.GetWidth());
    if (rows[0].row != y0)
    {
        if (bilinear && rows[1].row == y0)
        {
            // Pointers and tags are swapped together, which copies no pixels and leaves the older
            // buffer free for y1.
            TaggedRow swapped = rows[0];
            rows[0] = rows[1];
            rows[1] = swapped;
        }
        else
        {
            input.ConvertRow(rows[0].pixels, source.GetRow(y0), width);
            rows[0].row = y0;
        }
    }
    // In nearest mode the second buffer has no memory, so it must not be touched.
    if (bilinear && rows[1].row != y1)
    {
        input.ConvertRow(rows[1].pixels, source.GetRow(y1), width);
        rows[1].row = y1;
    }
}
} // namespace

// Larger pixels, such as float formats with several channels, get null.
BlitRowFunction GetNearestScaler(int32_t bytesPerPixel)
{
    switch (bytesPerPixel)
    {
        case 1: return &ScaleRowNearest<1>;
        case 2: return &ScaleRowNearest<2>;
        case 3: return &ScaleRowNearest<3>;
        case 4: return &ScaleRowNearest<4>;
        default: return nullptr;
    }
}

BlitRowFunction GetIntegerBilinearScaler(TextureFormat format)
{
    // Formats with one byte per channel share a scaler whatever their channel order, since each
    // byte is interpolated alike.
    switch (GetIntegerConverterIndex(format))
    {
        case kIntegerConverterLuminance8:
        case kIntegerConverterAlpha8: return &ScaleRowBilinearBytes<1>;
        // 5-bit weights for all three fields, the 6-bit green too.
        case kIntegerConverterRGB565: return &ScaleRowBilinearFields<5, 11 << 8 | 5, 5 << 8 | 6, 0 << 8 | 5>;
        case kIntegerConverterRGB24:
        case kIntegerConverterBGR24: return &ScaleRowBilinearBytes<3>;
        case kIntegerConverterARGB4444:
        case kIntegerConverterRGBA4444: return &ScaleRowBilinearFields<4, 12 << 8 | 4, 8 << 8 | 4, 4 << 8 | 4, 0 << 8 | 4>;
        case kIntegerConverterARGB32:
        case kIntegerConverterABGR32:
        case kIntegerConverterBGRA32:
#if defined(__SSE2__)
        case kIntegerConverterRGBA32: return &ScaleRowBilinear4Bytes;
#else
        case kIntegerConverterRGBA32: return &ScaleRowBilinearBytes<4>;
#endif
        default: return nullptr;
    }
}

// Component order is irrelevant here too, so RGBAFloat and ARGBFloat share a scaler. A null result
// makes BlitFloatImageBilinear return without writing.
BlitRowFunction GetFloatBilinearScaler(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatRFloat: return &ScaleRowBilinearFloat<1, false>;
        case kTexFormatRGFloat: return &ScaleRowBilinearFloat<2, false>;
        case kTexFormatRGBFloat: return &ScaleRowBilinearFloat<3, false>;
        case kTexFormatRGBAFloat:
        case kTexFormatARGBFloat: return &ScaleRowBilinearFloat<4, false>;
        case kTexFormatRHalf: return &ScaleRowBilinearFloat<1, true>;
        case kTexFormatRGHalf: return &ScaleRowBilinearFloat<2, true>;
        case kTexFormatRGBAHalf: return &ScaleRowBilinearFloat<4, true>;
        default: return nullptr;
    }
}

// Tests only the upper limit; destination sides must already be positive, because the step
// functions divide by them.
bool CheckScaledImageSides(const ImageBuffer& source, const ImageBuffer& destination)
{
    if (source.GetWidth() <= kMaxScaledImageSide && source.GetHeight() <= kMaxScaledImageSide &&
        destination.GetWidth() <= kMaxScaledImageSide && destination.GetHeight() <= kMaxScaledImageSide)
        return true;
    MORIX_LOG_ERROR("Cannot scale an image of %d x %d to %d x %d: the scaler takes at most %d pixels per side", source.GetWidth(),
                    source.GetHeight(), destination.GetWidth(), destination.GetHeight(), kMaxScaledImageSide);
    return false;
}

void ScaleIntegerImage(const ImageBuffer& source, const ImageBuffer& destination, BlitMode mode)
{
    if (!CheckScaledImageSides(source, destination))
        return;
    const bool bilinear = mode == kBlitModeBilinear;
    TextureFormat working = ChooseWorkingFormat(source, destination, bilinear);
    const BlitRowFunctionKind kind = bilinear ? kBlitRowBilinear : kBlitRowNearest;
    BlitRowFunction scaler = GetBlitRowFunction(working, working, kind);
    if (scaler == nullptr)
    {
        // Changing the working format here can add a conversion on either side, so the conversion
        // flags must be computed after this point.
        working = kTexFormatARGB32;
        scaler = GetBlitRowFunction(working, working, kind);
    }

    FormatConverter input;
    FormatConverter output;
    // RGB565 to RGBA32 in bilinear mode works in RGBA32: the input is converted and the scaler
    // writes straight to the destination. Both converters are looked up before the loop, so an
    // unsupported pair leaves the destination unchanged.
    const bool convertsInput = working != source.GetFormat();
    const bool convertsOutput = working != destination.GetFormat();
    if (convertsInput && !GetUsableConverter(source.GetFormat(), working, input))
        return;
    if (convertsOutput && !GetUsableConverter(working, destination.GetFormat(), output))
        return;

    const int32_t sourceWidth = source.GetWidth();
    const int32_t sourceHeight = source.GetHeight();
    const int32_t destinationWidth = destination.GetWidth();
    const AxisSteps xSteps = bilinear ? BilinearSteps(sourceWidth, destinationWidth) : NearestSteps(sourceWidth, destinationWidth);
    const AxisSteps ySteps =
        bilinear ? BilinearSteps(sourceHeight, destination.GetHeight()) : NearestSteps(sourceHeight, destination.GetHeight());
    // The same row size serves source and output rows, so it has to cover the wider of the two.
    const size_t rowBytes = static_cast<size_t>((sourceWidth > destinationWidth ? sourceWidth : destinationWidth) + 1) *
                            static_cast<size_t>(WorkingBytesPerPixel(working));
    ScaleRowBuffers buffers(rowBytes, convertsInput, convertsOutput, bilinear);

    BlitRowJob job;
    job.count = static_cast<uint64_t>(destinationWidth);
    job.xStart = xSteps.start;
    job.xStep = xSteps.step;
    for (int32_t r = 0; r < destination.GetHeight(); ++r)
    {
        const uint32_t v = ySteps.start + static_cast<uint32_t>(r) * ySteps.step;
        const int32_t y0 = static_cast<int32_t>(v >> 16);
        // On the last source row the lower neighbour is the row itself, so blending has no effect
        // and nothing beyond the image is read.
        const int32_t y1 = y0 + 1 < sourceHeight ? y0 + 1 : y0;
        if (!convertsInput)
        {
            job.source = source.GetRow(y0);
            job.source1 = source.GetRow(y1);
        }
        else
        {
            ConvertSourceRows(input, source, y0, y1, bilinear, buffers.rows);
            job.source = buffers.rows[0].pixels;
            // In nearest mode both pointers name the one converted row, as the second buffer is
            // null.
            job.source1 = bilinear ? buffers.rows[1].pixels : buffers.rows[0].pixels;
        }
        job.destination = convertsOutput ? buffers.outputRow : destination.GetRow(r);
        // The full 16-bit fraction is passed on, and each bilinear scaler keeps as many top bits
        // as its weights use; the nearest scaler ignores it.
        job.verticalWeight = v & 0xFFFF;
        scaler(job);
        if (convertsOutput)
            output.ConvertRow(destination.GetRow(r), buffers.outputRow, static_cast<uint32_t>(destinationWidth));
    }
}

void BlitFloatImageBilinear(const ImageBuffer& source, const ImageBuffer& destination)
{
    if (source.GetFormat() != destination.GetFormat())
    {
        MORIX_LOG_ERROR("Bilinear floating-point blitter is not supported for different pixel formats");
        return;
    }
    if (!CheckScaledImageSides(source, destination))
        return;
    // An unsupported format or missing pixel data ends the call without a log entry, unlike the
    // mismatch above.
    const BlitRowFunction scaler = GetFloatBilinearScaler(source.GetFormat());
    if (scaler == nullptr || source.GetData() == nullptr || destination.GetData() == nullptr)
        return;
    const AxisSteps xSteps = BilinearSteps(source.GetWidth(), destination.GetWidth());
    const AxisSteps ySteps = BilinearSteps(source.GetHeight(), destination.GetHeight());
    BlitRowJob job;
    job.count = static_cast<uint64_t>(destination.GetWidth());
    job.xStart = xSteps.start;
    job.xStep = xSteps.step;
    for (int32_t r = 0; r < destination.GetHeight(); ++r)
    {
        const uint32_t v = ySteps.start + static_cast<uint32_t>(r) * ySteps.step;
        const int32_t y0 = static_cast<int32_t>(v >> 16);
        job.source = source.GetRow(y0);
        job.source1 = source.GetRow(y0 + 1 < source.GetHeight() ? y0 + 1 : y0);
        job.destination = destination.GetRow(r);
        // A 16-bit fraction over 65536 is exact in single precision: 0x4000 gives 0.25, and the
        // weight stays below 1.
        job.verticalWeightFloat = static_cast<float>(v & 0xFFFF) / 65536.0f;
        scaler(job);
    }
}
} // namespace morix
