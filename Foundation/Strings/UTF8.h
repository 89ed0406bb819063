#pragma once
// Conversions between UTF-8 (the engine's String), UTF-16 units (text layout, fonts, the
// immediate-mode GUI) and one 32-bit value per character. The UTF-16 side holds characters
// up to U+FFFF only: decoding UTF-8 never makes surrogate pairs (a character beyond U+FFFF
// becomes U+FFFD), while encoding to UTF-8 combines the pairs it meets.
//
// The core routines take a source position and end and a target position and end, advance
// both in place and answer a ConversionResult. On any result other than kConversionOK the
// source position is left at the start of the sequence or unit that was not consumed.
// Decoders need at most one target slot per source byte; encoders at most four bytes per
// unit or value. Every routine checks both ends, so a short target answers
// kTargetExhausted instead of being overrun.
//
// The convenience forms size their output from the source, pass the lenient flag, and turn
// malformed input into a failure with an empty result; a sequence cut by the end of the
// source is dropped and the text before it kept. Nothing is logged for malformed text.
//
// Any thread: the routines keep no state.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class String;

enum ConversionResult
{
    kConversionOK = 0,
    // The source ends inside a multi-byte sequence; the sequence is not consumed.
    kSourceExhausted = 1,
    // The unit or value that did not fit is not consumed.
    kTargetExhausted = 2,
    // The source position is left at the start of the offending sequence or unit.
    kSourceIllegal = 3,
};

enum ConversionFlags
{
    kStrictConversion = 0,
    kLenientConversion = 1,
};

constexpr uint16_t kReplacementCharacter = 0xFFFD;

ConversionResult DecodeUTF8ToUTF16(const uint8_t** sourceStart, const uint8_t* sourceEnd, uint16_t** targetStart, uint16_t* targetEnd,
                                   ConversionFlags flags);
// Every code point whole, up to U+10FFFF. The flag is ignored.
ConversionResult DecodeUTF8ToUTF32(const uint8_t** sourceStart, const uint8_t* sourceEnd, uint32_t** targetStart, uint32_t* targetEnd,
                                   ConversionFlags flags);
ConversionResult EncodeUTF16ToUTF8(const uint16_t** sourceStart, const uint16_t* sourceEnd, uint8_t** targetStart, uint8_t* targetEnd,
                                   ConversionFlags flags);
// Values up to 0x1FFFFF are encoded (surrogate values too); larger ones become U+FFFD.
// Never answers kSourceIllegal. The flag is ignored.
ConversionResult EncodeUTF32ToUTF8(const uint32_t** sourceStart, const uint32_t* sourceEnd, uint8_t** targetStart, uint8_t* targetEnd,
                                   ConversionFlags flags);
// Lenient encoding into a buffer of four bytes per unit; answers the bytes written.
size_t EncodeUTF16ToUTF8Buffer(const uint16_t* units, size_t count, char* buffer);

// The buffer holds one unit (or value) per source byte. False with a count of 0 for
// malformed input.
bool ConvertUTF8ToUTF16(const char* text, size_t byteCount, uint16_t* units, size_t* unitCount);
bool ConvertUTF8ToUTF16(const char* text, size_t byteCount, dynamic_array<uint16_t>& units);
bool ConvertUTF8ToUTF16(const String& text, dynamic_array<uint16_t>& units);
bool ConvertUTF8ToUTF32(const char* text, size_t byteCount, uint32_t* values, size_t* valueCount);
bool ConvertUTF8ToUTF32(const char* text, size_t byteCount, dynamic_array<uint32_t>& values);
bool ConvertUTF8ToUTF32(const String& text, dynamic_array<uint32_t>& values);
// Lenient: lone surrogates are written as three bytes each, so these always succeed for
// sound arguments.
bool ConvertUTF16ToUTF8(const uint16_t* units, size_t count, String& text);
bool ConvertUTF16ToUTF8(const dynamic_array<uint16_t>& units, String& text);
// The buffer holds four bytes per value.
bool ConvertUTF32ToUTF8(const uint32_t* values, size_t count, char* buffer, size_t* byteCount);
bool ConvertUTF32ToUTF8(const dynamic_array<uint32_t>& values, String& text);

// True when every unit is below 128 (also for 0 units).
bool IsUTF16ASCII(const uint16_t* units, size_t count);
// Writes each unit as one byte while the units are below 128; false at the first unit
// that is not, with the bytes before it written. No terminator is written.
bool NarrowUTF16ASCII(char* buffer, const uint16_t* units, size_t count);
// Writes the low 8 bits of every unit.
void NarrowUTF16Truncating(char* buffer, const uint16_t* units, size_t count);

// The length of the longest prefix of at most limit bytes that does not end inside a
// character: a cut at limit that would split a multi-byte sequence moves back to its first
// byte. length when the text fits.
size_t UTF8WholeCharacterPrefix(const char* text, size_t length, size_t limit);
} // namespace morix
