/*
 * Converts between bytes and Base64 text, three bytes to four characters at a time. The encoder
 * sizes the output first, then appends groups and separators. The decoder gathers up to four
 * six-bit values through a table built at compile time, and leaves its loop at the first group it
 * cannot write whole.
 */
#include "Foundation/Utilities/Base64.h"

#include <array>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/String.h"

namespace morix
{
namespace
{
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<uint8_t, 256> MakeDecodeTable()
{
    std::array<uint8_t, 256> table{};
    for (uint8_t& value : table)
        value = kNotInAlphabet;
    for (int i = 0; i < 64; ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    return table;
}

constexpr std::array<uint8_t, 256> kDecodeTable = MakeDecodeTable();
} // namespace

void Base64Encode(const void* bytes, size_t count, String& output, uint32_t lineLength, const String& lineSeparator)
{
    // Cleared before the null check, so a rejected call leaves an empty output, not the old text.
    output.clear();
    output.Reserve(0);
    if (bytes == nullptr && count != 0)
    {
        MORIX_LOG_ERROR("Base64Encode: null input of %zu bytes", count);
        return;
    }
    // Rounds up to whole groups: 4 bytes give 4 * (6 / 3) = 8 characters, padding included.
    const size_t characters = 4 * ((count + 2) / 3);
    size_t reserved = characters;
    if (characters != 0 && lineLength != 0)
        reserved += ((characters - 1) / lineLength + 1) * lineSeparator.length();
    if (reserved > String::kInlineCapacity)
        output.Reserve(reserved);

    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    const uint32_t groupsPerLine = lineLength / 4;
    uint32_t groupsSinceSeparator = 0;
    for (size_t i = 0; i < count; i += 3)
    {
        if (groupsSinceSeparator == groupsPerLine)
        {
            output.Append(lineSeparator);
            groupsSinceSeparator = 0;
        }
        ++groupsSinceSeparator;
        const size_t left = count - i;
        const uint8_t b0 = in[i];
        const uint8_t b1 = left > 1 ? in[i + 1] : 0;
        output.push_back(kAlphabet[b0 >> 2]);
        output.push_back(kAlphabet[((b0 & 3) << 4) | (b1 >> 4)]);
        // One byte left, such as 77: 77 >> 2 is 19 (T), (77 & 3) << 4 is 16 (Q), giving "TQ==".
        if (left == 1)
        {
            output.Append("==", 2);
            break;
        }
        if (left == 2)
        {
            output.push_back(kAlphabet[(b1 & 15) << 2]);
            output.push_back('=');
            break;
        }
        const uint8_t b2 = in[i + 2];
        output.push_back(kAlphabet[((b1 & 15) << 2) | (b2 >> 6)]);
        output.push_back(kAlphabet[b2 & 63]);
    }
    if (!output.empty() && !lineSeparator.empty())
        output.Append(lineSeparator);
}

size_t Base64Decode(const char* text, size_t textLength, void* output, size_t capacity, Base64DecodeMode mode)
{
    if (text == nullptr || textLength == 0 || capacity == 0)
        return 0;
    if (output == nullptr)
    {
        MORIX_LOG_ERROR("Base64Decode: null output of capacity %zu", capacity);
        return 0;
    }
    uint8_t* out = static_cast<uint8_t*>(output);
    size_t written = 0;
    size_t i = 0;
    for (;;)
    {
        uint8_t values[4];
        int n = 0;
        bool groupCut = false;
        while (n < 4 && i < textLength)
        {
            const char c = text[i++];
            // Tested before the table lookup because "=" is outside the alphabet: skip mode would
            // otherwise pass over it and join the characters on both sides into one group.
            if (c == '=')
            {
                groupCut = true;
                break;
            }
            // The cast keeps bytes of 128 and above from becoming negative indices where char is
            // signed.
            const uint8_t value = kDecodeTable[static_cast<uint8_t>(c)];
            if (value != kNotInAlphabet)
                values[n++] = value;
            else if (mode == kBase64StopAtOtherCharacter)
            {
                groupCut = true;
                break;
            }
        }

        if (n == 4 && capacity - written >= 3)
        {
            // "TWFu" has the values 19, 22, 5, 46 and gives 77, 97, 110; the casts drop the bits
            // shifted past eight.
            out[written++] = static_cast<uint8_t>((values[0] << 2) | (values[1] >> 4));
            out[written++] = static_cast<uint8_t>((values[1] << 4) | (values[2] >> 2));
            out[written++] = static_cast<uint8_t>((values[2] << 6) | values[3]);
            if (written == capacity || i >= textLength)
                return written;
            continue;
        }
        // A single value holds six bits, less than a byte, so it yields nothing; if decoding
        // continues, the value is dropped because n restarts at 0.
        if (n <= 1)
        {
            // A padding sign at the start of a group (or after one value) is skipped.
            if (groupCut && i < textLength && mode == kBase64SkipOtherCharacters)
                continue;
            return written;
        }
        // Two or three values, or a full group without room for three bytes: what fits of
        // the first two bytes, and the end of decoding.
        out[written++] = static_cast<uint8_t>((values[0] << 2) | (values[1] >> 4));
        // Only the second byte needs a room check: capacity is not 0 on entry, and the full-group
        // path returns once it is reached.
        if (n >= 3 && capacity - written >= 1)
            out[written++] = static_cast<uint8_t>((values[1] << 4) | (values[2] >> 2));
        return written;
    }
}

size_t Base64Decode(const String& text, void* output, size_t capacity, Base64DecodeMode mode)
{
    return Base64Decode(text.c_str(), text.length(), output, capacity, mode);
}
} // namespace morix
