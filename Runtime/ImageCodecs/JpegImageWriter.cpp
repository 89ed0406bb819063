/*
 * Compresses rows of 8-bit RGB with libjpeg and passes the stream to the caller's write function
 * in full blocks plus one remainder. WriteJPEG checks the arguments, owns the state and its
 * buffer, and runs the compression behind a jump point. Library errors and refused blocks come
 * back there by longjmp, so all cleanup sits in one place. Rows go out from the last in memory to
 * the first, so pixels stored bottom row first give an upright picture.
 */
#include "Runtime/ImageCodecs/ImageWriters.h"

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
constexpr size_t kJpegWriteBufferBytes = 65535;

// The compression structure with its managers and the output buffer; the jump point takes
// library errors and failed writes back to WriteJPEG.
struct JpegWriteState
{
    jpeg_compress_struct compress;
    jpeg_error_mgr error;
    jmp_buf jump;
    jpeg_destination_mgr destination;
    JOCTET* buffer;
    // What is left in the buffer after the last full block; set when compression ends and written
    // by WriteJPEG.
    size_t pendingBytes;
    void* output;
    ImageWriteFunction write;
};

JpegWriteState* GetJpegWriteState(j_common_ptr common)
{
    // The compression structure is the state's first member.
    return reinterpret_cast<JpegWriteState*>(common);
}

// The library expects error_exit not to return, so the message is logged first and the jump then
// abandons the compression.
[[noreturn]] void ExitJpegWriteOnError(j_common_ptr common)
{
    char message[JMSG_LENGTH_MAX];
    (*common->err->format_message)(common, message);
    MORIX_LOG_ERROR("JPEG encoding failed: %s", message);
    longjmp(GetJpegWriteState(common)->jump, 1);
}

void LogJpegWriteMessage(j_common_ptr common)
{
    char message[JMSG_LENGTH_MAX];
    (*common->err->format_message)(common, message);
    MORIX_LOG_WARNING("JPEG encoding: %s", message);
}

void StartJpegWriteDestination(j_compress_ptr compress)
{
    JpegWriteState* state = GetJpegWriteState(reinterpret_cast<j_common_ptr>(compress));
    state->destination.next_output_byte = state->buffer;
    state->destination.free_in_buffer = kJpegWriteBufferBytes;
}

// The library calls this with the whole buffer full, whatever free_in_buffer says.
boolean EmptyJpegWriteDestination(j_compress_ptr compress)
{
    JpegWriteState* state = GetJpegWriteState(reinterpret_cast<j_common_ptr>(compress));
    if (!state->write(state->output, state->buffer, kJpegWriteBufferBytes))
    {
        MORIX_LOG_ERROR("JPEG encoding failed: the output cannot grow");
        // Skips the library's frames; what they allocated still hangs on the compression structure
        // and is released by jpeg_destroy_compress.
        longjmp(state->jump, 1);
    }
    state->destination.next_output_byte = state->buffer;
    state->destination.free_in_buffer = kJpegWriteBufferBytes;
    // FALSE would tell the library to suspend, and CompressJpegRows has no code to resume a row.
    return TRUE;
}

// The rest is handed over once compression has finished.
void EndJpegWriteDestination(j_compress_ptr compress)
{
    JpegWriteState* state = GetJpegWriteState(reinterpret_cast<j_common_ptr>(compress));
    // With 65000 bytes still free this leaves 65535 - 65000 = 535 bytes to write.
    state->pendingBytes = kJpegWriteBufferBytes - state->destination.free_in_buffer;
}

void CompressJpegRows(JpegWriteState* state, const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t quality)
{
    jpeg_compress_struct* compress = &state->compress;
    // Creation clears the structure except for the error manager, so err is set before this call
    // and dest after it.
    jpeg_create_compress(compress);
    compress->dest = &state->destination;
    compress->image_width = static_cast<JDIMENSION>(width);
    compress->image_height = static_cast<JDIMENSION>(height);
    compress->input_components = 3;
    compress->in_color_space = JCS_RGB;
    // Derives its settings from in_color_space, which therefore comes first; it also sets a
    // default quality, which the next call replaces.
    jpeg_set_defaults(compress);
    // A quality of 130 becomes 100. FALSE lets low qualities use quantisation steps above 255,
    // which baseline JPEG does not allow.
    jpeg_set_quality(compress, std::clamp(quality, 0, 100), FALSE);
    jpeg_start_compress(compress, TRUE);
    for (int32_t row = height - 1; row >= 0; --row)
    {
        // The offset is widened before the multiplication, so big pictures do not overflow 32 bits
        // and a negative rowBytes steps backwards.
        JSAMPROW rowPointer = const_cast<JSAMPROW>(pixels + static_cast<intptr_t>(row) * rowBytes);
        jpeg_write_scanlines(compress, &rowPointer, 1);
    }
    jpeg_finish_compress(compress);
}
// The compression behind the jump point; false after a library error or a refused write.
bool CompressJpegGuarded(JpegWriteState* state, const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t quality)
{
    // The state is on the heap, so what was written to it after setjmp is still valid after a
    // jump. No frame that a jump skips may hold an object with a destructor.
    if (setjmp(state->jump) != 0)
        return false;
    CompressJpegRows(state, pixels, width, height, rowBytes, quality);
    return true;
}
} // namespace

bool WriteJPEG(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t quality, void* output, ImageWriteFunction write)
{
    // The row length is checked by magnitude, as negative strides are allowed: a width of 100
    // needs at least 300 bytes either way. The 64-bit arithmetic keeps the negation and the
    // product from overflowing.
    if (pixels == nullptr || width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION ||
        (rowBytes < 0 ? -static_cast<int64_t>(rowBytes) : rowBytes) < static_cast<int64_t>(width) * 3)
    {
        MORIX_LOG_ERROR("JPEG encoding failed: no pixels of %d x %d in rows of %d bytes", width, height, rowBytes);
        return false;
    }
    JpegWriteState* state =
        static_cast<JpegWriteState*>(MORIX_MALLOC_MAY_FAIL(kMemTexture, sizeof(JpegWriteState), alignof(JpegWriteState)));
    if (state == nullptr)
        return false;
    *state = JpegWriteState();
    state->buffer = static_cast<JOCTET*>(MORIX_MALLOC_MAY_FAIL(kMemMallocFree, kJpegWriteBufferBytes, 16));
    state->output = output;
    state->write = write;
    bool written = false;
    if (state->buffer != nullptr)
    {
        state->compress.err = jpeg_std_error(&state->error);
        state->error.error_exit = &ExitJpegWriteOnError;
        state->error.output_message = &LogJpegWriteMessage;
        state->destination.init_destination = &StartJpegWriteDestination;
        state->destination.empty_output_buffer = &EmptyJpegWriteDestination;
        state->destination.term_destination = &EndJpegWriteDestination;
        if (CompressJpegGuarded(state, static_cast<const uint8_t*>(pixels), width, height, rowBytes, quality))
        {
            // This write runs outside the jump point, so a refusal only makes the result false.
            // Blocks handed over earlier are not taken back.
            written = state->pendingBytes == 0 || state->write(state->output, state->buffer, state->pendingBytes);
            if (!written)
                MORIX_LOG_ERROR("JPEG encoding failed: the output cannot grow");
        }
        jpeg_destroy_compress(&state->compress);
        MORIX_FREE(kMemMallocFree, state->buffer);
    }
    MORIX_FREE(kMemTexture, state);
    return written;
}
} // namespace morix
