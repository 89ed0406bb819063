#pragma once
// The PNG reader over libpng. Decode writes 8-bit pixels in one of three orders: ARGB32,
// RGBA32 or BGRA32 (any other format fails the reader). Every PNG becomes 8-bit RGB with
// alpha: 16-bit channels are stripped, palettes and grey expanded, a transparency chunk
// becomes alpha and opaque images get alpha 255. An image whose file gives a gamma (an sRGB
// chunk counts as 1/2.2) is corrected towards a screen gamma of 2.0; one without is left as
// stored. CRC errors in IDAT and IEND are ignored (IHDR and PLTE ones still fail the read,
// damaged ancillary chunks are skipped); warnings are dropped.
//
// Threads: see ImageReader.h.

#include "Runtime/ImageCodecs/ImageReader.h"

struct png_struct_def;

namespace morix
{
class PngImageReader : public ImageReader
{
public:
    // The colour types of the PNG header.
    enum ColorType : int32_t
    {
        kColorTypeGray = 0,
        kColorTypeRGB = 2,
        kColorTypePalette = 3,
        kColorTypeGrayAlpha = 4,
        kColorTypeRGBAlpha = 6,
    };

    PngImageReader() = default;
    ~PngImageReader() override;

    void ReadHeader() override;
    void Decode(void* pixels, int32_t rowBytes, bool flip, TextureFormat format) override;

    // The header's colour type (kColorTypeGray before a header was read).
    ColorType GetColorType() const { return m_ColorType; }

private:
    // libpng's read function: the reader's byte source, a short read raising "Read Error".
    static void ReadFromSource(png_struct_def* png, uint8_t* destination, size_t count);
    void DestroyLibraryState();
    // The transforms and the row reads; a libpng error jumps out of it.
    void DecodeRows(void* pixels, int32_t rowBytes, bool flip, TextureFormat format);

    // False for every read: a damaged image-data CRC costs the picture nothing worth refusing
    // it for (libpng still fails IHDR and PLTE CRC errors and skips damaged ancillary chunks).
    bool m_StrictCrc = false;
    ColorType m_ColorType = kColorTypeGray;
    // The row-pointer array of a decode, kept here so that a library error can free it.
    uint8_t** m_Rows = nullptr;
};
} // namespace morix
