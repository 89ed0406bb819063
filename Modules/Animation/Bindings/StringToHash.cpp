/*
 * Hashes a name to the CRC-32 of its UTF-8 bytes, with 0 for an empty one. The managed overload
 * feeds ASCII text to the CRC in pieces and hands other text to the byte overload, so both give
 * the same value for the same name.
 */
#include "Modules/Animation/Bindings/StringToHash.h"

#include "Runtime/Foundation/Hashing/CRC32.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
uint32_t StringToHash(const char* utf8, size_t count)
{
    if (utf8 == nullptr || count == 0)
        return 0;
    return ComputeCrc32(utf8, count);
}

uint32_t StringToHash(MonoString* name)
{
    const int32_t length = ManagedStringLength(name);
    if (length <= 0)
        return 0;
    const uint16_t* units = ManagedStringChars(name);
    // The low bytes go through a stack buffer in chunks; the first unit above 127 starts over
    // from the UTF-8 form.
    constexpr int32_t kChunk = 64;
    uint8_t bytes[kChunk];
    uint32_t crc = Crc32Begin();
    for (int32_t start = 0; start < length; start += kChunk)
    {
        // A length of 70 takes two passes, of 64 and 6 units.
        const int32_t count = length - start < kChunk ? length - start : kChunk;
        for (int32_t i = 0; i < count; ++i)
        {
            const uint16_t unit = units[start + i];
            // Below 128 a UTF-16 unit equals its single UTF-8 byte, so narrowing it loses nothing.
            if (unit >= 128)
            {
                const String text = ManagedStringToEngineString(name);
                return StringToHash(text.c_str(), text.length());
            }
            bytes[i] = static_cast<uint8_t>(unit);
        }
        crc = Crc32Update(crc, bytes, static_cast<size_t>(count));
    }
    return Crc32End(crc);
}
} // namespace morix
