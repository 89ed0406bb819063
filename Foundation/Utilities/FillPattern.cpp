/*
 * Repeats a 32-bit pattern over a byte range, word by word and then with one shorter copy for the
 * tail.
 */
#include "Foundation/Utilities/FillPattern.h"

#include <cstring>

#include "Foundation/Logging/Log.h"

namespace morix
{
void FillPattern32(void* buffer, uint32_t pattern, size_t lengthInBytes)
{
    // Tested before the pointer, so a null buffer of no bytes is not an error.
    if (lengthInBytes == 0)
        return;
    if (buffer == nullptr)
    {
        MORIX_LOG_ERROR("FillPattern32: null buffer of %zu bytes", lengthInBytes);
        return;
    }
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    const size_t words = lengthInBytes / 4;
    for (size_t i = 0; i < words; ++i)
        std::memcpy(bytes + 4 * i, &pattern, 4);
    // For 10 bytes, words is 2 and this copies 2 bytes to offset 8.
    std::memcpy(bytes + 4 * words, &pattern, lengthInBytes - 4 * words);
}
} // namespace morix
