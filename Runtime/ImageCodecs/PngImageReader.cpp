/*
 * Reads a PNG through libpng in two steps and delivers rows of four 8-bit channels. ReadHeader
 * creates the library structures and takes the size and colour type; Decode picks the transforms,
 * reads the rows into the caller's memory and destroys the structures. The structures live in
 * members between the two calls, so Decode does nothing without a successful header read, nor when
 * called a second time. A libpng error jumps back to the method that is running, which frees
 * everything and fails the reader.
 */
#include "Runtime/ImageCodecs/PngImageReader.h"

#include <png.h>

#include <csetjmp>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// The libpng version the reader asks for; libpng accepts any 1.6 release for it.
constexpr char kPngReaderLibraryVersion[] = "1.6.10";
constexpr double kPngReaderScreenGamma = 2.0;

// libpng's errors end here: logged, then back to the reader's jump point, so no error ever
// ends the process.
[[noreturn]] void ReportPngReadError(png_structp png, png_const_charp message)
{
    MORIX_LOG_ERROR("PNG decoding failed: %s", message);
    png_longjmp(png, 1);
}

void IgnorePngReadWarning(png_structp, png_const_charp) {}
} // namespace

// libpng asks for exact counts and its read function returns nothing, so a short read can only be
// reported through png_error, which does not return.
void PngImageReader::ReadFromSource(png_structp png, uint8_t* destination, size_t count)
{
    PngImageReader* reader = static_cast<PngImageReader*>(png_get_io_ptr(png));
    if (reader->ReadBytes(destination, count) < count)
        png_error(png, "Read Error");
}

PngImageReader::~PngImageReader() { DestroyLibraryState(); }

// Also frees the row table, because an error during the row reads jumps past the code in
// DecodeRows that would free it. The members are reset so that the destructor does not free them
// again after a decode or a failure.
void PngImageReader::DestroyLibraryState()
{
    MORIX_FREE(kMemTexture, m_Rows);
    m_Rows = nullptr;
    png_structp png = static_cast<png_structp>(m_LibraryState);
    png_infop info = static_cast<png_infop>(m_LibraryCompanion);
    if (png != nullptr)
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    m_LibraryState = nullptr;
    m_LibraryCompanion = nullptr;
}

void PngImageReader::ReadHeader()
{
    if (m_Failed)
        return;
    png_structp png = png_create_read_struct(kPngReaderLibraryVersion, nullptr, &ReportPngReadError, &IgnorePngReadWarning);
    if (png == nullptr)
    {
        MORIX_LOG_ERROR("PNG decoding failed: the library refused to start");
        Fail();
        return;
    }
    m_LibraryState = png;
    png_infop info = png_create_info_struct(png);
    m_LibraryCompanion = info;
    if (info == nullptr)
    {
        MORIX_LOG_ERROR("PNG decoding failed: the library refused to start");
        DestroyLibraryState();
        Fail();
        return;
    }
    if (setjmp(png_jmpbuf(png)) != 0)
    {
        DestroyLibraryState();
        Fail();
        return;
    }
    png_set_read_fn(png, this, &PngImageReader::ReadFromSource);
    // A picture wider or higher than m_MaximumSize raises an error in png_read_info and lands at
    // the jump point above.
    png_set_user_limits(png, m_MaximumSize, m_MaximumSize);
    png_read_info(png, info);
    m_Width = png_get_image_width(png, info);
    m_Height = png_get_image_height(png, info);
    m_ColorType = static_cast<ColorType>(png_get_color_type(png, info));
}

void PngImageReader::Decode(void* pixels, int32_t rowBytes, bool flip, TextureFormat format)
{
    if (m_Failed || m_LibraryState == nullptr)
        return;
    if (format != kTexFormatARGB32 && format != kTexFormatBGRA32 && format != kTexFormatRGBA32)
    {
        MORIX_LOG_ERROR("PNG decoding failed: %s is no format the reader writes", GetTextureFormatName(format));
        DestroyLibraryState();
        Fail();
        return;
    }
    if (!RowsHoldPixels(pixels, rowBytes, 4))
    {
        MORIX_LOG_ERROR("PNG decoding failed: the destination rows are too short for %u pixels", m_Width);
        DestroyLibraryState();
        Fail();
        return;
    }
    // The jump point of ReadHeader ended with its stack frame, so a new one is needed before
    // DecodeRows makes any libpng call.
    if (setjmp(png_jmpbuf(static_cast<png_structp>(m_LibraryState))) != 0)
    {
        DestroyLibraryState();
        Fail();
        return;
    }
    DecodeRows(pixels, rowBytes, flip, format);
    DestroyLibraryState();
}

void PngImageReader::DecodeRows(void* pixels, int32_t rowBytes, bool flip, TextureFormat format)
{
    png_structp png = static_cast<png_structp>(m_LibraryState);
    png_infop info = static_cast<png_infop>(m_LibraryCompanion);
    // These describe the file; png_read_update_info later changes info to describe the output, so
    // they are read first.
    const int bitDepth = png_get_bit_depth(png, info);
    const int colorType = png_get_color_type(png, info);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;

    // An opaque pixel with red 1, green 2, blue 3 comes out as 255 1 2 3 for ARGB32, 3 2 1 255 for
    // BGRA32 and 1 2 3 255 for RGBA32. The filler applies to rows without alpha; where a
    // transparency chunk supplies alpha, libpng leaves it out.
    if (format == kTexFormatARGB32)
    {
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
        png_set_swap_alpha(png);
    }
    else if (format == kTexFormatBGRA32)
    {
        png_set_bgr(png);
        if (!hasAlpha)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    else if (!hasAlpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);

    // Keeps the high byte of each sample: 0x12FF becomes 0x12.
    png_set_strip_16(png);
    // Gives pixels of 1, 2 or 4 bits a byte each.
    png_set_packing(png);
    // Set after the header was read, so it acts on the chunks from the image data onwards.
    if (!m_StrictCrc)
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);

    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    // Scales to the full range: a 2-bit grey of 2 becomes 170, a 1-bit grey of 1 becomes 255.
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth <= 7)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0)
        png_set_tRNS_to_alpha(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);

    double fileGamma = 0.0;
    // The samples are raised to 1 / (file gamma * screen gamma). A file gamma of 1/2.2 gives an
    // exponent of 1.1, so 128 becomes about 119; a file gamma of 0.5 changes nothing.
    if (png_get_gAMA(png, info, &fileGamma) != 0)
        png_set_gamma(png, kPngReaderScreenGamma, fileGamma);

    // Seven passes for an interlaced file, otherwise one. Each pass goes over the same row table,
    // so later passes fill in the pixels still missing.
    const int passes = png_set_interlace_handling(png);
    // Fixes the output layout, so it has to follow every transform and precede the row size check.
    png_read_update_info(png, info);
    // Every path above ends in four 8-bit channels; anything else would overrun the rows.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(m_Width) * 4)
        png_error(png, "the decoded rows are not 4 bytes per pixel");

    m_Rows = static_cast<uint8_t**>(MORIX_MALLOC(kMemTexture, sizeof(uint8_t*) * m_Height));
    if (m_Rows == nullptr)
        png_error(png, "out of memory for the row table");
    for (uint32_t row = 0; row < m_Height; ++row)
        m_Rows[row] = DestinationRow(pixels, rowBytes, flip, row);
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, m_Rows, nullptr, m_Height);
    MORIX_FREE(kMemTexture, m_Rows);
    m_Rows = nullptr;
    // Reads on to the end of the file; an error there still fails the reader although the pixels
    // are already written.
    png_read_end(png, nullptr);
}
} // namespace morix
