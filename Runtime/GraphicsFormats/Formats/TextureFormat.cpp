/*
 * Answers questions about a format from one table built at compile time and indexed by the
 * format's value. Each row of TextureFormats.inc fills one entry, and the lookups reach it through
 * Info, which hands any value outside the table an entry of neutral defaults. Byte sizes are not
 * kept here: GetRowBytes takes them from GetBytesPerPixel. IsValidTextureFormat and
 * IsReadPixelsFormat compare the value itself and do not consult the table.
 */
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

#include <array>
#include <cstdint>

namespace morix
{
namespace
{
// The table macro pastes a row's family column onto kFamily, so these spellings must match that
// column. The values also index kFamilyNames: a family added here needs its name at the same
// position there.
enum TextureFormatFamily : uint8_t
{
    kFamilyUncompressed,
    kFamilyDXT1,
    kFamilyDXT3,
    kFamilyDXT5,
    kFamilyBC4,
    kFamilyBC5,
    kFamilyBC6H,
    kFamilyBC7,
    kFamilyCrunch,
    kFamilyPVRTC,
    kFamilyETC1,
    kFamilyATC,
    kFamilyEAC,
    kFamilyETC2,
    kFamilyASTC,
    kFamilyETC1_3DS,
};

// In the order of TextureFormatFamily.
constexpr const char* kFamilyNames[] = {"Uncompressed", "DXT1",  "DXT3", "DXT5", "BC4", "BC5",  "BC6H", "BC7",
                                        "Crunch",       "PVRTC", "ETC1", "ATC",  "EAC", "ETC2", "ASTC", "ETC1 (3DS)"};

// One bit each, so a format can carry several: kFlagHalf with kFlagHDR is 2 + 8 = 10, and HasFlag
// finds either.
enum TextureFormatFlag : uint8_t
{
    kFlagAlpha = 1,
    kFlagHalf = 2,
    kFlagFloat = 4,
    kFlagHDR = 8,
    kFlagBlock4 = 16,
};

struct TextureFormatInfo
{
    const char* displayName = nullptr;
    TextureFormatFamily family = kFamilyUncompressed;
    uint8_t flags = 0;
    uint8_t minWidth = 1;
    uint8_t minHeight = 1;
    // 0 for the format itself.
    uint8_t withAlpha = 0;
    // 0 when there is no target; GetCrunchTargetFormat then returns the format it was given.
    uint8_t crunchTarget = 0;
};

constexpr std::array<TextureFormatInfo, kTextureFormatCount> BuildTextureFormatTable()
{
    // The include below expands inside this function, so its flags column can use these letters.
    // The void casts after it keep a letter that no row uses from raising a warning.
    constexpr uint8_t A = kFlagAlpha, H = kFlagHalf, F = kFlagFloat, R = kFlagHDR, B = kFlagBlock4;
    // Value-initialised, so an index without a row, such as 0, keeps the member defaults and
    // answers like kNoFormat.
    std::array<TextureFormatInfo, kTextureFormatCount> table{};
#define MORIX_TEXTURE_FORMAT(value, name, displayName, size, blockBytes, blockWidth, blockHeight, family, flags, minWidth, minHeight,      \
                             withAlpha, crunchTarget)                                                                                      \
    table[value] =                                                                                                                         \
        TextureFormatInfo{displayName, kFamily##family, static_cast<uint8_t>(flags), minWidth, minHeight, withAlpha, crunchTarget};
#include "Runtime/GraphicsFormats/Formats/TextureFormats.inc"
#undef MORIX_TEXTURE_FORMAT
    (void)A, (void)H, (void)F, (void)R, (void)B;
    return table;
}

constexpr std::array<TextureFormatInfo, kTextureFormatCount> kTextureFormats = BuildTextureFormatTable();
constexpr TextureFormatInfo kNoFormat{};

constexpr const TextureFormatInfo& Info(TextureFormat format)
{
    // The unsigned cast folds both bounds into one test: -1 becomes 4294967295 and falls to
    // kNoFormat, as 1000 to 1002 do.
    return static_cast<uint32_t>(format) < static_cast<uint32_t>(kTextureFormatCount) ? kTextureFormats[format] : kNoFormat;
}

constexpr bool HasFlag(TextureFormat format, uint8_t flag) { return (Info(format).flags & flag) != 0; }
} // namespace

int32_t GetRowBytes(int32_t width, TextureFormat format)
{
    // Multiplied in 64 bits so that overflow can be seen: 600,000,000 pixels of 4 bytes are
    // 2,400,000,000, above INT32_MAX, and give 0. A negative width gives a negative result.
    const int64_t bytes = static_cast<int64_t>(width) * GetBytesPerPixel(format);
    return bytes >= INT32_MIN && bytes <= INT32_MAX ? static_cast<int32_t>(bytes) : 0;
}

int GetImagePaddingBytes(TextureFormat) { return 16; }

bool IsValidTextureFormat(TextureFormat format)
{
    // Two ranges, because the values between kTexFormatATCRGBA and kTexFormatEACR name no texture
    // format.
    return (format >= kTexFormatAlpha8 && format <= kTexFormatATCRGBA) || (format >= kTexFormatEACR && format <= kTexFormatCrunchedETC2);
}

bool IsCompressedTextureFormat(TextureFormat format)
{
    const TextureFormatFamily family = Info(format).family;
    return family != kFamilyUncompressed && family != kFamilyETC1_3DS;
}

bool IsCrunchedTextureFormat(TextureFormat format) { return Info(format).family == kFamilyCrunch; }

bool HasAlphaTextureFormat(TextureFormat format) { return HasFlag(format, kFlagAlpha); }
bool IsHalfTextureFormat(TextureFormat format) { return HasFlag(format, kFlagHalf); }
bool IsFloatTextureFormat(TextureFormat format) { return HasFlag(format, kFlagFloat); }
bool IsHDRTextureFormat(TextureFormat format) { return HasFlag(format, kFlagHDR); }

bool IsReadPixelsFormat(TextureFormat format, int32_t rendererKind)
{
    switch (format)
    {
        case kTexFormatRGB24:
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatARGBFloat:
        case kTexFormatRGBAHalf:
        case kTexFormatRGBAFloat: return true;
        // The OpenGL ES renderers and kind 16 read single-channel targets back.
        case kTexFormatAlpha8: return rendererKind == 8 || rendererKind == 11 || rendererKind == 16;
        default: return false;
    }
}

int GetTextureFormatBlockAlignment(TextureFormat format) { return HasFlag(format, kFlagBlock4) ? 4 : 1; }
int GetMinimumTextureSize(TextureFormat format) { return Info(format).minWidth; }
int GetMinimumTextureWidth(TextureFormat format) { return Info(format).minWidth; }
int GetMinimumTextureHeight(TextureFormat format) { return Info(format).minHeight; }

TextureFormat GetTextureFormatWithAlpha(TextureFormat format)
{
    // 0 can mark "no other format" because kTexFormatNone is never a useful answer.
    const uint8_t withAlpha = Info(format).withAlpha;
    return withAlpha != 0 ? static_cast<TextureFormat>(withAlpha) : format;
}

TextureFormat GetCrunchTargetFormat(TextureFormat format)
{
    const uint8_t target = Info(format).crunchTarget;
    return target != 0 ? static_cast<TextureFormat>(target) : format;
}

const char* GetTextureFormatName(TextureFormat format)
{
    const char* name = Info(format).displayName;
    return name != nullptr ? name : "Unsupported";
}

// Needs no bounds test: Info always yields an entry, and values without a format have family 0,
// "Uncompressed".
const char* GetTextureFormatFamilyName(TextureFormat format) { return kFamilyNames[Info(format).family]; }

const char* GetColorSpaceName(TextureColorSpace space)
{
    switch (space)
    {
        case kTexColorSpaceLinear: return "Linear";
        case kTexColorSpaceSRGB: return "sRGB";
        default: return "Unsupported";
    }
}
} // namespace morix
