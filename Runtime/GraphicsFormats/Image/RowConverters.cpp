/*
 * Converts rows of pixels between formats, with a function instantiated for each supported pair
 * and kept in tables built at compile time. A lookup turns a format into its position in one of
 * two order arrays and returns the table entry there, or null. Integer rows go pixel by pixel
 * through 8-bit channels, except for some layouts whose bytes are only rearranged. Float and half
 * rows go channel by channel, and ARGB32 is the bridge between the two families. The converters
 * work on the job's two rows alone; the only state set at run time is the cached processor check.
 */
#include "Runtime/GraphicsFormats/Image/RowConverters.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include "Foundation/Math/HalfFloat.h"
#include "Runtime/GraphicsFormats/Image/PixelLayouts.h"

namespace morix
{
namespace
{
// A format's position here is its converter index, so the order must match the kIntegerConverter
// enumerators that BuildIntegerTable uses as subscripts; two swapped entries would hand out each
// other's row functions. Slot 0 holds -1, and no conversion is registered for it.
constexpr TextureFormat kIntegerOrder[kIntegerConverterCount] = {
    static_cast<TextureFormat>(-1),
    kTexFormatLuminance8,
    kTexFormatAlpha8,
    kTexFormatRGB565,
    kTexFormatRGB24,
    kTexFormatARGB1555,
    kTexFormatARGB4444,
    kTexFormatARGB32,
    kTexFormatBGR24,
    kTexFormatABGR32,
    kTexFormatRGBA4444,
    kTexFormatBGRA32,
    kTexFormatRGBA32,
};

// Both the index a lookup returns and the functions placed in the float tables are derived from
// this array, so moving an entry here moves it in all of them together.
constexpr TextureFormat kFloatOrder[kFloatConverterCount] = {kTexFormatRFloat,    kTexFormatRGFloat,   kTexFormatRGBFloat,
                                                             kTexFormatRGBAFloat, kTexFormatARGBFloat, kTexFormatRHalf,
                                                             kTexFormatRGHalf,    kTexFormatRGBAHalf};

// Each product is truncated on its own before the three are added, so sums can fall a little
// short: white gives 76 + 149 + 29 = 254, and grey 128 gives 38 + 75 + 14 = 127. With the products
// precomputed for each byte value, a pixel costs three lookups and two additions.
constexpr std::array<LuminanceWeight, 256> BuildLuminanceWeights()
{
    std::array<LuminanceWeight, 256> weights{};
    for (int i = 0; i < 256; ++i)
    {
        const float value = static_cast<float>(i);
        weights[i] = {static_cast<uint8_t>(value * 0.299f), static_cast<uint8_t>(value * 0.587f), static_cast<uint8_t>(value * 0.114f), 0};
    }
    return weights;
}
// Built at compile time, so GetLuminanceWeights can return a pointer into it even while other
// static objects are still being initialized.
constexpr std::array<LuminanceWeight, 256> kLuminanceWeights = BuildLuminanceWeights();

// Little-endian pixel words of 1 to 4 bytes.
template<int Bytes>
inline uint32_t LoadWord(const uint8_t* p)
{
    // memcpy lets a pixel start at any address, aligned or not. The 3-byte case reads single bytes
    // because a 4-byte load of a row's last pixel would run one byte past its end.
    if constexpr (Bytes == 4)
    {
        uint32_t word;
        std::memcpy(&word, p, 4);
        return word;
    }
    else if constexpr (Bytes == 2)
    {
        uint16_t word;
        std::memcpy(&word, p, 2);
        return word;
    }
    else if constexpr (Bytes == 3)
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    else
        return p[0];
}

// Writes exactly Bytes bytes and drops the higher bits of the word, so the last pixel of a row
// never touches the memory after it.
template<int Bytes>
inline void StoreWord(uint8_t* p, uint32_t word)
{
    if constexpr (Bytes == 4)
        std::memcpy(p, &word, 4);
    else if constexpr (Bytes == 2)
    {
        const uint16_t half = static_cast<uint16_t>(word);
        std::memcpy(p, &half, 2);
    }
    else if constexpr (Bytes == 3)
    {
        p[0] = static_cast<uint8_t>(word);
        p[1] = static_cast<uint8_t>(word >> 8);
        p[2] = static_cast<uint8_t>(word >> 16);
    }
    else
        p[0] = static_cast<uint8_t>(word);
}

// A field of `bits` bits widened to 8 by replicating its bits.
template<uint32_t Bits>
inline uint32_t Widen(uint32_t value)
{
    // The multiplication puts a second copy of the field above the first, and the shift, where
    // there is one, keeps the top 8 bits. Zero stays 0 and a full field becomes 255: for 5 bits 31
    // × 33 = 1023, >> 2 is 255, and 16 × 33 = 528 gives 132; for 6 bits 63 × 65 = 4095, >> 4 is
    // 255.
    if constexpr (Bits == 8)
        return value;
    else if constexpr (Bits == 1)
        return value != 0 ? 255u : 0u;
    else if constexpr (Bits == 4)
        return value * 17u;
    else if constexpr (Bits == 5)
        return (value * 33u) >> 2;
    else
    {
        static_assert(Bits == 6, "layouts hold fields of 1, 4, 5, 6 and 8 bits");
        return (value * 65u) >> 4;
    }
}

// The 8-bit value of a channel, or `missing` when the layout lacks it.
template<PixelChannel Channel>
inline uint32_t ReadChannel8(uint32_t word, uint32_t missing)
{
    // The mask keeps neighbouring fields out of Widen, which expects a value that fits its bits.
    // The red of the RGB565 word 0xF800 is 31, widened to 255.
    if constexpr (Channel.bits == 0)
        return missing;
    else
        return Widen<Channel.bits>((word & Channel.mask) >> Channel.shift);
}

// Narrows by keeping the top bits without rounding, which exactly undoes Widen: 31 widens to 255,
// and 255 >> 3 is 31 again. A 1-bit alpha is set from 128 up and clear at 127. The value must not
// exceed 255, or its high bits would spill into the next field.
template<PixelChannel Channel>
inline uint32_t WriteChannel8(uint32_t value)
{
    if constexpr (Channel.bits == 0)
        return 0;
    else
        return (value >> (8 - Channel.bits)) << Channel.shift;
}

// ---- Byte shuffles among the 24- and 32-bit RGB layouts, 4 pixels per step where the processor
// has SSSE3's byte shuffle (the word operations below finish the row, or do it all without).

#if defined(__x86_64__)
bool HasByteShuffle()
{
    // The processor is asked once, and C++ runs this initializer a single time even when several
    // threads arrive together. The three shuffle functions below contain SSSE3 instructions
    // whatever the rest of the build targets, so they may be called only after this returns true.
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// Pixels converted: count rounded down to 4.
__attribute__((target("ssse3"))) uint64_t ShuffleWords(const uint8_t* in, uint8_t* out, uint64_t count, const uint8_t (&order)[16])
{
    // The shuffle indexes all 16 bytes of the register, so the order must already carry the
    // offsets 4, 8 and 12 for the second to fourth pixel, as kOrder does. Loads and stores accept
    // any alignment.
    const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(order));
    uint64_t i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i)), mask));
    return i;
}

// 4 bytes a pixel to 3: each store writes 4 bytes past its pixels, which the next step
// overwrites, so the loop stops while 16 bytes still fit the row.
__attribute__((target("ssse3"))) uint64_t ShuffleWordsToTriples(const uint8_t* in, uint8_t* out, uint64_t count)
{
    // The indices skip bytes 0, 4, 8 and 12, the first byte of each pixel. An index with its top
    // bit set yields zero, so the four surplus bytes of each store are zeros.
    const __m128i mask = _mm_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -128, -128, -128, -128);
    uint64_t i = 0;
    // Five remaining pixels have room for only 15 bytes and six for 18, hence the 6 with a step of
    // 4. A row of 10 converts 8 here and leaves 2 to the caller. Adding to i, instead of
    // subtracting from the unsigned count, keeps rows shorter than 6 from wrapping around.
    for (; i + 6 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i)), mask));
    return i;
}

// 3 bytes a pixel to 4 with an opaque first byte; each load reads 4 bytes past its pixels, so
// the loop stops while 16 bytes still lie in the row.
__attribute__((target("ssse3"))) uint64_t ShuffleTriplesToWords(const uint8_t* in, uint8_t* out, uint64_t count)
{
    // Bytes 0, 4, 8 and 12 come out as zero, so that OR-ing in the alpha constant sets them to
    // 255; the top 4 of the 16 loaded bytes are not used.
    const __m128i mask = _mm_setr_epi8(-128, 0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11);
    const __m128i alpha = _mm_set1_epi32(0xFF);
    uint64_t i = 0;
    // The limit of 6 guards the load here: 16 bytes need six 3-byte pixels. A row of 9 converts 4
    // and leaves 5 for the word loop and the single-pixel loop of ConvertRGB24ToARGB32Row.
    for (; i + 6 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i),
                         _mm_or_si128(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i)), mask), alpha));
    return i;
}
#endif

// The byte order within each 4-byte pixel: destination byte k is source byte order[k].
template<uint8_t B0, uint8_t B1, uint8_t B2, uint8_t B3>
void ConvertByteOrderRow(const BlitRowJob& job)
{
    // Stays 0 when the shuffle cannot run, and the loop below then converts the whole row;
    // otherwise at most three pixels are left for it.
    uint64_t done = 0;
#if defined(__x86_64__)
    static constexpr uint8_t kOrder[16] = {B0,     B1,     B2,     B3,     B0 + 4,  B1 + 4,  B2 + 4,  B3 + 4,
                                           B0 + 8, B1 + 8, B2 + 8, B3 + 8, B0 + 12, B1 + 12, B2 + 12, B3 + 12};
    if (HasByteShuffle())
        done = ShuffleWords(job.source, job.destination, job.count, kOrder);
#endif
    const uint8_t* in = job.source + 4 * done;
    uint8_t* out = job.destination + 4 * done;
    for (uint64_t i = done; i < job.count; ++i, in += 4, out += 4)
    {
        // All four bytes are read before any is written, so a row converted onto itself still
        // comes out right.
        const uint8_t pixel[4] = {in[B0], in[B1], in[B2], in[B3]};
        std::memcpy(out, pixel, 4);
    }
}

// ARGB32 to RGB24 drops each pixel's first byte; four pixels are three words.
void ConvertARGB32ToRGB24Row(const BlitRowJob& job)
{
    uint64_t i = 0;
#if defined(__x86_64__)
    if (HasByteShuffle())
        i = ShuffleWordsToTriples(job.source, job.destination, job.count);
#endif
    const uint8_t* in = job.source + 4 * i;
    uint8_t* out = job.destination + 3 * i;
    // Starts wherever the shuffle stopped. It reads 16 bytes and writes exactly 12, so unlike the
    // shuffle it needs no spare room at the end of the row.
    for (; i + 4 <= job.count; i += 4, in += 16, out += 12)
    {
        const uint32_t rgb0 = LoadWord<4>(in) >> 8;
        const uint32_t rgb1 = LoadWord<4>(in + 4) >> 8;
        const uint32_t rgb2 = LoadWord<4>(in + 8) >> 8;
        const uint32_t rgb3 = LoadWord<4>(in + 12) >> 8;
        // Each rgb value holds 3 bytes with a zero on top. The first word takes all of rgb0 and
        // one byte of rgb1, the second the other two bytes of rgb1 and two of rgb2, the third the
        // last byte of rgb2 and all of rgb3.
        StoreWord<4>(out, rgb0 | rgb1 << 24);
        StoreWord<4>(out + 4, rgb1 >> 8 | rgb2 << 16);
        StoreWord<4>(out + 8, rgb2 >> 16 | rgb3 << 8);
    }
    // At most three pixels remain, stored 3 bytes at a time so that nothing is written past the
    // row.
    for (; i < job.count; ++i, in += 4, out += 3)
        StoreWord<3>(out, LoadWord<4>(in) >> 8);
}

// RGB24 to ARGB32 puts an opaque alpha byte before each pixel; three words are four pixels.
void ConvertRGB24ToARGB32Row(const BlitRowJob& job)
{
    uint64_t i = 0;
#if defined(__x86_64__)
    if (HasByteShuffle())
        i = ShuffleTriplesToWords(job.source, job.destination, job.count);
#endif
    const uint8_t* in = job.source + 3 * i;
    uint8_t* out = job.destination + 4 * i;
    for (; i + 4 <= job.count; i += 4, in += 12, out += 16)
    {
        // In memory order the words hold red 0, green 0, blue 0, red 1; then green 1, blue 1, red
        // 2, green 2; then blue 2, red 3, green 3, blue 3. Pixels 1 and 2 straddle two words and
        // are joined before the final << 8, which makes room for alpha and pushes out bytes of the
        // following pixel.
        const uint32_t word0 = LoadWord<4>(in);
        const uint32_t word1 = LoadWord<4>(in + 4);
        const uint32_t word2 = LoadWord<4>(in + 8);
        StoreWord<4>(out, 0xFFu | word0 << 8);
        StoreWord<4>(out + 4, 0xFFu | (word0 >> 24 | word1 << 8) << 8);
        StoreWord<4>(out + 8, 0xFFu | (word1 >> 16 | word2 << 16) << 8);
        StoreWord<4>(out + 12, 0xFFu | (word2 >> 8) << 8);
    }
    // LoadWord<3> keeps the last pixels from reading beyond the source row.
    for (; i < job.count; ++i, in += 3, out += 4)
        StoreWord<4>(out, 0xFFu | LoadWord<3>(in) << 8);
}

// The general path loads a word, widens its channels to 8 bits, then narrows and stores them. From
// RGB565 to ARGB4444, 0xF800 reads as red 255, green 0, blue 0 and alpha 255 and is stored as
// 0xFF00. The choice among the shortcuts is made at compile time, and each one must give the same
// bytes as the general loop.
template<TextureFormat Source, TextureFormat Destination>
void ConvertIntegerRow(const BlitRowJob& job)
{
    // The byte-order changes among the 32-bit layouts (word rotates and byte reversals) and the
    // 24-bit and 32-bit RGB layouts move whole words.
    if constexpr (Source == kTexFormatARGB32 && Destination == kTexFormatRGBA32)
        return ConvertByteOrderRow<1, 2, 3, 0>(job);
    else if constexpr (Source == kTexFormatRGBA32 && Destination == kTexFormatABGR32)
        return ConvertByteOrderRow<3, 2, 1, 0>(job);
    else if constexpr (Source == kTexFormatBGRA32 && Destination == kTexFormatABGR32)
        return ConvertByteOrderRow<3, 0, 1, 2>(job);
    else if constexpr (Source == kTexFormatRGBA32 && Destination == kTexFormatARGB32)
        return ConvertByteOrderRow<3, 0, 1, 2>(job);
    else if constexpr ((Source == kTexFormatARGB32 && Destination == kTexFormatBGRA32) ||
                       (Source == kTexFormatBGRA32 && Destination == kTexFormatARGB32))
        return ConvertByteOrderRow<3, 2, 1, 0>(job);
    else if constexpr (Source == kTexFormatARGB32 && Destination == kTexFormatRGB24)
        return ConvertARGB32ToRGB24Row(job);
    else if constexpr (Source == kTexFormatRGB24 && Destination == kTexFormatARGB32)
        return ConvertRGB24ToARGB32Row(job);
    // Luminance8 has no case in GetPixelLayout and would be taken for 4-byte RGBA32, so these
    // flags override both the pixel size and the channel access wherever it takes part.
    constexpr bool sourceIsLuminance = Source == kTexFormatLuminance8;
    constexpr bool destinationIsLuminance = Destination == kTexFormatLuminance8;
    constexpr PixelLayout source = GetPixelLayout(Source);
    constexpr PixelLayout destination = GetPixelLayout(Destination);
    constexpr int sourceBytes = sourceIsLuminance ? 1 : source.bytesPerPixel;
    constexpr int destinationBytes = destinationIsLuminance ? 1 : destination.bytesPerPixel;
    const uint8_t* in = job.source;
    uint8_t* out = job.destination;
    for (uint64_t i = 0; i < job.count; ++i, in += sourceBytes, out += destinationBytes)
    {
        const uint32_t word = LoadWord<sourceBytes>(in);
        uint32_t red, green, blue, alpha;
        if constexpr (sourceIsLuminance)
        {
            red = green = blue = word;
            alpha = 255;
        }
        else
        {
            // A colour the source lacks reads as 0 and a missing alpha as opaque, so Alpha8
            // becomes black with its own alpha and RGB565 gets alpha 255.
            red = ReadChannel8<source.Red()>(word, 0);
            green = ReadChannel8<source.Green()>(word, 0);
            blue = ReadChannel8<source.Blue()>(word, 0);
            alpha = ReadChannel8<source.Alpha()>(word, 255);
        }
        uint32_t result;
        // The largest possible sum is 254, so the mask never cuts anything off. Alpha has no part
        // in the result.
        if constexpr (destinationIsLuminance)
            result = uint32_t(kLuminanceWeights[red].red + kLuminanceWeights[green].green + kLuminanceWeights[blue].blue) & 0xFF;
        else
            result = WriteChannel8<destination.Red()>(red) | WriteChannel8<destination.Green()>(green) |
                     WriteChannel8<destination.Blue()>(blue) | WriteChannel8<destination.Alpha()>(alpha);
        StoreWord<destinationBytes>(out, result);
    }
}

// ---- Float and half.

template<bool Half>
inline float LoadElement(const uint8_t* pixel, uint32_t index)
{
    // The index counts elements, not bytes: alpha of RGBAHalf is element 3, at byte 6, and of
    // RGBAFloat at byte 12.
    if constexpr (Half)
    {
        uint16_t bits;
        std::memcpy(&bits, pixel + index * 2, 2);
        return HalfToFloat(bits);
    }
    else
    {
        float value;
        std::memcpy(&value, pixel + index * 4, 4);
        return value;
    }
}

template<bool Half>
inline void StoreElement(uint8_t* pixel, uint32_t index, float value)
{
    if constexpr (Half)
    {
        const uint16_t bits = FloatToHalf(value);
        std::memcpy(pixel + index * 2, &bits, 2);
    }
    else
        std::memcpy(pixel + index * 4, &value, 4);
}

// One channel between float and half layouts; the same element size copies its bits, so
// every value (NaN payloads included) passes unchanged.
template<PixelLayout Source, PixelLayout Destination, PixelChannel SourceChannel, PixelChannel DestinationChannel>
inline void ConvertFloatChannel(const uint8_t* in, uint8_t* out)
{
    // The destination is tested first, so a channel it lacks costs nothing. A channel only the
    // source lacks becomes 1.0, colour as well as alpha: RFloat to RGBAFloat gives (red, 1, 1, 1),
    // whereas the integer rows fill missing colour with 0.
    if constexpr (DestinationChannel.bits == 0)
        return;
    else if constexpr (SourceChannel.bits == 0)
        StoreElement<Destination.isHalf>(out, DestinationChannel.shift, 1.0f);
    else if constexpr (Source.isHalf == Destination.isHalf)
    {
        constexpr size_t size = Source.isHalf ? 2 : 4;
        std::memcpy(out + DestinationChannel.shift * size, in + SourceChannel.shift * size, size);
    }
    else
        StoreElement<Destination.isHalf>(out, DestinationChannel.shift, LoadElement<Source.isHalf>(in, SourceChannel.shift));
}

// Channels are written one at a time while later ones are still to be read, so the source and
// destination rows must be separate memory. ARGBFloat to RGBAFloat in place would put red over
// alpha in element 0 before alpha is read.
template<TextureFormat SourceFormat, TextureFormat DestinationFormat>
void ConvertFloatRow(const BlitRowJob& job)
{
    constexpr PixelLayout source = GetPixelLayout(SourceFormat);
    constexpr PixelLayout destination = GetPixelLayout(DestinationFormat);
    const uint8_t* in = job.source;
    uint8_t* out = job.destination;
    for (uint64_t i = 0; i < job.count; ++i, in += source.bytesPerPixel, out += destination.bytesPerPixel)
    {
        ConvertFloatChannel<source, destination, source.Red(), destination.Red()>(in, out);
        ConvertFloatChannel<source, destination, source.Green(), destination.Green()>(in, out);
        ConvertFloatChannel<source, destination, source.Blue(), destination.Blue()>(in, out);
        ConvertFloatChannel<source, destination, source.Alpha(), destination.Alpha()>(in, out);
    }
}

// The single-precision float nearest 1/255.
constexpr float kByteToFloat = std::bit_cast<float>(0x3B808081u);
// The byte side of both bridges below. Its four channels are 8 bits wide, which is why they can
// use a plain 0xFF mask and 255 without looking at the field width.
constexpr PixelLayout kARGB32 = GetPixelLayout(kTexFormatARGB32);

// Multiplying by the rounded 1/255 still maps the ends exactly: 0 gives 0.0, and 255 gives a
// product that rounds to 1.0. A channel the destination lacks is dropped, so RFloat keeps only
// red.
template<PixelChannel ByteChannel, PixelChannel Channel, bool Half>
inline void StoreByteAsFloat(uint32_t word, uint8_t* out)
{
    if constexpr (Channel.bits != 0)
        StoreElement<Half>(out, Channel.shift, static_cast<float>((word >> ByteChannel.shift) & 0xFF) * kByteToFloat);
}

template<TextureFormat DestinationFormat>
void ConvertARGB32ToFloatRow(const BlitRowJob& job)
{
    constexpr PixelLayout destination = GetPixelLayout(DestinationFormat);
    const uint8_t* in = job.source;
    uint8_t* out = job.destination;
    for (uint64_t i = 0; i < job.count; ++i, in += 4, out += destination.bytesPerPixel)
    {
        const uint32_t word = LoadWord<4>(in);
        StoreByteAsFloat<kARGB32.Red(), destination.Red(), destination.isHalf>(word, out);
        StoreByteAsFloat<kARGB32.Green(), destination.Green(), destination.isHalf>(word, out);
        StoreByteAsFloat<kARGB32.Blue(), destination.Blue(), destination.isHalf>(word, out);
        StoreByteAsFloat<kARGB32.Alpha(), destination.Alpha(), destination.isHalf>(word, out);
    }
}

// Clamped to [0, 1] (a NaN gives 0), × 255, + 0.5, truncated.
inline uint32_t FloatToByte(float value)
{
    // Written as a negated test because a NaN fails every comparison; with `value < 0.0f` it would
    // reach the integer cast, whose result is then undefined. Clamping first also keeps infinities
    // and large values out of that cast. 0.5 becomes 127.5 + 0.5 = 128, and 1.0 becomes 255.
    if (!(value > 0.0f))
        value = 0.0f;
    if (value > 1.0f)
        value = 1.0f;
    return static_cast<uint32_t>(value * 255.0f + 0.5f);
}

// A channel the source lacks is filled with 255, for colour too, which matches the 1.0 that
// ConvertFloatChannel writes.
template<PixelChannel Channel, PixelChannel ByteChannel, bool Half>
inline uint32_t LoadFloatAsByte(const uint8_t* in)
{
    if constexpr (Channel.bits == 0)
        return 255u << ByteChannel.shift;
    else
        return FloatToByte(LoadElement<Half>(in, Channel.shift)) << ByteChannel.shift;
}

// An RFloat pixel of 0.5 gives alpha 255, red 128, green 255 and blue 255, the word 0xFFFF80FF.
template<TextureFormat SourceFormat>
void ConvertFloatToARGB32Row(const BlitRowJob& job)
{
    constexpr PixelLayout source = GetPixelLayout(SourceFormat);
    const uint8_t* in = job.source;
    uint8_t* out = job.destination;
    for (uint64_t i = 0; i < job.count; ++i, in += source.bytesPerPixel, out += 4)
    {
        StoreWord<4>(out, LoadFloatAsByte<source.Red(), kARGB32.Red(), source.isHalf>(in) |
                              LoadFloatAsByte<source.Green(), kARGB32.Green(), source.isHalf>(in) |
                              LoadFloatAsByte<source.Blue(), kARGB32.Blue(), source.isHalf>(in) |
                              LoadFloatAsByte<source.Alpha(), kARGB32.Alpha(), source.isHalf>(in));
    }
}

// ---- The tables.

using IntegerTable = std::array<std::array<BlitRowFunction, kIntegerConverterCount>, kIntegerConverterCount>;

// Pairs not listed stay null. Every named format of kIntegerOrder other than ARGB32 has an entry
// both to and from ARGB32, so a pair without a direct function, such as RGB24 to BGR24, can still
// be done in two steps through it. Removing one of those entries would break that route.
constexpr IntegerTable BuildIntegerTable()
{
    IntegerTable table{};
// One name is pasted into both the subscript and the template argument, so an entry cannot be
// filed under a format other than the one it converts.
#define MORIX_DIRECT(source, destination)                                                                                                  \
    table[kIntegerConverter##source][kIntegerConverter##destination] = &ConvertIntegerRow<kTexFormat##source, kTexFormat##destination>;
    MORIX_DIRECT(Luminance8, RGB565)
    MORIX_DIRECT(Luminance8, RGB24)
    MORIX_DIRECT(Luminance8, ARGB4444)
    MORIX_DIRECT(Luminance8, ARGB32)
    MORIX_DIRECT(Alpha8, ARGB32)
    MORIX_DIRECT(RGB565, Luminance8)
    MORIX_DIRECT(RGB565, RGB24)
    MORIX_DIRECT(RGB565, ARGB4444)
    MORIX_DIRECT(RGB565, ARGB32)
    MORIX_DIRECT(RGB565, BGR24)
    MORIX_DIRECT(RGB24, Luminance8)
    MORIX_DIRECT(RGB24, RGB565)
    MORIX_DIRECT(RGB24, ARGB4444)
    MORIX_DIRECT(RGB24, ARGB32)
    MORIX_DIRECT(ARGB1555, ARGB32)
    MORIX_DIRECT(ARGB1555, RGBA32)
    MORIX_DIRECT(ARGB4444, Luminance8)
    MORIX_DIRECT(ARGB4444, RGB565)
    MORIX_DIRECT(ARGB4444, RGB24)
    MORIX_DIRECT(ARGB4444, ARGB32)
    MORIX_DIRECT(ARGB4444, ABGR32)
    MORIX_DIRECT(ARGB32, Luminance8)
    MORIX_DIRECT(ARGB32, Alpha8)
    MORIX_DIRECT(ARGB32, RGB565)
    MORIX_DIRECT(ARGB32, RGB24)
    MORIX_DIRECT(ARGB32, ARGB1555)
    MORIX_DIRECT(ARGB32, ARGB4444)
    MORIX_DIRECT(ARGB32, BGR24)
    MORIX_DIRECT(ARGB32, ABGR32)
    MORIX_DIRECT(ARGB32, RGBA4444)
    MORIX_DIRECT(ARGB32, BGRA32)
    MORIX_DIRECT(ARGB32, RGBA32)
    MORIX_DIRECT(BGR24, ARGB32)
    MORIX_DIRECT(ABGR32, ARGB32)
    MORIX_DIRECT(RGBA4444, ARGB32)
    MORIX_DIRECT(RGBA4444, ABGR32)
    MORIX_DIRECT(BGRA32, ARGB32)
    MORIX_DIRECT(BGRA32, ABGR32)
    MORIX_DIRECT(RGBA32, ARGB1555)
    MORIX_DIRECT(RGBA32, ARGB32)
    MORIX_DIRECT(RGBA32, ABGR32)
#undef MORIX_DIRECT
    return table;
}
constexpr IntegerTable kIntegerTable = BuildIntegerTable();

using FloatTable = std::array<std::array<BlitRowFunction, kFloatConverterCount>, kFloatConverterCount>;

// Expands to one row of the table, a function for each destination. The diagonal is null, so equal
// formats have no converter here and the caller has to copy such rows itself.
template<int Source, int... Destinations>
constexpr std::array<BlitRowFunction, kFloatConverterCount> FloatTableRow(std::integer_sequence<int, Destinations...>)
{
    return {(Source == Destinations ? nullptr : &ConvertFloatRow<kFloatOrder[Source], kFloatOrder[Destinations]>)...};
}

// Stacks one FloatTableRow per source, which makes the first subscript the source and the second
// the destination, as GetFloatRowConverter reads them.
template<int... Sources>
constexpr FloatTable BuildFloatTable(std::integer_sequence<int, Sources...>)
{
    return {FloatTableRow<Sources>(std::make_integer_sequence<int, kFloatConverterCount>())...};
}
constexpr FloatTable kFloatTable = BuildFloatTable(std::make_integer_sequence<int, kFloatConverterCount>());

// ARGB32 is the fixed source, so one subscript, the destination's float index, is enough. No slot
// is null.
template<int... Formats>
constexpr std::array<BlitRowFunction, kFloatConverterCount> BuildToFloatTable(std::integer_sequence<int, Formats...>)
{
    return {&ConvertARGB32ToFloatRow<kFloatOrder[Formats]>...};
}
// The counterpart with ARGB32 as the fixed destination, indexed by the source's float index.
template<int... Formats>
constexpr std::array<BlitRowFunction, kFloatConverterCount> BuildFromFloatTable(std::integer_sequence<int, Formats...>)
{
    return {&ConvertFloatToARGB32Row<kFloatOrder[Formats]>...};
}
constexpr std::array<BlitRowFunction, kFloatConverterCount> kARGB32ToFloat =
    BuildToFloatTable(std::make_integer_sequence<int, kFloatConverterCount>());
constexpr std::array<BlitRowFunction, kFloatConverterCount> kFloatToARGB32 =
    BuildFromFloatTable(std::make_integer_sequence<int, kFloatConverterCount>());
} // namespace

// A linear scan that returns -1 for a format without a slot, float formats among them. Callers
// must test for a negative result before using it as a subscript.
int GetIntegerConverterIndex(TextureFormat format)
{
    for (int index = 0; index < kIntegerConverterCount; ++index)
        if (kIntegerOrder[index] == format)
            return index;
    return -1;
}

int GetFloatConverterIndex(TextureFormat format)
{
    for (int index = 0; index < kFloatConverterCount; ++index)
        if (kFloatOrder[index] == format)
            return index;
    return -1;
}

// Null means that no direct function exists: either format is not in kIntegerOrder, the pair is
// not listed, or the two formats are equal. The pointer does not depend on the row, so one lookup
// serves a whole image.
BlitRowFunction GetIntegerRowConverter(TextureFormat source, TextureFormat destination)
{
    const int from = GetIntegerConverterIndex(source);
    const int to = GetIntegerConverterIndex(destination);
    return from >= 0 && to >= 0 ? kIntegerTable[from][to] : nullptr;
}

// Covers float and half formats on both sides; null when either is something else or when both are
// the same.
BlitRowFunction GetFloatRowConverter(TextureFormat source, TextureFormat destination)
{
    const int from = GetFloatConverterIndex(source);
    const int to = GetFloatConverterIndex(destination);
    return from >= 0 && to >= 0 ? kFloatTable[from][to] : nullptr;
}

// Null only when the destination is not in kFloatOrder.
BlitRowFunction GetARGB32ToFloatRowConverter(TextureFormat destination)
{
    const int to = GetFloatConverterIndex(destination);
    return to >= 0 ? kARGB32ToFloat[to] : nullptr;
}

// Null only when the source is not in kFloatOrder. Values outside [0, 1] are lost on this route,
// so a float-to-float conversion should use GetFloatRowConverter instead.
BlitRowFunction GetFloatToARGB32RowConverter(TextureFormat source)
{
    const int from = GetFloatConverterIndex(source);
    return from >= 0 ? kFloatToARGB32[from] : nullptr;
}

// Points to 256 entries, indexed by an 8-bit channel value. The storage is static, so the pointer
// stays valid and must not be freed.
const LuminanceWeight* GetLuminanceWeights() { return kLuminanceWeights.data(); }
} // namespace morix
