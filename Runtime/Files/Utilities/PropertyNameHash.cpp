/*
 * Computes the CRC-32 of a name from either encoding, feeding it the same UTF-8 bytes both ways so
 * that the two results agree.
 */
#include "Runtime/Files/Utilities/PropertyNameHash.h"

#include <cstring>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Strings/UTF8.h"

namespace morix
{
uint32_t PropertyNameHash(const char* name) { return name != nullptr ? ComputeCrc32(name, std::strlen(name)) : 0; }

uint32_t PropertyNameHashOfUTF16(const uint16_t* units, size_t count)
{
    if (units == nullptr)
        return 0;
    if (IsUTF16ASCII(units, count))
    {
        // The low bytes in chunks, without a buffer of the whole text.
        uint32_t crc = Crc32Begin();
        char bytes[256];
        for (size_t done = 0; done < count;)
        {
            const size_t chunk = count - done < sizeof(bytes) ? count - done : sizeof(bytes);
            // An ASCII unit equals its UTF-8 byte, and the running CRC makes the chunk borders
            // irrelevant: 600 units go as 256, 256 and 88. A zero unit is hashed too, where
            // PropertyNameHash would stop.
            for (size_t i = 0; i < chunk; ++i)
                bytes[i] = static_cast<char>(units[done + i]);
            crc = Crc32Update(crc, bytes, chunk);
            done += chunk;
        }
        return Crc32End(crc);
    }
    String text(kMemTempAlloc);
    ConvertUTF16ToUTF8(units, count, text);
    return ComputeCrc32(text.c_str(), text.size());
}
} // namespace morix
