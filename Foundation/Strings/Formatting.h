#pragma once
// Text from numbers and printf-style formats, numbers from text, hexadecimal text and
// human-readable byte sizes.
//
// The printf-style formatters write into a buffer on the caller's stack (10,240 bytes, 255
// for the single numbers) and then build a String of exactly the text written; a longer
// text is cut to the buffer size less one, silently. Nothing is allocated but the result's
// own heap buffer (texts over 15 characters), so FormatString may be used anywhere,
// the out-of-memory report included.
//
// Every function is re-entrant and may be called from any thread. FormatTempString and
// FormatByteSize return strings under "TempAlloc", which belong to the calling thread's
// temporary allocator: free them soon and on the same thread.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
constexpr size_t kFormatStringBufferSize = 10240;
constexpr size_t kFormatNumberBufferSize = 255;

String FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
String FormatStringV(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));
String FormatTempString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What vsnprintf returns: the full length the text would have (the buffer holds at most
// size - 1 of it), negative on a format error.
int FormatToBuffer(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int FormatToBufferV(char* buffer, size_t size, const char* format, va_list arguments) __attribute__((format(printf, 3, 0)));
// The length the text would have; -1 on a format error.
int FormattedLengthV(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

// "{N}" placeholders for text arguments. At most ten arguments are read; the list ends at
// the first null pointer.
constexpr int kMaxPositionalArguments = 10;

struct PositionalArguments
{
    struct Argument
    {
        const char* text;
        size_t length;
    };
    Argument arguments[kMaxPositionalArguments];
    int count;
    // Filled by SubstitutePositionalArguments: the output length + 1.
    size_t requiredSize;
};

// Without output only the required size is computed. With output, it must hold
// requiredSize bytes; the text is NUL-terminated.
void SubstitutePositionalArguments(const char* templateText, PositionalArguments& arguments, char* output);
// "{{" and "}}" give single braces; "{N}" with N below the argument count gives argument
// N ("{0:x}" included); a higher N stays as written; "{" with anything else is dropped up
// to its "}". Without arguments the template comes back unchanged.
String FormatPositional(const char* templateText, ...) __attribute__((sentinel));

String FormatInt32(int32_t value);
String FormatUInt32(uint32_t value);
String FormatInt64(int64_t value);
String FormatUInt64(uint64_t value);
// Six decimals ("%f").
String FormatFloat(double value);
// "NaN", "-Infinity" and "Infinity" for values beyond the float range; otherwise the
// format applied to the value as a double. A format that is not exactly one floating
// conversion (flags, width and precision allowed, "%%" aside) is logged and gives "".
String FormatFloatWithFormat(float value, const char* format);

// Decimal, with the strto family's leading whitespace and sign. A value beyond the result
// type saturates at its limit instead of wrapping.
int32_t ParseInt32(const char* text);
uint32_t ParseUInt32(const char* text);
int64_t ParseInt64(const char* text);
uint64_t ParseUInt64(const char* text);
// Sign, digits and an optional fraction; no exponent. consumed (when given) receives the
// number of characters read.
float ParseSimpleFloat(const char* text, size_t* consumed = nullptr);

// Lower-case digits, high nibble first; 2 x count characters, no terminator.
void BytesToHexString(const void* bytes, size_t count, char* output);
String BytesToHex(const void* bytes, size_t count);
String HashToHexString20(const uint8_t* bytes);
String HashToHexString16(const uint8_t* bytes);
// Reads count bytes from 2 x count digits of either case; other characters are not
// checked. Digits that end early stop the parse with an error: the remaining bytes are
// zeroed and the number of bytes read is returned; otherwise count.
size_t ParseHexBytes(const char* digits, size_t count, uint8_t* output);

// "511 B", "0.5 KB", "1.0 MB", "0.50 GB"; "Unknown" for a negative count.
String FormatByteSize(int64_t bytes);
} // namespace morix
