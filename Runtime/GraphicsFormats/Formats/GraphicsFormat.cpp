/*
 * Answers questions about device-level texture formats from one table with a descriptor per
 * GraphicsFormat value. The table is filled on first use by expanding GraphicsFormats.inc into
 * assignments, and lookups reach it through GetGraphicsFormatDesc, which turns a value out of
 * range into entry 0. On top of that sit the flag and range predicates, the mappings to and from
 * texture and render-texture formats, the byte-size calculations, and the name builder used for
 * log lines. A separate pair of small constant tables serves multisample counts and render-texture
 * formats. The size functions build on one another, from image to volume and mip chain, and report
 * overflow as 0.
 */
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"

#include <array>
#include <bit>
#include <cstdio>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Math/CheckedArithmetic.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"

namespace morix
{
namespace
{
using GraphicsFormatTable = std::array<GraphicsFormatDesc, kGraphicsFormatCount>;

// Letters outside R, G, B, A and 1 fall to the zero code, so '0' needs no case of its own and a
// mistyped letter is not reported.
constexpr FormatSwizzle SwizzleCode(char letter)
{
    switch (letter)
    {
        case 'R': return kFormatSwizzleR;
        case 'G': return kFormatSwizzleG;
        case 'B': return kFormatSwizzleB;
        case 'A': return kFormatSwizzleA;
        case '1': return kFormatSwizzle1;
        default: return kFormatSwizzle0;
    }
}

// The parameter is a reference to exactly five characters, so a literal that is not four letters
// plus its terminator does not compile.
void SetSwizzle(GraphicsFormatDesc& desc, const char (&letters)[5])
{
    for (int i = 0; i < 4; ++i)
        desc.swizzle[i] = SwizzleCode(letters[i]);
}

// Builds the whole table by value. The include in the middle of the body expands into one
// statement or block per row, so the names those rows use must be local constants or macro
// parameters here.
GraphicsFormatTable BuildGraphicsFormatTable()
{
    // Short names for the flag column of the include. The void casts near the end of the function
    // keep a constant that no row mentions from raising an unused-variable warning.
    constexpr uint32_t C = kFormatFlagCompressed, P = kFormatFlagPacked, SR = kFormatFlagSRGB, N = kFormatFlagNormalized,
                       U = kFormatFlagUnsigned, S = kFormatFlagSigned, I = kFormatFlagInteger, F = kFormatFlagFloat, D = kFormatFlagDepth,
                       ST = kFormatFlagStencil, M = kFormatFlagBlockIsMinimumSize;
    constexpr int32_t NoRT = kGraphicsFormatNoRenderTextureFormat;
    // Value initialization matters: a format value without a row keeps zero block sides, and
    // GetBlockRowBytes tests for that before it divides.
    GraphicsFormatTable table{};

    // A regular family: R001, RG01, RGB1 and RGBA members of 1 to 4 components of one size,
    // each with the RGBA member as its alpha format.
    static constexpr const char* kMemberSwizzles[4] = {"R001", "RG01", "RGB1", "RGBA"};
    // Fills four consecutive entries starting at first. With componentBits 16, the second member
    // (RG) gets blockSize 2 * 16 / 8 = 4, swizzle RG01, two colour components and no alpha, while
    // the fourth (RGBA) gets 8 bytes, three colour components and one alpha. The order R, RG, RGB,
    // RGBA must match the offsets that the header's enum gives the same family.
    auto addFamily = [&table](int first, int componentBits, uint32_t flags, bool membersFallBack, int rgbaFallback,
                              const std::array<int, 4>& textureFormats, const std::array<int32_t, 4>& renderTextureFormats) {
        const int rgba = first + 3;
        for (int member = 0; member < 4; ++member)
        {
            GraphicsFormatDesc& desc = table[first + member];
            desc.blockSize = static_cast<uint8_t>((member + 1) * componentBits / 8);
            desc.blockWidth = desc.blockHeight = desc.blockDepth = 1;
            for (int i = 0; i < 4; ++i)
                desc.swizzle[i] = SwizzleCode(kMemberSwizzles[member][i]);
            // The first three members fall back to the RGBA member of their own family, or to 0,
            // which ends the chain. RGBA cannot point at itself without making an endless chain,
            // so its next step is passed in separately.
            desc.fallbackFormat = static_cast<GraphicsFormat>(member == 3 ? rgbaFallback : (membersFallBack ? rgba : 0));
            desc.alphaFormat = static_cast<GraphicsFormat>(rgba);
            desc.textureFormat = static_cast<TextureFormat>(textureFormats[member]);
            desc.renderTextureFormat = renderTextureFormats[member];
            // Alpha is counted apart from colour, so RGBA is 3 plus 1 and not 4; GetComponentCount
            // adds the two again.
            desc.colorComponents = static_cast<uint8_t>(member < 3 ? member + 1 : 3);
            desc.alphaComponents = member == 3 ? 1 : 0;
            desc.name = "";
            desc.flags = flags;
        }
    };
// The header expands the same include with other definitions of these two macros to make the enum
// values, so table indices and enum values come from the same numbers. A change to the parameter
// list has to be made in both places and in the include.
#define MORIX_GRAPHICS_FORMAT_FAMILY(first, bits, kind, flags, membersFallBack, rgbaFallback, t0, t1, t2, t3, r0, r1, r2, r3)              \
    addFamily(first, bits, flags, membersFallBack != 0, rgbaFallback, {t0, t1, t2, t3}, {r0, r1, r2, r3});
// The aggregate assignment leaves the swizzle zeroed, which would read as red four times, so
// SetSwizzle has to run after it. The braces give each row its own desc.
#define MORIX_GRAPHICS_FORMAT(value, identifier, blockSize, blockWidth, blockHeight, blockDepth, swizzle, colorComponents,                 \
                              alphaComponents, fallback, alphaFormat, textureFormat, renderTextureFormat, familyName, flags)               \
    {                                                                                                                                      \
        GraphicsFormatDesc& desc = table[value];                                                                                           \
        desc = GraphicsFormatDesc{blockSize,                                                                                               \
                                  blockWidth,                                                                                              \
                                  blockHeight,                                                                                             \
                                  blockDepth,                                                                                              \
                                  {},                                                                                                      \
                                  static_cast<GraphicsFormat>(fallback),                                                                   \
                                  static_cast<GraphicsFormat>(alphaFormat),                                                                \
                                  static_cast<TextureFormat>(textureFormat),                                                               \
                                  renderTextureFormat,                                                                                     \
                                  colorComponents,                                                                                         \
                                  alphaComponents,                                                                                         \
                                  familyName,                                                                                              \
                                  static_cast<uint32_t>(flags)};                                                                           \
        SetSwizzle(desc, swizzle);                                                                                                         \
    }
#include "Runtime/GraphicsFormats/Formats/GraphicsFormats.inc"
#undef MORIX_GRAPHICS_FORMAT
#undef MORIX_GRAPHICS_FORMAT_FAMILY
    (void)C, (void)P, (void)SR, (void)N, (void)U, (void)S, (void)I, (void)F, (void)D, (void)ST, (void)M;
    return table;
}

// Being a function-local static, the table is also ready for callers that run during the static
// initialization of another source file.
const GraphicsFormatTable& Table()
{
    static const GraphicsFormatTable table = BuildGraphicsFormatTable();
    return table;
}

// True when at least one bit of flag is set. Passing two flags together would therefore ask for
// either, which is why IsUNormFormat tests its two bits one by one.
bool HasFlag(GraphicsFormat format, uint32_t flag) { return (GetGraphicsFormatDesc(format).flags & flag) != 0; }

} // namespace

const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format)
{
    const GraphicsFormatTable& table = Table();
    // The unsigned comparison covers both ends at once: -1 becomes 4294967295, fails the test
    // against 146 and reads entry 0. The returned reference stays valid for the life of the table.
    return table[static_cast<uint32_t>(format) < static_cast<uint32_t>(kGraphicsFormatCount) ? format : 0];
}

uint32_t GetBlockSize(GraphicsFormat format) { return GetGraphicsFormatDesc(format).blockSize; }
uint32_t GetColorComponentCount(GraphicsFormat format) { return GetGraphicsFormatDesc(format).colorComponents; }
uint32_t GetAlphaComponentCount(GraphicsFormat format) { return GetGraphicsFormatDesc(format).alphaComponents; }
uint32_t GetComponentCount(GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    return desc.colorComponents + desc.alphaComponents;
}

bool IsCompressedFormat(GraphicsFormat format) { return HasFlag(format, kFormatFlagCompressed); }
bool IsPackedFormat(GraphicsFormat format) { return HasFlag(format, kFormatFlagPacked); }
bool IsSRGBFormat(GraphicsFormat format) { return HasFlag(format, kFormatFlagSRGB); }
bool IsNormalizedFormat(GraphicsFormat format) { return HasFlag(format, kFormatFlagNormalized); }
bool IsUnsignedFormat(GraphicsFormat format) { return HasFlag(format, kFormatFlagUnsigned); }
bool IsSignedFormat(GraphicsFormat format) { return HasFlag(format, kFormatFlagSigned); }
bool IsFloatFormat(GraphicsFormat format) { return HasFlag(format, kFormatFlagFloat); }
bool IsDepthFormat(GraphicsFormat format) { return HasFlag(format, kFormatFlagDepth); }
bool IsStencilFormat(GraphicsFormat format) { return HasFlag(format, kFormatFlagStencil); }

// Both bits must be set. The sRGB flag is not looked at, so an sRGB entry carrying both bits
// passes as well.
bool IsUNormFormat(GraphicsFormat format)
{
    const uint32_t flags = GetGraphicsFormatDesc(format).flags;
    return (flags & kFormatFlagNormalized) != 0 && (flags & kFormatFlagUnsigned) != 0;
}

// A float format without the normalized flag also gives true, so code that wants to tell integers
// from floats has to test for float first, as GetGraphicsFormatName does.
bool IsIntegerFormat(GraphicsFormat format)
{
    const uint32_t flags = GetGraphicsFormatDesc(format).flags;
    return (flags & kFormatFlagNormalized) == 0 || (flags & kFormatFlagInteger) != 0;
}

namespace
{
// Float with this many bytes per component.
bool IsFloatOfComponentBytes(GraphicsFormat format, uint32_t bytes)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    const uint32_t components = desc.colorComponents + desc.alphaComponents;
    // The component test protects the division, since entry 0 or an unfilled entry may have none.
    // The division is whole: 8 bytes over 4 components gives 2, a half float, but a 4-byte layout
    // of three components gives 1 and counts as neither half nor full.
    return (desc.flags & kFormatFlagFloat) != 0 && components != 0 && desc.blockSize / components == bytes;
}
} // namespace

bool IsHalfFloatFormat(GraphicsFormat format) { return IsFloatOfComponentBytes(format, 2); }
bool IsFullFloatFormat(GraphicsFormat format) { return IsFloatOfComponentBytes(format, 4); }
bool HasAlphaChannel(GraphicsFormat format) { return GetGraphicsFormatDesc(format).alphaComponents != 0; }

bool IsAlphaOnlyFormat(GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    return desc.alphaComponents == 1 && desc.colorComponents == 0;
}

GraphicsFormat GetAlphaFormat(GraphicsFormat format) { return GetGraphicsFormatDesc(format).alphaFormat; }

// A position passes when it holds its own component or the constant that stands in for a missing
// one: zero for the first three, one for alpha. R001 and RGB1 are thus in order, while BGRA fails
// at its first position.
bool IsSwizzledFormat(GraphicsFormat format)
{
    const FormatSwizzle* swizzle = GetGraphicsFormatDesc(format).swizzle;
    const bool inOrder = (swizzle[0] == kFormatSwizzleR || swizzle[0] == kFormatSwizzle0) &&
                         (swizzle[1] == kFormatSwizzleG || swizzle[1] == kFormatSwizzle0) &&
                         (swizzle[2] == kFormatSwizzleB || swizzle[2] == kFormatSwizzle0) &&
                         (swizzle[3] == kFormatSwizzleA || swizzle[3] == kFormatSwizzle1);
    return !inOrder;
}

// These three tests compare enum values, so they depend on each group being numbered without a gap
// for foreign formats. A new format numbered between the two ends joins the group, and with it the
// bits-per-pixel path of ComputeImageSize.
bool IsPVRTCFormat(GraphicsFormat format) { return format >= kFormatRGB_PVRTC_2Bpp_SRGB && format <= kFormatRGBA_PVRTC_4Bpp_UNorm; }
bool IsETCFormat(GraphicsFormat format) { return format >= kFormatRGB_ETC_UNorm && format <= kFormatRGBA_ETC2_UNorm; }
bool IsEACFormat(GraphicsFormat format) { return format >= kFormatR_EAC_UNorm && format <= kFormatRG_EAC_SNorm; }

TextureFormat GetTextureFormatFromGraphicsFormat(GraphicsFormat format) { return GetGraphicsFormatDesc(format).textureFormat; }
bool HasTextureFormatMapping(GraphicsFormat format) { return GetGraphicsFormatDesc(format).textureFormat != kTexFormatNone; }
// Looks up a reverse map made on the first call. Index 0 of a pair is the linear entry, index 1
// the sRGB one, and 0 in either means that no graphics format maps there.
GraphicsFormat GetGraphicsFormat(TextureFormat format, TextureColorSpace colorSpace)
{
    // The reverse of the table's texture-format column: per texture format the first linear and
    // the first sRGB entry that map to it.
    struct Pairs
    {
        std::array<std::array<GraphicsFormat, 2>, kTextureFormatCount> formats{};
        Pairs()
        {
            // Walks downwards so that lower values overwrite higher ones: if formats 20 and 30
            // both map to the same texture format and colour space, 20 is what remains. Walking
            // upwards would keep the last entry instead. Value 0 is left out because it means
            // none.
            for (int g = kGraphicsFormatCount - 1; g > 0; --g)
            {
                const GraphicsFormat graphics = static_cast<GraphicsFormat>(g);
                const int texture = static_cast<int>(GetTextureFormatFromGraphicsFormat(graphics));
                // Texture formats that are zero, negative or past the array have no slot and are
                // skipped; without the test they would index outside it.
                if (texture > 0 && texture < kTextureFormatCount)
                    formats[static_cast<size_t>(texture)][IsSRGBFormat(graphics) ? 1 : 0] = graphics;
            }
        }
    };
    static const Pairs pairs;
    // The same bounds as in the constructor, so the index below is valid for every value that gets
    // past here.
    if (format <= 0 || format >= kTextureFormatCount)
        return static_cast<GraphicsFormat>(0);
    const std::array<GraphicsFormat, 2>& pair = pairs.formats[static_cast<size_t>(format)];
    // An sRGB request falls back to the linear entry, but not the reverse: a linear request for a
    // format with just an sRGB entry gives 0.
    return colorSpace == kTexColorSpaceSRGB && pair[1] != 0 ? pair[1] : pair[0];
}

int32_t GetRenderTextureFormatFromGraphicsFormat(GraphicsFormat format) { return GetGraphicsFormatDesc(format).renderTextureFormat; }
bool HasRenderTextureFormatMapping(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).renderTextureFormat != kGraphicsFormatNoRenderTextureFormat;
}

// Bytes in one row of blocks. For 8-byte blocks 4 pixels wide, a width of 16 gives 16 * 8 / 4 =
// 32. The width is not rounded up to whole blocks here.
int32_t GetBlockRowBytes(int32_t width, GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    if (desc.blockWidth == 0)
        return 0;
    // Multiplying in 64 bits keeps a large width from overflowing before the division; the range
    // test then decides whether the result fits the return type.
    const int64_t bytes = static_cast<int64_t>(width) * desc.blockSize / desc.blockWidth;
    return bytes >= INT32_MIN && bytes <= INT32_MAX ? static_cast<int32_t>(bytes) : 0;
}

// For a block of 8 x 4 x 1 the result is 8, and ComputeImageSize applies that one number to both
// width and height.
uint32_t GetFormatMinimumSize(GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    if ((desc.flags & kFormatFlagBlockIsMinimumSize) == 0)
        return 1;
    uint32_t size = desc.blockWidth;
    size = desc.blockHeight > size ? desc.blockHeight : size;
    return desc.blockDepth > size ? desc.blockDepth : size;
}

// Takes one of three routes: bits per pixel for PVRTC, ETC and EAC, whole blocks for other
// compressed formats, and plain pixels for the rest. A result of 0 stands for empty input as well
// as overflow, so callers cannot tell the two apart.
uint64_t ComputeImageSize(int32_t width, int32_t height, GraphicsFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    uint64_t w = static_cast<uint64_t>(width);
    uint64_t h = static_cast<uint64_t>(height);
    // Small images are raised to a square of the minimum size. With 8-byte blocks of 8 x 4, a 1 x
    // 1 image becomes 8 x 8, which at 2 bits per pixel is 128 bits or 16 bytes, two blocks.
    if ((desc.flags & kFormatFlagBlockIsMinimumSize) != 0)
    {
        const uint64_t minimum = GetFormatMinimumSize(format);
        w = w < minimum ? minimum : w;
        h = h < minimum ? minimum : h;
    }
    uint64_t size = 0;
    // An 8-byte block of 4 x 4 pixels has 64 / 4 / 4 = 4 bits per pixel, so a 10 x 10 image takes
    // 400 bits, or 50 bytes.
    if (IsPVRTCFormat(format) || IsETCFormat(format) || IsEACFormat(format))
    {
        // Bits per pixel over the whole image, not rounded to blocks.
        const uint64_t bitsPerPixel = uint64_t(desc.blockSize) * 8 / desc.blockWidth / desc.blockHeight;
        w = w < desc.blockWidth ? desc.blockWidth : w;
        h = h < desc.blockHeight ? desc.blockHeight : h;
        uint64_t bits = 0;
        // The last condition keeps the rounding below from wrapping: adding 7 to a larger value
        // would pass the end of 64 bits and give a tiny size.
        if (!CheckedMultiply(w, bitsPerPixel, bits) || !CheckedMultiply(bits, h, bits) || bits > UINT64_MAX - 7)
            return 0;
        return (bits + 7) / 8;
    }
    if ((desc.flags & kFormatFlagCompressed) != 0)
    {
        // Rounds up to whole blocks: 10 x 10 pixels in 4 x 4 blocks of 16 bytes make 3 x 3 blocks,
        // or 144 bytes.
        const uint64_t blocksX = (w + desc.blockWidth - 1) / desc.blockWidth;
        const uint64_t blocksY = (h + desc.blockHeight - 1) / desc.blockHeight;
        if (!CheckedMultiply(blocksX, blocksY, size) || !CheckedMultiply(size, desc.blockSize, size))
            return 0;
        return size;
    }
    // Both sides come from positive 32-bit values, so their product fits; it is the multiplication
    // by the pixel size that can overflow for extreme sides.
    if (!CheckedMultiply(w, h, size) || !CheckedMultiply(size, desc.blockSize, size))
        return 0;
    return size;
}

uint64_t ComputeVolumeSize(int32_t width, int32_t height, int32_t depth, GraphicsFormat format)
{
    uint64_t size = 0;
    // Depth is tested before the cast, since a negative value would turn into a huge unsigned one.
    // An image size of 0 carries through as 0.
    if (depth <= 0 || !CheckedMultiply(ComputeImageSize(width, height, format), static_cast<uint64_t>(depth), size))
        return 0;
    return size;
}

// Adds up the levels from the largest down. A 4 x 4 image at 4 bytes per pixel with three levels
// takes 64 + 16 + 4 = 84 bytes, and six times that, 504, as a cube.
uint64_t ComputeMipChainSize(int32_t width, int32_t height, int32_t depth, GraphicsFormat format, int32_t mipCount, int32_t arraySize,
                             bool isCube)
{
    // The descriptor is read for the format passed in, before format may be replaced. The
    // replacement affects sizes alone, so the UNorm variant also serves sRGB and other 3-byte
    // layouts: 2 x 2 pixels count 16 bytes, not 12.
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    // Devices keep 24-bit layouts in four bytes per pixel.
    if (desc.colorComponents == 3 && desc.alphaComponents == 0 && desc.blockSize == 3)
        format = kFormatRGBA8_UNorm;
    // The halving below would give the levels of an empty image a size.
    if (width <= 0 || height <= 0 || depth <= 0 || arraySize <= 0)
        return 0;
    const int fullCount = CalculateMipCount(width, height, depth);
    // A mipCount of 0 or less leaves the loop without a pass, and the total is 0.
    const int levels = mipCount < fullCount ? mipCount : fullCount;
    const uint64_t images = static_cast<uint64_t>(arraySize) * (isCube ? 6 : 1);
    uint64_t total = 0;
    for (int level = 0; level < levels; ++level)
    {
        uint64_t bytes = 0;
        // Overflow in a single level, or in the running total, voids the whole result; a partial
        // sum is not returned.
        if (!CheckedMultiply(ComputeImageSize(width, height, format), static_cast<uint64_t>(depth), bytes) || !CheckedMultiply(bytes, images, bytes) ||
            __builtin_add_overflow(total, bytes, &total))
            return 0;
        // Halving rounds down and stops at 1, so a side of 5 goes 5, 2, 1, 1. Depth shrinks along
        // with the other sides, while the number of images stays the same on every level.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        depth = depth > 1 ? depth / 2 : 1;
    }
    return total;
}

// Joins up to three parts: the component letters or a fixed name, the bits per component or the
// compression family, and the way the values are read. RGBA8 sRGB comes from swizzle RGBA, 4 * 8 /
// 4 = 8 bits and the sRGB flag.
String GetGraphicsFormatName(GraphicsFormat format)
{
    String name;
    // The range has to be tested here, because the descriptor lookup would quietly turn an unknown
    // value into entry 0.
    if (format == kFormatNone || static_cast<uint32_t>(format) >= static_cast<uint32_t>(kGraphicsFormatCount))
    {
        name = "None";
        return name;
    }
    if (format == kFormatYUV || format == kFormatVideo)
    {
        name = "YUV";
        return name;
    }
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    if ((desc.flags & kFormatFlagPacked) != 0)
        name.AppendCString(desc.name);
    else if (IsAlphaOnlyFormat(format))
        name.AppendCString("Alpha");
    else
    {
        static constexpr char kLetters[] = {'R', 'G', 'B', 'A'};
        // Letters follow memory order, so a BGRA layout is named BGRA. The zero and one codes lie
        // above kFormatSwizzleA and add nothing, which also keeps them from indexing past the four
        // letters: R001 gives just R.
        for (FormatSwizzle code : desc.swizzle)
            if (code <= kFormatSwizzleA)
                name.push_back(kLetters[code]);
    }

    if ((desc.flags & kFormatFlagCompressed) != 0)
    {
        name.AppendCString(" Compressed ");
        name.AppendCString(desc.name);
    }
    else if ((desc.flags & kFormatFlagPacked) == 0)
    {
        const uint32_t components = desc.colorComponents + desc.alphaComponents;
        char bits[12];
        // With no components the division is skipped and the length is 0, so the unset buffer is
        // not read. Twelve characters hold the ten digits of the largest 32-bit number and the
        // terminator.
        const int length = components != 0 ? std::snprintf(bits, sizeof(bits), "%u", desc.blockSize * 8u / components) : 0;
        name.Append(bits, static_cast<size_t>(length > 0 ? length : 0));
    }

    // Depth and stencil names already say how their values are read, so no suffix is added to
    // them.
    if ((desc.flags & (kFormatFlagDepth | kFormatFlagStencil)) != 0)
        return name;
    const uint32_t flags = desc.flags;
    const bool isUnsigned = (flags & kFormatFlagUnsigned) != 0;
    const bool isSigned = (flags & kFormatFlagSigned) != 0;
    const bool isFloat = (flags & kFormatFlagFloat) != 0;
    const bool isNormalized = (flags & kFormatFlagNormalized) != 0;
    const bool isInteger = IsIntegerFormat(format);
    // The order of these tests decides the suffix. sRGB comes first because such a format may also
    // be normalized, and float comes before integer because IsIntegerFormat is true for floats
    // that are not normalized. A format matching no branch gets no suffix.
    if ((flags & kFormatFlagSRGB) != 0)
        name.AppendCString(" sRGB");
    else if (isFloat && isUnsigned)
        name.AppendCString(" UFloat");
    else if (isFloat && isSigned)
        name.AppendCString(" SFloat");
    else if (isNormalized && isUnsigned)
        name.AppendCString(" UNorm");
    else if (isNormalized && isSigned)
        name.AppendCString(" SNorm");
    else if (isInteger && isUnsigned)
        name.AppendCString(" UInt");
    else if (isInteger && isSigned)
        name.AppendCString(" SInt");
    return name;
}

void WarnFormatDecompressed(GraphicsFormat format)
{
    // Held in a local so that the characters passed to the log call live until it returns.
    const String name = GetGraphicsFormatName(format);
    LogPrintf("WARNING: %s format is not supported, decompressing texture\n", name.c_str());
}

namespace
{
// The bits are consecutive and rise with the sample count. ClampMultisampleCount depends on both:
// it shifts by the first bit and uses the position of a set bit as an index.
constexpr MultisampleEntry kMultisampleEntries[4] = {{4, 1}, {5, 2}, {6, 4}, {7, 8}};
}

// A negative index becomes a large unsigned number and so reads entry 0, one sample, like an index
// that is too high.
MultisampleEntry GetMultisampleEntry(int32_t index) { return kMultisampleEntries[static_cast<uint32_t>(index) < 4 ? index : 0]; }

int32_t GetMultisampleIndex(int32_t sampleCount)
{
    switch (sampleCount)
    {
        case 2: return 1;
        case 4: return 2;
        case 8: return 3;
        default: return 0;
    }
}

// Works out the largest count both masks allow and returns the smaller of that and the rounded
// request. A request of 6 becomes 4; if the masks share bits 4 and 5, allowed is binary 11, its
// width 2 selects entry 1, and the result is 2.
int32_t ClampMultisampleCount(int32_t requested, uint32_t capabilityMaskA, uint32_t capabilityMaskB)
{
    if (requested < 1)
        return 1;
    // The largest power of two not above the request.
    const uint32_t wanted = std::bit_floor(static_cast<uint32_t>(requested));
    // The shift binds tighter than the mask, so the common bits move down first and the lowest
    // four are kept; bit 4 of the masks ends up as bit 0.
    const uint32_t allowed = (capabilityMaskA & capabilityMaskB) >> kMultisampleEntries[0].capabilityBit & 0xF;
    // Without this exit the width of 0 minus 1 would index outside the table.
    if (allowed == 0)
        return 1;
    const uint32_t best = kMultisampleEntries[std::bit_width(allowed) - 1].sampleCount;
    return static_cast<int32_t>(best < wanted ? best : wanted);
}
namespace
{
// By render-texture format value, 0 to 27.
constexpr RenderTextureGraphicsFormats kRenderTextureGraphicsFormats[kRTFormatCount] = {
    {kFormatRGBA8_UNorm, kFormatRGBA8_SRGB}, // 0
    {kFormatRenderTextureDepth, kFormatNone}, // 1
    {kFormatRGBA16_SFloat, kFormatNone}, // 2
    {kFormatRenderTextureShadowMap, kFormatNone}, // 3
    {kFormatR5G6B5_UNorm, kFormatNone}, // 4
    {kFormatRGBA4_UNorm, kFormatNone}, // 5
    {kFormatRGB5A1_UNorm, kFormatNone}, // 6
    {kFormatRenderTextureDefault, kFormatNone}, // 7
    {kFormatRGB10A2_UNorm, kFormatNone}, // 8
    {kFormatRenderTextureDefaultHDR, kFormatNone}, // 9
    {kFormatRGBA16_UNorm, kFormatNone}, // 10
    {kFormatRGBA32_SFloat, kFormatNone}, // 11
    {kFormatRG32_SFloat, kFormatNone}, // 12
    {kFormatRG16_SFloat, kFormatNone}, // 13
    {kFormatR32_SFloat, kFormatNone}, // 14
    {kFormatR16_SFloat, kFormatNone}, // 15
    {kFormatR8_UNorm, kFormatNone}, // 16
    {kFormatRGBA32_SInt, kFormatNone}, // 17
    {kFormatRG32_SInt, kFormatNone}, // 18
    {kFormatR32_SInt, kFormatNone}, // 19
    {kFormatBGRA8_UNorm, kFormatBGRA8_SRGB}, // 20
    {kFormatVideo, kFormatNone}, // 21
    {kFormatRG11B10_UFloat, kFormatNone}, // 22
    {kFormatRG16_UNorm, kFormatNone}, // 23
    {kFormatRGBA16_UInt, kFormatNone}, // 24
    {kFormatRG8_UNorm, kFormatRG8_SRGB}, // 25
    {kFormatBGRA10XR_UNorm, kFormatBGRA10XR_SRGB}, // 26
    {kFormatBGR10XR_UNorm, kFormatBGR10XR_SRGB}, // 27
};
} // namespace

// The value itself is the row index, so the rows must stay in the order of the render-texture
// format numbers: 25 gives the RG8 pair. The result is a reference, hence the static empty pair
// for numbers outside the table.
const RenderTextureGraphicsFormats& GetRenderTextureGraphicsFormats(int renderTextureFormat)
{
    static const RenderTextureGraphicsFormats none{kFormatNone, kFormatNone};
    return renderTextureFormat < 0 || renderTextureFormat >= kRTFormatCount ? none : kRenderTextureGraphicsFormats[renderTextureFormat];
}
} // namespace morix
