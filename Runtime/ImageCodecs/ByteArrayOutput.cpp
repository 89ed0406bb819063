/*
 * Appends encoded bytes to a growing array; the write-function form only casts its output pointer
 * and passes the call on.
 */
#include "Runtime/ImageCodecs/ByteArrayOutput.h"

#include <algorithm>
#include <cstring>

namespace morix
{
bool AppendToByteArray(dynamic_array<uint8_t>& array, const void* bytes, size_t count)
{
    if (count == 0)
        return true;
    const size_t size = array.size();
    // Keeps size + count from wrapping round to a small number.
    if (count > SIZE_MAX - size)
        return false;
    const size_t needed = size + count;
    if (needed > array.capacity())
    {
        // With capacity 100 and 90 bytes held, 20 more reserve 150, while 200 more reserve 290.
        const size_t capacity = array.capacity();
        if (!array.reserve(std::max(needed, capacity + capacity / 2)))
            return false;
    }
    array.resize_uninitialized(needed);
    // The resize reports nothing here, so the size is what tells of a failure.
    if (array.size() != needed)
        return false;
    std::memcpy(array.data() + size, bytes, count);
    return true;
}

bool AppendToByteArrayOutput(void* output, const void* bytes, size_t count)
{
    return AppendToByteArray(*static_cast<dynamic_array<uint8_t>*>(output), bytes, count);
}
} // namespace morix
