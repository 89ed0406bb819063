/*
 * Converts Hash128 values to and from hexadecimal text and raw bytes. Both directions go through a
 * 16-byte array copied with memcpy, so the digits follow memory order, and 32 valid digits read by
 * HexToHash128 come back from Hash128ToString in lower case. Missing input bytes end up as zeros
 * instead of failing the call.
 */
#include "Foundation/Hashing/Hash128.h"

#include <cstring>

#include "Foundation/Hashing/SpookyHash.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Strings/StringUtilities.h"

namespace morix
{
namespace
{
constexpr char kHexDigits[] = "0123456789abcdef";

uint8_t HexDigitOrZero(char c)
{
    const int value = HexDigitValue(c);
    return static_cast<uint8_t>(value < 0 ? 0 : value);
}
} // namespace

void SpookyHash128(const void* data, size_t length, Hash128& hash) { SpookyHash128(data, length, &hash.hash1, &hash.hash2); }

String FormatBytesHex(const uint8_t bytes[16])
{
    // Exactly 32 digits and no terminator, so the length has to be passed to the String.
    char text[32];
    for (int i = 0; i < 16; ++i)
    {
        // High digit first: byte 0x3a becomes "3a".
        text[2 * i] = kHexDigits[bytes[i] >> 4];
        text[2 * i + 1] = kHexDigits[bytes[i] & 15];
    }
    return String(text, sizeof(text), kMemString);
}

String Hash128ToString(const Hash128& hash)
{
    uint8_t bytes[16];
    std::memcpy(bytes, &hash, sizeof(bytes));
    return FormatBytesHex(bytes);
}

String Hash128ToString(uint32_t u0, uint32_t u1, uint32_t u2, uint32_t u3)
{
    const uint32_t words[4] = {u0, u1, u2, u3};
    uint8_t bytes[16];
    std::memcpy(bytes, words, sizeof(bytes));
    return FormatBytesHex(bytes);
}

Hash128 HexToHash128(const char* text, size_t length)
{
    uint8_t bytes[16] = {};
    if (text == nullptr && length != 0)
    {
        MORIX_LOG_ERROR("HexToHash128: null text of length %zu", length);
        // From here null text is handled as empty and gives the zero hash.
        length = 0;
    }
    if (length >= 2)
    {
        size_t pairs = length / 2;
        if (pairs > 16)
            pairs = 16;
        // For "1f2" there is one pair, and byte 0 becomes 1 * 16 + 15 = 31; bytes without a pair
        // stay zero.
        for (size_t i = 0; i < pairs; ++i)
            bytes[i] = static_cast<uint8_t>(HexDigitOrZero(text[2 * i]) * 16 + HexDigitOrZero(text[2 * i + 1]));
    }
    Hash128 hash;
    std::memcpy(&hash, bytes, sizeof(bytes));
    return hash;
}

Hash128 HexToHash128(const String& text) { return HexToHash128(text.c_str(), text.length()); }

Hash128 Hash128FromBytes(const void* bytes, size_t length)
{
    uint8_t value[16] = {};
    if (bytes == nullptr && length != 0)
        MORIX_LOG_ERROR("Hash128FromBytes: null bytes of length %zu", length);
    else if (length != 0)
        std::memcpy(value, bytes, length < 16 ? length : 16);
    Hash128 hash;
    std::memcpy(&hash, value, sizeof(value));
    return hash;
}

uint32_t Hash128Hasher(const Hash128& hash)
{
    uint32_t words[4];
    std::memcpy(words, &hash, sizeof(words));
    // Equal words cancel, so a hash made of four equal words gives 0, just like the zero hash.
    return words[0] ^ words[1] ^ words[2] ^ words[3];
}
} // namespace morix
