#pragma once
// Base64 with the standard alphabet and "=" padding, optionally broken into lines.
// The decoder is tolerant by default: it skips every character outside the alphabet
// (blanks, line breaks, bytes of 128 and above) and stops at the first partial group. Its
// strict form reads the characters up to the first "=" or the first character outside the
// alphabet and ignores the rest. Neither writes past the caller's capacity. Any thread.

#include <cstddef>
#include <cstdint>

namespace morix
{
class String;

// Replaces the output's contents. Before every lineLength / 4 groups after the last
// separator a separator is written, and one more after the last group when the output is
// not empty; with a line length of 0x7FFFFFFF and "\n" the result is one line of Base64
// followed by a line feed. Line lengths below 4 place a separator before the first group only.
void Base64Encode(const void* bytes, size_t count, String& output, uint32_t lineLength, const String& lineSeparator);

enum Base64DecodeMode
{
    kBase64SkipOtherCharacters,
    // A final group of two or three characters gives one or two bytes, a single leftover
    // character nothing.
    kBase64StopAtOtherCharacter,
};

// Returns the number of bytes written to output.
size_t Base64Decode(const char* text, size_t textLength, void* output, size_t capacity, Base64DecodeMode mode = kBase64SkipOtherCharacters);
size_t Base64Decode(const String& text, void* output, size_t capacity, Base64DecodeMode mode = kBase64SkipOtherCharacters);
} // namespace morix
