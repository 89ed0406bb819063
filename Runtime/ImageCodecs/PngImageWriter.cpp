/*
 * Writes 8-bit RGB or RGBA rows as a PNG through libpng, passing the bytes to the caller's write
 * function as the library produces them. WritePNG checks the arguments, owns the library
 * structures and sets the jump point; WritePngRows makes the calls that encode. A library error or
 * a refused write jumps back to WritePNG, which frees the structures and returns false. Output
 * already written is not taken back.
 */
#include "Runtime/ImageCodecs/ImageWriters.h"

#include <png.h>

#include <csetjmp>

#include "Foundation/Logging/Log.h"

namespace morix
{
namespace
{
constexpr char kPngWriterLibraryVersion[] = "1.6.10";
constexpr int kPngWriterCompressionLevel = 1;

struct PngWriteTarget
{
    void* output;
    ImageWriteFunction write;
};

[[noreturn]] void ReportPngWriteError(png_structp png, png_const_charp message)
{
    MORIX_LOG_ERROR("PNG encoding failed: %s", message);
    png_longjmp(png, 1);
}

void ReportPngWriteWarning(png_structp, png_const_charp message) { MORIX_LOG_WARNING("PNG encoding: %s", message); }

void WritePngTargetBytes(png_structp png, png_bytep bytes, png_size_t count)
{
    const PngWriteTarget* target = static_cast<const PngWriteTarget*>(png_get_io_ptr(png));
    // The callback has no return value, so a refused write is raised as a libpng error, which logs
    // it and jumps.
    if (!target->write(target->output, bytes, count))
        png_error(png, "the output cannot grow");
}

// Does nothing, but has to be given: without it libpng would install its own flush, which treats
// the target as a stdio file.
void FlushPngTarget(png_structp) {}

// libpng's calls live here, behind the caller's jump point; the structures are the caller's.
void WritePngRows(png_structp png, png_infop info, const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                  TextureFormat format)
{
    // Level 1 is zlib's fastest, at the price of larger files.
    png_set_compression_level(png, kPngWriterCompressionLevel);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 format == kTexFormatRGB24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Goes from the last row in memory to the first: a height of 3 writes rows 2, 1, 0.
    for (int32_t row = height - 1; row >= 0; --row)
        png_write_row(png, pixels + static_cast<intptr_t>(row) * rowBytes);
    png_write_end(png, nullptr);
}
} // namespace

bool WritePNG(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* output,
              ImageWriteFunction write)
{
    // Any format but RGB24 counts as four bytes and is written as red, green, blue, alpha; nothing
    // here reorders channels.
    const int32_t bytesPerPixel = format == kTexFormatRGB24 ? 3 : 4;
    if (pixels == nullptr || width <= 0 || height <= 0 ||
        (rowBytes < 0 ? -static_cast<int64_t>(rowBytes) : rowBytes) < static_cast<int64_t>(width) * bytesPerPixel)
    {
        MORIX_LOG_ERROR("PNG encoding failed: no pixels of %d x %d in rows of %d bytes", width, height, rowBytes);
        return false;
    }
    PngWriteTarget target{output, write};
    png_structp png = png_create_write_struct(kPngWriterLibraryVersion, nullptr, &ReportPngWriteError, &ReportPngWriteWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // png and info do not change after this point, so both are still valid for the cleanup after a
    // jump.
    if (setjmp(png_jmpbuf(png)) != 0)
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &target, &WritePngTargetBytes, &FlushPngTarget);
    WritePngRows(png, info, static_cast<const uint8_t*>(pixels), width, height, rowBytes, format);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace morix
