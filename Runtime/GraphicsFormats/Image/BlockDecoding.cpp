/*
 * Decodes DXT and BC4 to BC7 images on the CPU in blocks of 4 x 4 pixels. DecompressTextureImage
 * turns the extents into block counts and picks the decoder for the format. The DXT, BC4 and BC5
 * decoders share DecodeRGBA32BlockLoop, which walks the tightly packed source blocks row by row,
 * has a lambda decode each into 16 words and stores them at the destination's pitch. BC6H and BC7
 * go to DecodeBC6HImage and DecodeBC7Image instead. The caller provides a source holding every
 * block and a destination with room for whole blocks.
 */
#include "Runtime/GraphicsFormats/Image/BlockDecoding.h"

#include <cstring>

#include "Runtime/GraphicsFormats/Formats/BC6HBC7Decoding.h"

namespace morix
{
namespace
{
// Assembled from single bytes, so the source needs no alignment and the result does not depend on
// the host's byte order.
uint32_t LoadLittle16(const uint8_t* bytes) { return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8; }

// How a colour block's palette is read. DXT1 blocks with c0 <= c1 hold three colours and black in
// entry 3; DXT1 is an RGB format without alpha, so that black is opaque, as a device's RGB DXT1
// format samples it. The colour half of DXT3 and DXT5 always holds four colours, whatever the
// order of its endpoints, as the GPU decodes them.
enum class ColorMode
{
    ThreeColorAllowed,
    FourColorOnly,
};

// The four RGBA32 entries of a colour block, each as a little-endian word (R lowest), alpha 255.
void DecodeColorPalette(const uint8_t* block, ColorMode mode, uint32_t palette[4])
{
    const uint32_t c0 = LoadLittle16(block), c1 = LoadLittle16(block + 2);
    uint32_t e0[3], e1[3];
    const uint32_t r0 = (c0 >> 11) & 31, g0 = (c0 >> 5) & 63, b0 = c0 & 31;
    const uint32_t r1 = (c1 >> 11) & 31, g1 = (c1 >> 5) & 63, b1 = c1 & 31;
    // Widens 5 and 6 bits to 8 by repeating the top bits in the low ones, so that full scale stays
    // full: 31 gives 248 | 7 = 255, where a plain shift would stop at 248. A middle value of 16
    // gives 128 | 4 = 132.
    e0[0] = (r0 << 3) | (r0 >> 2), e0[1] = (g0 << 2) | (g0 >> 4), e0[2] = (b0 << 3) | (b0 >> 2);
    e1[0] = (r1 << 3) | (r1 >> 2), e1[1] = (g1 << 2) | (g1 >> 4), e1[2] = (b1 << 3) | (b1 >> 2);
    // The order of the packed 16-bit endpoints is itself the mode signal, so they are compared
    // before widening. With c0 = 0xF800 (red) and c1 = 0x001F (blue), entries 2 and 3 are (170, 0,
    // 85) and (85, 0, 170). Swapped in a DXT1 block, they are (127, 0, 127) and black.
    const bool fourColors = mode == ColorMode::FourColorOnly || c0 > c1;
    uint32_t e2[3], e3[3];
    for (int c = 0; c < 3; ++c)
    {
        if (fourColors)
        {
            e2[c] = (2 * e0[c] + e1[c]) / 3;
            e3[c] = (e0[c] + 2 * e1[c]) / 3;
        }
        else
        {
            e2[c] = (e0[c] + e1[c]) >> 1;
            e3[c] = 0;
        }
    }
    palette[0] = e0[0] | e0[1] << 8 | e0[2] << 16 | 0xFF000000u;
    palette[1] = e1[0] | e1[1] << 8 | e1[2] << 16 | 0xFF000000u;
    palette[2] = e2[0] | e2[1] << 8 | e2[2] << 16 | 0xFF000000u;
    palette[3] = e3[0] | e3[1] << 8 | e3[2] << 16 | 0xFF000000u;
}

// The 16 colours of a colour block as RGBA32 words in raster order.
void DecodeColorBlock(const uint8_t* block, ColorMode mode, uint32_t pixels[16])
{
    uint32_t palette[4];
    DecodeColorPalette(block, mode, palette);
    for (int row = 0; row < 4; ++row)
    {
        // One byte per row, two bits per pixel, the leftmost pixel in the lowest bits: 0xE4
        // selects entries 0, 1, 2, 3 from left to right.
        const uint32_t bits = block[4 + row];
        for (int i = 0; i < 4; ++i)
            pixels[row * 4 + i] = palette[(bits >> (2 * i)) & 3];
    }
}

// The 16 values of an alpha block (DXT5 alpha, a BC4 block, a BC5 channel) in raster order.
void DecodeAlphaBlock(const uint8_t* block, uint8_t values[16])
{
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t palette[8] = {a0, a1};
    // Endpoint order picks the palette. With a0 > a1 six values are interpolated: 255 and 0 give
    // 219 for k = 1. Otherwise, equal endpoints included, four are interpolated and entries 6 and
    // 7 are fixed at 0 and 255: 0 and 255 give 51 for k = 1. The added 3 and 2 round the divisions
    // to nearest.
    if (a0 > a1)
        for (uint32_t k = 1; k <= 6; ++k)
            palette[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
    else
    {
        for (uint32_t k = 1; k <= 4; ++k)
            palette[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    // The sixteen 3-bit indices fill 48 bits and cross byte borders, so the six bytes are joined
    // into one word first; pixel 0 has the lowest three bits.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        values[i] = static_cast<uint8_t>(palette[(bits >> (3 * i)) & 7]);
}

// The pitch counts pixels, not bytes; the last factor of 4 converts. For bx 3, by 1, y 2 and pitch
// 16 the offset is (6 * 16 + 12) * 4 = 432. All 16 pixels are written even where the image ends
// inside the block, so a 6 x 6 image touches 8 x 8 pixels.
void StoreRGBA32Block(uint8_t* destination, int32_t bx, int32_t by, int32_t pitch, const uint32_t pixels[16])
{
    for (int y = 0; y < 4; ++y)
    {
        uint8_t* row =
            destination + ((static_cast<uint64_t>(by) * 4 + y) * static_cast<uint64_t>(pitch) + static_cast<uint64_t>(bx) * 4) * 4;
        std::memcpy(row, pixels + y * 4, 16);
    }
}

// The pixel array is reused from block to block, so decode must set all 16 words each time. The
// source advances by blockBytes with no gap between block rows.
template<typename DecodeBlock>
void DecodeRGBA32BlockLoop(int32_t blocksX, int32_t blocksY, int32_t pitch, const uint8_t* source, uint8_t* destination,
                           uint32_t blockBytes, DecodeBlock decode)
{
    uint32_t pixels[16];
    for (int32_t by = 0; by < blocksY; ++by)
        for (int32_t bx = 0; bx < blocksX; ++bx, source += blockBytes)
        {
            decode(source, pixels);
            StoreRGBA32Block(destination, bx, by, pitch, pixels);
        }
}
} // namespace

void DecodeDXT1Blocks(int32_t blocksX, int32_t blocksY, int32_t destinationPitchInPixels, const uint8_t* source, uint8_t* destination)
{
    DecodeRGBA32BlockLoop(blocksX, blocksY, destinationPitchInPixels, source, destination, 8,
                          [](const uint8_t* block, uint32_t pixels[16]) { DecodeColorBlock(block, ColorMode::ThreeColorAllowed, pixels); });
}

void DecodeDXT3Blocks(int32_t blocksX, int32_t blocksY, int32_t destinationPitchInPixels, const uint8_t* source, uint8_t* destination)
{
    DecodeRGBA32BlockLoop(blocksX, blocksY, destinationPitchInPixels, source, destination, 16,
                          [](const uint8_t* block, uint32_t pixels[16]) {
                              // The colour half comes first because it sets alpha to 255 in every
                              // word; the loop below then replaces just the top byte.
                              DecodeColorBlock(block + 8, ColorMode::FourColorOnly, pixels);
                              for (int row = 0; row < 4; ++row)
                              {
                                  // Each row has four 4-bit alphas, the leftmost lowest.
                                  // Multiplying by 17 spreads 0 to 15 over 0 to 255: 8 becomes 136
                                  // and 15 becomes 255.
                                  const uint32_t alphas = LoadLittle16(block + 2 * row);
                                  for (int i = 0; i < 4; ++i)
                                      pixels[row * 4 + i] = (pixels[row * 4 + i] & 0x00FFFFFFu) | (((alphas >> (4 * i)) & 15) * 17) << 24;
                              }
                          });
}

void DecodeDXT5Blocks(int32_t blocksX, int32_t blocksY, int32_t destinationPitchInPixels, const uint8_t* source, uint8_t* destination)
{
    DecodeRGBA32BlockLoop(blocksX, blocksY, destinationPitchInPixels, source, destination, 16,
                          [](const uint8_t* block, uint32_t pixels[16]) {
                              DecodeColorBlock(block + 8, ColorMode::FourColorOnly, pixels);
                              uint8_t alphas[16];
                              // The alpha half is the block's first 8 bytes, with the same layout
                              // as a BC4 block.
                              DecodeAlphaBlock(block, alphas);
                              for (int i = 0; i < 16; ++i)
                                  pixels[i] = (pixels[i] & 0x00FFFFFFu) | static_cast<uint32_t>(alphas[i]) << 24;
                          });
}

void DecodeBC4BC5Blocks(int32_t blocksX, int32_t blocksY, int32_t destinationPitchInPixels, const uint8_t* source, uint8_t* destination,
                        bool twoChannels)
{
    DecodeRGBA32BlockLoop(blocksX, blocksY, destinationPitchInPixels, source, destination, twoChannels ? 16 : 8,
                          [twoChannels](const uint8_t* block, uint32_t pixels[16]) {
                              // Green starts at zero so that a BC4 block, which has no second
                              // channel, yields red alone. Blue and alpha are 0 in both cases.
                              uint8_t red[16], green[16] = {};
                              DecodeAlphaBlock(block, red);
                              if (twoChannels)
                                  DecodeAlphaBlock(block + 8, green);
                              for (int i = 0; i < 16; ++i)
                                  pixels[i] = static_cast<uint32_t>(red[i]) | static_cast<uint32_t>(green[i]) << 8;
                          });
}

void DecodeBC6HBlocks(int32_t blocksX, int32_t blocksY, int32_t destinationPitchInPixels, const uint8_t* source, uint8_t* destination,
                      TextureFormat outputFormat)
{
    DecodeBC6HImage(blocksX, blocksY, destinationPitchInPixels, source, destination, outputFormat);
}

void DecodeBC7Blocks(int32_t blocksX, int32_t blocksY, int32_t destinationPitchInPixels, const uint8_t* source, uint8_t* destination)
{
    DecodeBC7Image(blocksX, blocksY, destinationPitchInPixels, source, destination);
}

// Lists the same formats as the switch in DecompressTextureImage; keep the two in step, or a
// format reported here would make the decoder return false.
bool IsSoftwareDecodableFormat(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatDXT1:
        case kTexFormatDXT3:
        case kTexFormatDXT5:
        case kTexFormatBC4:
        case kTexFormatBC5:
        case kTexFormatBC6H:
        case kTexFormatBC7: return true;
        default: return false;
    }
}

bool DecompressTextureImage(TextureFormat format, TextureFormat bc6hOutputFormat, int32_t width, int32_t height, const uint8_t* source,
                            int32_t destinationPitchInPixels, int32_t /*destinationHeight*/, uint8_t* destination)
{
    // Rounds up to whole blocks: a width of 5 gives 2 blocks, and a side of 0 gives none, so
    // nothing is decoded though a known format still returns true.
    const int32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    switch (format)
    {
        case kTexFormatDXT1: DecodeDXT1Blocks(blocksX, blocksY, destinationPitchInPixels, source, destination); return true;
        case kTexFormatDXT3: DecodeDXT3Blocks(blocksX, blocksY, destinationPitchInPixels, source, destination); return true;
        case kTexFormatDXT5: DecodeDXT5Blocks(blocksX, blocksY, destinationPitchInPixels, source, destination); return true;
        case kTexFormatBC4: DecodeBC4BC5Blocks(blocksX, blocksY, destinationPitchInPixels, source, destination, false); return true;
        case kTexFormatBC5: DecodeBC4BC5Blocks(blocksX, blocksY, destinationPitchInPixels, source, destination, true); return true;
        case kTexFormatBC6H:
            // The one format whose output layout the caller chooses; bc6hOutputFormat is ignored
            // for the others.
            DecodeBC6HBlocks(blocksX, blocksY, destinationPitchInPixels, source, destination, bc6hOutputFormat);
            return true;
        case kTexFormatBC7: DecodeBC7Blocks(blocksX, blocksY, destinationPitchInPixels, source, destination); return true;
        // An unhandled format returns false before anything is written, so the destination keeps
        // its contents.
        default: return false;
    }
}

// Differs from the overload above by one ignored integer before the source, and forwards the rest
// unchanged.
bool DecompressTextureImage(TextureFormat format, TextureFormat bc6hOutputFormat, int32_t width, int32_t height, int32_t /*unused*/,
                            const uint8_t* source, int32_t destinationPitchInPixels, int32_t destinationHeight, uint8_t* destination)
{
    return DecompressTextureImage(format, bc6hOutputFormat, width, height, source, destinationPitchInPixels, destinationHeight,
                                  destination);
}
} // namespace morix
