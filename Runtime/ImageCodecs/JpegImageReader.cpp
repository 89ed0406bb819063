#include "Runtime/ImageCodecs/JpegImageReader.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
static_assert(JPEG_LIB_VERSION == 62, "the reader is written against the libjpeg 6.2 interface");

// What the library may hold for one picture. A progressive file keeps every coefficient of the
// picture, about 6 bytes per pixel, and a header alone can claim the largest size: past this the
// library fails the decode rather than take (and clear) gigabytes for a few bytes of file.
constexpr long kJpegReaderMemoryLimit = 512L * 1024 * 1024;

namespace
{
struct JpegReadErrorManager
{
    jpeg_error_mgr standard;
    jmp_buf jump;
};
} // namespace

// One block: the decompression structure, its error and source managers, the byte source
// and the source buffer.
struct JpegImageReader::State
{
    jpeg_decompress_struct decompress;
    JpegReadErrorManager error;
    jpeg_source_mgr source;
    void* userData;
    ImageReader::ReadFunction read;
    JOCTET buffer[JpegImageReader::kSourceBufferBytes];
};

namespace
{
[[noreturn]] void ExitJpegReadOnError(j_common_ptr common)
{
    char message[JMSG_LENGTH_MAX];
    (*common->err->format_message)(common, message);
    MORIX_LOG_ERROR("JPEG decoding failed: %s", message);
    longjmp(reinterpret_cast<JpegReadErrorManager*>(common->err)->jump, 1);
}

// The library's message output: its warnings (the library itself lets only the first of a
// stream through).
void LogJpegReadMessage(j_common_ptr common)
{
    char message[JMSG_LENGTH_MAX];
    (*common->err->format_message)(common, message);
    MORIX_LOG_WARNING("JPEG decoding: %s", message);
}

void StartJpegReadSource(j_decompress_ptr) {}
void EndJpegReadSource(j_decompress_ptr) {}

// A short fill is followed by the end-of-image code, so the library sees a complete stream
// whatever the source holds.
boolean FillJpegReadSource(j_decompress_ptr decompress)
{
    JpegImageReader::State* state = reinterpret_cast<JpegImageReader::State*>(decompress);
    size_t count = state->read(state->userData, state->buffer, JpegImageReader::kFillBytes);
    if (count > JpegImageReader::kFillBytes)
        count = JpegImageReader::kFillBytes;
    if (count < JpegImageReader::kFillBytes)
    {
        state->buffer[count++] = 0xFF;
        state->buffer[count++] = JPEG_EOI;
    }
    state->source.next_input_byte = state->buffer;
    state->source.bytes_in_buffer = count;
    return TRUE;
}

void SkipJpegReadSource(j_decompress_ptr decompress, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = decompress->src;
    size_t remaining = static_cast<size_t>(count);
    while (remaining > source->bytes_in_buffer)
    {
        remaining -= source->bytes_in_buffer;
        FillJpegReadSource(decompress);
    }
    source->next_input_byte += remaining;
    source->bytes_in_buffer -= remaining;
}

J_COLOR_SPACE JpegOutputColorSpace(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatRGB24: return JCS_RGB;
        case kTexFormatRGBA32: return JCS_EXT_RGBA;
        case kTexFormatARGB32: return JCS_EXT_ARGB;
        case kTexFormatBGR24: return JCS_EXT_BGR;
        case kTexFormatBGRA32: return JCS_EXT_BGRA;
        default: return JCS_UNKNOWN;
    }
}
} // namespace

JpegImageReader::~JpegImageReader() { DestroyLibraryState(); }

void JpegImageReader::DestroyLibraryState()
{
    State* state = GetState();
    if (state == nullptr)
        return;
    jpeg_destroy_decompress(&state->decompress);
    MORIX_FREE(kMemTexture, state);
    m_LibraryState = nullptr;
    m_LibraryCompanion = nullptr;
}

namespace
{
// The header behind the jump point; false after a library error (already logged) or for a
// header that is incomplete or too large. Nothing here allocates, so nothing is lost to a jump.
bool ReadJpegHeader(JpegImageReader::State& state, uint32_t maximumSize)
{
    if (setjmp(state.error.jump) != 0)
        return false;
    jpeg_create_decompress(&state.decompress);
    state.decompress.mem->max_memory_to_use = kJpegReaderMemoryLimit;
    state.source.next_input_byte = state.buffer;
    state.source.bytes_in_buffer = 0;
    state.source.init_source = &StartJpegReadSource;
    state.source.fill_input_buffer = &FillJpegReadSource;
    state.source.skip_input_data = &SkipJpegReadSource;
    state.source.resync_to_restart = &jpeg_resync_to_restart;
    state.source.term_source = &EndJpegReadSource;
    state.decompress.src = &state.source;
    FillJpegReadSource(&state.decompress);

    if (jpeg_read_header(&state.decompress, TRUE) != JPEG_HEADER_OK || state.decompress.image_height == 0)
    {
        MORIX_LOG_ERROR("JPEG decoding failed: the header is incomplete");
        return false;
    }
    if (state.decompress.image_width > maximumSize || state.decompress.image_height > maximumSize)
    {
        MORIX_LOG_ERROR("JPEG decoding failed: %u x %u is larger than %u x %u", state.decompress.image_width, state.decompress.image_height,
                        maximumSize, maximumSize);
        return false;
    }
    return true;
}
} // namespace

void JpegImageReader::ReadHeader()
{
    if (m_Failed)
        return;
    State* state = static_cast<State*>(MORIX_MALLOC_MAY_FAIL(kMemTexture, sizeof(State), alignof(State)));
    if (state == nullptr)
    {
        MORIX_LOG_ERROR("JPEG decoding failed: out of memory for the decoder");
        Fail();
        return;
    }
    // Zeroed, so that destroying a structure the library never created is harmless.
    std::memset(static_cast<void*>(state), 0, sizeof(State));
    m_LibraryState = state;
    m_LibraryCompanion = &state->error;
    state->decompress.err = jpeg_std_error(&state->error.standard);
    state->error.standard.error_exit = &ExitJpegReadOnError;
    state->error.standard.output_message = &LogJpegReadMessage;
    state->userData = m_UserData;
    state->read = m_Read;
    if (!ReadJpegHeader(*state, m_MaximumSize))
    {
        DestroyLibraryState();
        Fail();
        return;
    }
    m_Width = state->decompress.image_width;
    m_Height = state->decompress.image_height;
}

void JpegImageReader::Decode(void* pixels, int32_t rowBytes, bool flip, TextureFormat format)
{
    State* state = GetState();
    if (m_Failed || state == nullptr)
        return;
    // Volatile: read again after the library's error jump returns to the setjmp below.
    const volatile J_COLOR_SPACE colorSpace = JpegOutputColorSpace(format);
    const volatile uint32_t bytesPerPixel = format == kTexFormatRGB24 || format == kTexFormatBGR24 ? 3 : 4;
    if (colorSpace == JCS_UNKNOWN || !RowsHoldPixels(pixels, rowBytes, bytesPerPixel))
    {
        if (colorSpace == JCS_UNKNOWN)
            MORIX_LOG_ERROR("JPEG decoding failed: %s is no format the reader writes", GetTextureFormatName(format));
        else
            MORIX_LOG_ERROR("JPEG decoding failed: the destination rows are too short for %u pixels", m_Width);
        DestroyLibraryState();
        Fail();
        return;
    }
    if (setjmp(state->error.jump) != 0)
    {
        DestroyLibraryState();
        Fail();
        return;
    }
    state->decompress.out_color_space = colorSpace;
    jpeg_start_decompress(&state->decompress);
    // Scaling is off, so the output has the header's size; the check keeps the rows safe.
    if (state->decompress.output_width != m_Width || state->decompress.output_height != m_Height ||
        static_cast<uint32_t>(state->decompress.output_components) != bytesPerPixel)
        ERREXIT(&state->decompress, JERR_WIDTH_OVERFLOW);
    while (state->decompress.output_scanline < state->decompress.output_height)
    {
        JSAMPROW row = DestinationRow(pixels, rowBytes, flip, state->decompress.output_scanline);
        if (jpeg_read_scanlines(&state->decompress, &row, 1) != 1)
            ERREXIT(&state->decompress, JERR_INPUT_EMPTY);
    }
    jpeg_finish_decompress(&state->decompress);
    DestroyLibraryState();
}
} // namespace morix
