/*
 * Converts text between UTF-8, UTF-16 units and 32-bit values in two layers. In the lower one,
 * both decoders share a walk that measures a sequence, checks it, tests for room and stores one
 * value, while each encoder loops over its source, picks a length and writes the bytes. The upper
 * layer counts on output space for the worst case, runs the lower one with the lenient flag and
 * reports or trims to what was written. Its worst-case factors rest on the lower layer's sequence
 * lengths, so the two must change together.
 */
#include "Foundation/Strings/UTF8.h"

#include <cstdint>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/String.h"

namespace morix
{
namespace
{
// Each range holds 1024 units, so a pair carries 10 + 10 bits. The ranges adjoin, which lets
// IsSurrogate test both as one.
constexpr uint32_t kHighSurrogateFirst = 0xD800;
constexpr uint32_t kHighSurrogateLast = 0xDBFF;
constexpr uint32_t kLowSurrogateFirst = 0xDC00;
constexpr uint32_t kLowSurrogateLast = 0xDFFF;

constexpr bool IsHighSurrogate(uint32_t unit) { return unit >= kHighSurrogateFirst && unit <= kHighSurrogateLast; }
constexpr bool IsLowSurrogate(uint32_t unit) { return unit >= kLowSurrogateFirst && unit <= kLowSurrogateLast; }
constexpr bool IsSurrogate(uint32_t value) { return value >= kHighSurrogateFirst && value <= kLowSurrogateLast; }

// Continuation bytes announced by a lead byte; 0x80-0xBF announce none (and are illegal).
constexpr unsigned ContinuationCount(uint8_t lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// Payload bits of the lead byte for 0 to 3 continuation bytes.
constexpr uint8_t kLeadPayloadMask[4] = {0x7F, 0x1F, 0x0F, 0x07};

// The rules of well-formed UTF-8 for a sequence whose bytes all lie before the source end:
// no overlong forms, no encoded surrogates, nothing beyond U+10FFFF.
bool IsWellFormedSequence(const uint8_t* sequence, unsigned continuationCount)
{
    // Leads from 0xF8 up announce 4 or 5 bytes and are refused here, which also keeps
    // SequenceValue's index within the four entries of kLeadPayloadMask.
    if (continuationCount > 3)
        return false;
    const uint8_t lead = sequence[0];
    // 0x80 to 0xBF are continuation bytes with no lead before them. 0xC0 and 0xC1 could carry only
    // values below 0x80, which fit in one byte, and leads above 0xF4 start beyond U+10FFFF.
    if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4)
        return false;
    for (unsigned i = 1; i <= continuationCount; ++i)
    {
        if (sequence[i] < 0x80 || sequence[i] > 0xBF)
            return false;
    }
    if (continuationCount == 0)
        return true;
    const uint8_t second = sequence[1];
    // Only these four leads narrow the range of the second byte. After 0xE0 a byte below 0xA0
    // would give a value under 0x800, and after 0xF0 one below 0x90 a value under 0x10000, both
    // overlong. After 0xED a byte above 0x9F lands in the surrogates, and after 0xF4 one above
    // 0x8F passes U+10FFFF.
    switch (lead)
    {
        case 0xE0: return second >= 0xA0;
        case 0xED: return second <= 0x9F;
        case 0xF0: return second >= 0x90;
        case 0xF4: return second <= 0x8F;
        default: return true;
    }
}

// Decodes one well-formed sequence whose bytes are all present.
uint32_t SequenceValue(const uint8_t* sequence, unsigned continuationCount)
{
    // For E2 82 AC the mask 0x0F leaves 0x2, then the two steps give 0x82 and 0x20AC.
    uint32_t value = sequence[0] & kLeadPayloadMask[continuationCount];
    for (unsigned i = 1; i <= continuationCount; ++i)
        value = (value << 6) | (sequence[i] & 0x3Fu);
    return value;
}

constexpr unsigned EncodedLength(uint32_t value)
{
    // The limits are payloads of 7, 11 and 16 bits. Everything larger answers 4, so a caller has
    // to keep the value within the 21 bits that WriteSequence can place.
    if (value < 0x80)
        return 1;
    if (value < 0x800)
        return 2;
    if (value < 0x10000)
        return 3;
    return 4;
}

// Writes a value of up to 21 bits in the given number of bytes.
void WriteSequence(uint8_t* target, uint32_t value, unsigned length)
{
    switch (length)
    {
        case 1: target[0] = static_cast<uint8_t>(value); break;
        case 2:
            target[0] = static_cast<uint8_t>(0xC0 | (value >> 6));
            target[1] = static_cast<uint8_t>(0x80 | (value & 0x3F));
            break;
        case 3:
            target[0] = static_cast<uint8_t>(0xE0 | (value >> 12));
            target[1] = static_cast<uint8_t>(0x80 | ((value >> 6) & 0x3F));
            target[2] = static_cast<uint8_t>(0x80 | (value & 0x3F));
            break;
        default:
            target[0] = static_cast<uint8_t>(0xF0 | (value >> 18));
            target[1] = static_cast<uint8_t>(0x80 | ((value >> 12) & 0x3F));
            target[2] = static_cast<uint8_t>(0x80 | ((value >> 6) & 0x3F));
            target[3] = static_cast<uint8_t>(0x80 | (value & 0x3F));
            break;
    }
}

// The shared decoding walk; Store answers false to stop with kSourceIllegal.
template<class Unit, class Store>
ConversionResult DecodeUTF8(const uint8_t** sourceStart, const uint8_t* sourceEnd, Unit** targetStart, Unit* targetEnd, Store&& store)
{
    const uint8_t* source = *sourceStart;
    Unit* target = *targetStart;
    ConversionResult result = kConversionOK;
    while (source < sourceEnd)
    {
        const unsigned continuationCount = ContinuationCount(*source);
        // The lead itself takes one byte, hence the >=: with 2 bytes left, a lead announcing 2
        // more needs 3 and stops the walk. This has to come before IsWellFormedSequence, which
        // reads the announced bytes without knowing the source end.
        if (continuationCount >= static_cast<size_t>(sourceEnd - source))
        {
            result = kSourceExhausted;
            break;
        }
        if (!IsWellFormedSequence(source, continuationCount))
        {
            result = kSourceIllegal;
            break;
        }
        // Room is tested only after the sequence has passed, so malformed input answers
        // kSourceIllegal even when the target is already full.
        if (target >= targetEnd)
        {
            result = kTargetExhausted;
            break;
        }
        if (!store(target, SequenceValue(source, continuationCount)))
        {
            result = kSourceIllegal;
            break;
        }
        ++target;
        source += continuationCount + 1;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

bool ReportNullSource(const char* operation)
{
    MORIX_LOG_ERROR("%s: null text with a non-zero length", operation);
    return false;
}
} // namespace

ConversionResult DecodeUTF8ToUTF16(const uint8_t** sourceStart, const uint8_t* sourceEnd, uint16_t** targetStart, uint16_t* targetEnd,
                                   ConversionFlags flags)
{
    // The walk moves the target by one unit per sequence, so the store must fill exactly one.
    // U+1F600, four bytes in the source, therefore becomes the single unit 0xFFFD, whichever flag
    // is given.
    return DecodeUTF8(sourceStart, sourceEnd, targetStart, targetEnd, [flags](uint16_t* target, uint32_t value) {
        if (value > 0xFFFF)
            *target = kReplacementCharacter;
        else if (IsSurrogate(value))
        {
            if (flags == kStrictConversion)
                return false;
            *target = kReplacementCharacter;
        }
        else
            *target = static_cast<uint16_t>(value);
        return true;
    });
}

ConversionResult DecodeUTF8ToUTF32(const uint8_t** sourceStart, const uint8_t* sourceEnd, uint32_t** targetStart, uint32_t* targetEnd,
                                   ConversionFlags)
{
    // Well-formed sequences never carry a surrogate or a value above U+10FFFF.
    return DecodeUTF8(sourceStart, sourceEnd, targetStart, targetEnd, [](uint32_t* target, uint32_t value) {
        *target = value;
        return true;
    });
}

ConversionResult EncodeUTF16ToUTF8(const uint16_t** sourceStart, const uint16_t* sourceEnd, uint8_t** targetStart, uint8_t* targetEnd,
                                   ConversionFlags flags)
{
    const uint16_t* source = *sourceStart;
    uint8_t* target = *targetStart;
    ConversionResult result = kConversionOK;
    while (source < sourceEnd)
    {
        // Up to two units are consumed before the room test, so the start is kept to step back to;
        // otherwise a retry with a new target would lose them.
        const uint16_t* unitStart = source;
        uint32_t value = *source++;
        if (IsHighSurrogate(value) && source < sourceEnd)
        {
            const uint32_t next = *source;
            // The next unit is consumed only when it completes the pair. If it does not, lenient
            // mode writes the high surrogate by itself as three bytes and gives the next unit its
            // own turn.
            if (IsLowSurrogate(next))
            {
                // D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
                value = ((value - kHighSurrogateFirst) << 10) + (next - kLowSurrogateFirst) + 0x10000;
                ++source;
            }
            else if (flags == kStrictConversion)
            {
                source = unitStart;
                result = kSourceIllegal;
                break;
            }
        }
        else if (flags == kStrictConversion && IsLowSurrogate(value))
        {
            source = unitStart;
            result = kSourceIllegal;
            break;
        }
        const unsigned length = EncodedLength(value);
        if (static_cast<size_t>(targetEnd - target) < length)
        {
            source = unitStart;
            result = kTargetExhausted;
            break;
        }
        WriteSequence(target, value, length);
        target += length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult EncodeUTF32ToUTF8(const uint32_t** sourceStart, const uint32_t* sourceEnd, uint8_t** targetStart, uint8_t* targetEnd,
                                   ConversionFlags)
{
    const uint32_t* source = *sourceStart;
    uint8_t* target = *targetStart;
    ConversionResult result = kConversionOK;
    while (source < sourceEnd)
    {
        uint32_t value = *source;
        // A four-byte lead has three payload bits: 0x200000 >> 18 is 8 and would turn the lead
        // into 0xF8, so values past 21 bits are replaced first.
        if (value > 0x1FFFFF)
            value = kReplacementCharacter;
        const unsigned length = EncodedLength(value);
        if (static_cast<size_t>(targetEnd - target) < length)
        {
            result = kTargetExhausted;
            break;
        }
        WriteSequence(target, value, length);
        target += length;
        ++source;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

size_t EncodeUTF16ToUTF8Buffer(const uint16_t* units, size_t count, char* buffer)
{
    if (count == 0)
        return 0;
    if (units == nullptr || buffer == nullptr)
    {
        MORIX_LOG_ERROR("EncodeUTF16ToUTF8Buffer: null units or buffer");
        return 0;
    }
    const uint16_t* source = units;
    uint8_t* start = reinterpret_cast<uint8_t*>(buffer);
    uint8_t* target = start;
    // The result needs no check. A lone unit takes at most three bytes and a pair four for two
    // units, so four bytes per unit cannot run out, and the lenient flag takes none of the
    // kSourceIllegal exits.
    EncodeUTF16ToUTF8(&source, units + count, &target, start + count * 4, kLenientConversion);
    return static_cast<size_t>(target - start);
}

namespace
{
template<class Unit>
using UTF8Decoder = ConversionResult (*)(const uint8_t**, const uint8_t*, Unit**, Unit*, ConversionFlags);

// One unit per byte is always room enough; the counts say how much was filled.
template<class Unit, UTF8Decoder<Unit> Decode>
bool DecodeUTF8Into(const char* text, size_t byteCount, Unit* units, size_t* unitCount, const char* operation)
{
    *unitCount = 0;
    // Tested before the pointers, so null ones are accepted when there is nothing to convert.
    if (byteCount == 0)
        return true;
    if (text == nullptr || units == nullptr)
        return ReportNullSource(operation);
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text);
    Unit* target = units;
    const ConversionResult result = Decode(&source, source + byteCount, &target, units + byteCount, kLenientConversion);
    // kSourceExhausted counts as success: the bytes 41 E2 82 yield the one unit 0x41. On failure
    // the count keeps the 0 set at the top, though some units may already have been written to the
    // buffer.
    if (result != kConversionOK && result != kSourceExhausted)
        return false;
    *unitCount = static_cast<size_t>(target - units);
    return true;
}

template<class Unit>
bool DecodeUTF8IntoArray(const char* text, size_t byteCount, dynamic_array<Unit>& units,
                         bool (*convert)(const char*, size_t, Unit*, size_t*))
{
    units.resize_uninitialized(byteCount);
    if (units.size() != byteCount)
    {
        units.resize_uninitialized(0);
        return false;
    }
    size_t unitCount = 0;
    const bool converted = convert(text, byteCount, units.data(), &unitCount);
    // Cuts the array from one slot per byte to the real count: E2 82 AC takes three slots and ends
    // as one unit. After a failed conversion unitCount is 0, so this also empties the array.
    units.resize_uninitialized(unitCount);
    return converted;
}
} // namespace

bool ConvertUTF8ToUTF16(const char* text, size_t byteCount, uint16_t* units, size_t* unitCount)
{
    return DecodeUTF8Into<uint16_t, DecodeUTF8ToUTF16>(text, byteCount, units, unitCount, "ConvertUTF8ToUTF16");
}

bool ConvertUTF8ToUTF16(const char* text, size_t byteCount, dynamic_array<uint16_t>& units)
{
    // The parameter type of DecodeUTF8IntoArray selects the overload that writes to a raw buffer,
    // so this does not call itself.
    return DecodeUTF8IntoArray<uint16_t>(text, byteCount, units, ConvertUTF8ToUTF16);
}

bool ConvertUTF8ToUTF16(const String& text, dynamic_array<uint16_t>& units)
{
    return ConvertUTF8ToUTF16(text.c_str(), text.length(), units);
}

bool ConvertUTF8ToUTF32(const char* text, size_t byteCount, uint32_t* values, size_t* valueCount)
{
    return DecodeUTF8Into<uint32_t, DecodeUTF8ToUTF32>(text, byteCount, values, valueCount, "ConvertUTF8ToUTF32");
}

bool ConvertUTF8ToUTF32(const char* text, size_t byteCount, dynamic_array<uint32_t>& values)
{
    return DecodeUTF8IntoArray<uint32_t>(text, byteCount, values, ConvertUTF8ToUTF32);
}

bool ConvertUTF8ToUTF32(const String& text, dynamic_array<uint32_t>& values)
{
    return ConvertUTF8ToUTF32(text.c_str(), text.length(), values);
}

namespace
{
// Sizes the string to four bytes per source item, owned, for an encoder to fill.
char* PrepareUTF8Output(size_t count, String& text, const char* operation)
{
    // Keeps count * 4 within half the range of size_t, so the product below cannot wrap to a small
    // size that an encoder would overrun.
    if (count > std::numeric_limits<size_t>::max() / 8)
    {
        MORIX_LOG_ERROR("%s: %zu units are too many", operation, count);
        text.resize(0);
        return nullptr;
    }
    text.resize(count * 4);
    if (text.length() != count * 4)
    {
        text.resize(0);
        return nullptr;
    }
    return text.GetMutableData();
}
} // namespace

bool ConvertUTF16ToUTF8(const uint16_t* units, size_t count, String& text)
{
    if (count == 0)
    {
        text.resize(0);
        return true;
    }
    if (units == nullptr)
    {
        text.resize(0);
        return ReportNullSource("ConvertUTF16ToUTF8");
    }
    char* buffer = PrepareUTF8Output(count, text, "ConvertUTF16ToUTF8");
    if (buffer == nullptr)
        return false;
    // The encoder runs first, as the argument, and its byte count then trims the string: the two
    // units 0x41 and 0x20AC reserve 8 bytes and keep 4.
    text.resize(EncodeUTF16ToUTF8Buffer(units, count, buffer));
    return true;
}

bool ConvertUTF16ToUTF8(const dynamic_array<uint16_t>& units, String& text) { return ConvertUTF16ToUTF8(units.data(), units.size(), text); }

bool ConvertUTF32ToUTF8(const uint32_t* values, size_t count, char* buffer, size_t* byteCount)
{
    *byteCount = 0;
    if (count == 0)
        return true;
    if (values == nullptr || buffer == nullptr)
        return ReportNullSource("ConvertUTF32ToUTF8");
    const uint32_t* source = values;
    uint8_t* start = reinterpret_cast<uint8_t*>(buffer);
    uint8_t* target = start;
    // Nothing stops this early: a value takes at most four bytes, and values too large to encode
    // are replaced.
    EncodeUTF32ToUTF8(&source, values + count, &target, start + count * 4, kLenientConversion);
    *byteCount = static_cast<size_t>(target - start);
    return true;
}

bool ConvertUTF32ToUTF8(const dynamic_array<uint32_t>& values, String& text)
{
    if (values.empty())
    {
        text.resize(0);
        return true;
    }
    char* buffer = PrepareUTF8Output(values.size(), text, "ConvertUTF32ToUTF8");
    if (buffer == nullptr)
        return false;
    size_t byteCount = 0;
    ConvertUTF32ToUTF8(values.data(), values.size(), buffer, &byteCount);
    text.resize(byteCount);
    return true;
}

bool IsUTF16ASCII(const uint16_t* units, size_t count)
{
    // A bit from 0x80 up in any unit survives the OR, so one comparison after the loop settles
    // them all: 0x41 | 0x141 is 0x141 and fails.
    uint16_t combined = 0;
    for (size_t i = 0; i < count; ++i)
        combined |= units[i];
    return combined < 0x80;
}

bool NarrowUTF16ASCII(char* buffer, const uint16_t* units, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (units[i] >= 0x80)
            return false;
        buffer[i] = static_cast<char>(units[i]);
    }
    return true;
}

void NarrowUTF16Truncating(char* buffer, const uint16_t* units, size_t count)
{
    // Lossy above 0xFF: 0x0141 comes out as 0x41.
    for (size_t i = 0; i < count; ++i)
        buffer[i] = static_cast<char>(units[i] & 0xFF);
}

size_t UTF8WholeCharacterPrefix(const char* text, size_t length, size_t limit)
{
    if (length <= limit)
        return length;
    // limit is below length here, so text[cut] can be read. With the bytes 61 C3 A9 and a limit of
    // 2, text[2] is a continuation byte, the cut moves to 1 where the lead C3 stands, and the
    // prefix is the single byte 61.
    size_t cut = limit;
    // text[cut] is the first byte left out; while it continues a sequence, that sequence
    // would be split.
    while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}
} // namespace morix
