/*
 * Decodes a PNG through libpng in two steps, ReadHeader and then Decode, each of which can succeed
 * once per decoder. Bytes come from the caller's read function, and the State is shared between
 * the methods and the libpng callbacks. An error inside libpng is logged and jumps back to the
 * setjmp of the running method, which answers false; the destructor frees what was left behind.
 */
#include "Runtime/Platform/Linux/PngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix
{
// libpng reports errors by a long jump back into the call that started the work: every
// libpng call below sits in a function that sets the jump point first and holds no object
// with a destructor, and everything that must be freed lives in the state.
struct PngDecoder::State
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    ReadFunction read = nullptr;
    void* userData = nullptr;
    // One pointer per image row into the caller's buffer. Non-null also marks that a decode has
    // begun, which refuses a second one.
    png_bytep* rows = nullptr;
};

namespace
{
// libpng requires that an error handler does not return. The value 1 makes the setjmp test true in
// the method that set the jump point.
void ReportPngError(png_structp png, png_const_charp message)
{
    MORIX_LOG_ERROR("PNG decoding failed: %s", message);
    png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

void ReadPngBytes(png_structp png, png_bytep buffer, png_size_t size)
{
    const auto* state = static_cast<const PngDecoder::State*>(png_get_io_ptr(png));
    // A short read becomes a libpng error, so png_error does not come back and libpng never works
    // on a half-filled buffer.
    if (state->read(state->userData, buffer, size) != size)
        png_error(png, "the image data ends early");
}

// The transforms that turn any PNG into 8 bits per channel with alpha.
void RequestRGBA(png_structp png, png_infop info, bool bgra)
{
    // Type and depth are the file's own, read before any transform. A 4-bit grey image without
    // tRNS is expanded to 8 bits, turned to RGB and given alpha 255: four bytes per pixel.
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Opaque alpha is added only when neither an alpha channel nor a tRNS chunk supplies one.
    if ((colorType & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    if (bgra)
        png_set_bgr(png);
    // Interlace handling has to be requested before png_read_update_info, which fixes the
    // transforms and recomputes the row size Decode checks.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}
} // namespace

PngDecoder::PngDecoder(ReadFunction read, void* userData, uint32_t maximumSize) : m_State(MORIX_NEW(State, kMemTexture))
{
    m_State->read = read;
    m_State->userData = userData;
    m_State->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, m_State, &ReportPngError, &IgnorePngWarning);
    // With png or info null the object still exists, and ReadHeader answers false.
    if (m_State->png == nullptr)
        return;
    m_State->info = png_create_info_struct(m_State->png);
    png_set_read_fn(m_State->png, m_State, &ReadPngBytes);
    png_set_user_limits(m_State->png, maximumSize, maximumSize);
}

PngDecoder::~PngDecoder()
{
    if (m_State->png != nullptr)
        png_destroy_read_struct(&m_State->png, m_State->info != nullptr ? &m_State->info : nullptr, nullptr);
    MORIX_FREE(kMemTexture, m_State->rows);
    MORIX_DELETE(m_State, kMemTexture);
}

bool PngDecoder::ReadHeader()
{
    // Set before setjmp and not changed after it, so the pointer still has a defined value when a
    // long jump returns here.
    State* state = m_State;
    if (state->png == nullptr || state->info == nullptr || m_HeaderRead)
        return false;
    if (setjmp(png_jmpbuf(state->png)))
        return false;
    png_byte signature[8];
    if (state->read(state->userData, signature, sizeof(signature)) != sizeof(signature) ||
        png_sig_cmp(signature, 0, sizeof(signature)) != 0)
    {
        MORIX_LOG_ERROR("PNG decoding failed: the data is not a PNG image");
        return false;
    }
    // Tells libpng that the eight signature bytes are already consumed; otherwise it would look
    // for them in the data that follows.
    png_set_sig_bytes(state->png, sizeof(signature));
    png_read_info(state->png, state->info);
    m_Width = static_cast<int>(png_get_image_width(state->png, state->info));
    m_Height = static_cast<int>(png_get_image_height(state->png, state->info));
    // This is the type stored in the file, not the decoded layout; the enum's numbers equal
    // libpng's.
    m_ColorType = static_cast<ColorType>(png_get_color_type(state->png, state->info));
    m_HeaderRead = true;
    return true;
}

bool PngDecoder::Decode(uint8_t* pixels, size_t pitch, PixelFormat format)
{
    State* state = m_State;
    // Needs a successful ReadHeader. A width of 100 asks for a pitch of at least 400 bytes; a
    // larger pitch leaves the rest of each row alone.
    if (!m_HeaderRead || state->rows != nullptr || pixels == nullptr || pitch < static_cast<size_t>(m_Width) * 4)
        return false;
    state->rows = static_cast<png_bytep*>(MORIX_MALLOC(kMemTexture, sizeof(png_bytep) * static_cast<size_t>(m_Height)));
    if (state->rows == nullptr)
        return false;
    for (int row = 0; row < m_Height; ++row)
        state->rows[row] = pixels + pitch * static_cast<size_t>(row);
    if (setjmp(png_jmpbuf(state->png)))
        return false;
    RequestRGBA(state->png, state->info, format == kBGRA32);
    // Checked after the transforms, when the row size is the final one: a 16-bit RGBA row of 100
    // pixels shrinks from 800 to 400 bytes. An error here jumps to the setjmp above.
    if (png_get_rowbytes(state->png, state->info) > pitch)
        png_error(state->png, "the decoded rows are wider than the buffer");
    // Runs all interlace passes. If the stream breaks midway, the rows written so far stay in the
    // caller's buffer although the answer is false.
    png_read_image(state->png, state->rows);
    return true;
}
} // namespace morix
