/*
 * Checks conversions between UTF-8, UTF-16 and UTF-32 against two references: the C library's
 * iconv, whose answers are adjusted to the engine's lenient rules, and results written out by
 * hand. One table of byte sequences feeds both the whole-input comparison and the run over every
 * truncation. Inputs and targets are placed against an inaccessible page where bounds matter, so
 * an access past the end faults instead of passing unnoticed. The core coders advance the caller's
 * source and target pointers, and the tests read those pointers afterwards to see exactly where a
 * conversion stopped.
 */
#include "Foundation/Strings/UTF8.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <iconv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Bytes = std::vector<uint8_t>;
using Units = std::vector<uint16_t>;

// Taking ints lets the tables write 0xC3 without a cast, and each value is reduced to its low
// eight bits.
Bytes B(std::initializer_list<int> values)
{
    Bytes bytes;
    for (int v : values)
        bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

// The C library's converter between two encodings, for whole inputs.
struct IconvResult
{
    std::string output;
    // After an error this is the offset of the sequence that iconv refused, because iconv leaves
    // its input pointer at the start of that sequence.
    size_t consumed = 0;
    int error = 0; // 0, EILSEQ (invalid) or EINVAL (incomplete at the end)
};

IconvResult RunIconv(const char* to, const char* from, const void* input, size_t size)
{
    iconv_t converter = iconv_open(to, from);
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
    // Four times the input plus 16 bytes is more than these conversions need. The largest growth,
    // ASCII to UTF-16, only doubles the size, so iconv never stops for lack of room.
    std::string output(size * 4 + 16, '\0');
    char* in = const_cast<char*>(static_cast<const char*>(input));
    size_t inLeft = size;
    char* out = output.data();
    size_t outLeft = output.size();
    IconvResult result;
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
        result.error = errno;
    // Closing comes after errno has been read, since the close may change it.
    iconv_close(converter);
    result.consumed = size - inLeft;
    output.resize(output.size() - outLeft);
    result.output = output;
    return result;
}

// Counts continuation bytes from the lead's numeric range alone, without asking whether the lead
// is legal: C0 announces 1, F5 announces 3, FE announces 5, and a stray 80 announces none. The cut
// rule below relies on answers for illegal leads as well.
unsigned AnnouncedContinuations(uint8_t lead)
{
    return lead < 0xC0 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
}

// What the engine's lenient decoding must give, derived from iconv: characters beyond
// U+FFFF become one U+FFFD, a sequence cut by the end of the text is dropped with the text
// before it kept (iconv's "incomplete", and also a lead byte whose announced bytes run past
// the end), and any other invalid input empties the whole result.
struct ExpectedDecode
{
    bool succeeds;
    Units units;
};

ExpectedDecode ExpectedFromIconv(const Bytes& input)
{
    const IconvResult reference = RunIconv("UTF-16LE", "UTF-8", input.data(), input.size());
    // For 78 F5 refused at offset 1, 1 + 3 reaches the size 2, so this counts as cut and 0x78 is
    // kept. For F5 80 80 80, 0 + 3 stays below 4, so the input is illegal. A stray 80 gives 0 + 0,
    // below 1, and is illegal too.
    const bool cutAtEnd =
        reference.error == EINVAL ||
        (reference.error == EILSEQ && reference.consumed + AnnouncedContinuations(input[reference.consumed]) >= input.size());
    if (reference.error != 0 && !cutAtEnd)
        return {false, {}};
    Units units;
    // The output is read as low byte then high byte, so AC 20 becomes 0x20AC whatever the byte
    // order of the host.
    for (size_t i = 0; i + 1 < reference.output.size(); i += 2)
    {
        const uint16_t unit =
            static_cast<uint16_t>(static_cast<uint8_t>(reference.output[i]) | (static_cast<uint8_t>(reference.output[i + 1]) << 8));
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            continue; // the second half of a pair: the pair became one U+FFFD
        units.push_back(unit >= 0xD800 && unit <= 0xDBFF ? uint16_t(0xFFFD) : unit);
    }
    return {true, units};
}

// Returns whatever the array holds even when decoding fails, so callers can check that a failure
// leaves it empty.
Units DecodeWithEngine(const uint8_t* data, size_t size, bool* succeeded)
{
    dynamic_array<uint16_t> units;
    *succeeded = ConvertUTF8ToUTF16(reinterpret_cast<const char*>(data), size, units);
    return Units(units.begin(), units.end());
}

// Memory whose last byte is followed by an inaccessible page, so that any read past an
// input placed at its end faults.
class GuardedBuffer
{
public:
    GuardedBuffer()
    {
        m_PageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Two pages are mapped together and only the second is made inaccessible, which guarantees
        // that the guard directly follows the writable page.
        void* memory = mmap(nullptr, m_PageSize * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(memory, MAP_FAILED);
        m_Base = static_cast<uint8_t*>(memory);
        EXPECT_EQ(mprotect(m_Base + m_PageSize, m_PageSize, PROT_NONE), 0);
    }
    ~GuardedBuffer() { munmap(m_Base, m_PageSize * 2); }
    // A copy of the bytes ending exactly at the guard page.
    template<class T>
    T* PlaceAtEnd(const T* data, size_t count)
    {
        // The bytes must fit in one page. With a count of zero the result is the guard page
        // itself, so even a single access faults. Each placement ends at the same address and
        // therefore overwrites the one before it.
        T* where = reinterpret_cast<T*>(m_Base + m_PageSize - count * sizeof(T));
        // An empty vector may give a null data pointer, which memcpy must not receive.
        if (count != 0)
            std::memcpy(where, data, count * sizeof(T));
        return where;
    }
    size_t PageSize() const { return m_PageSize; }

private:
    uint8_t* m_Base = nullptr;
    size_t m_PageSize = 0;
};

struct DecodeCase
{
    const char* name;
    Bytes input;
};

// The rows carry no expected result, because their users derive it from iconv for the whole row or
// for each prefix. The last rows include illegal leads that are also cut: E0 80 counts as cut,
// since E0 announces two bytes and only one follows, although 80 could not legally come after E0.
const std::vector<DecodeCase>& DecodeTable()
{
    static const std::vector<DecodeCase> table = {
        {"ascii", B({0x41})},
        {"two-byte e-acute", B({0xC3, 0xA9})},
        {"three-byte euro", B({0xE2, 0x82, 0xAC})},
        {"four-byte emoji", B({0xF0, 0x9F, 0x98, 0x80})},
        {"highest code point", B({0xF4, 0x8F, 0xBF, 0xBF})},
        {"smallest of each length", B({0x00, 0xC2, 0x80, 0xE0, 0xA0, 0x80, 0xF0, 0x90, 0x80, 0x80})},
        {"largest of each length", B({0x7F, 0xDF, 0xBF, 0xEF, 0xBF, 0xBF})},
        {"noncharacters FFFE FFFF FDD0", B({0xEF, 0xBF, 0xBE, 0xEF, 0xBF, 0xBF, 0xEF, 0xB7, 0x90})},
        {"just below and above surrogates", B({0xED, 0x9F, 0xBF, 0xEE, 0x80, 0x80})},
        {"overlong two-byte NUL", B({0xC0, 0x80})},
        {"overlong two-byte slash", B({0x41, 0xC1, 0xBF})},
        {"overlong three-byte", B({0xE0, 0x80, 0xAF})},
        {"overlong four-byte", B({0xF0, 0x80, 0x80, 0xAF})},
        {"encoded high surrogate", B({0xED, 0xA0, 0x80})},
        {"encoded low surrogate", B({0x61, 0xED, 0xBF, 0xBF, 0x62})},
        {"beyond U+10FFFF", B({0xF4, 0x90, 0x80, 0x80})},
        {"lead F5 with three bytes", B({0xF5, 0x80, 0x80, 0x80})},
        {"five-byte form", B({0xF8, 0x88, 0x80, 0x80, 0x80})},
        {"six-byte form", B({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80})},
        {"stray continuation", B({0x80})},
        {"continuation after text", B({0x61, 0x62, 0xBF, 0x63})},
        {"lead followed by ASCII", B({0xC3, 0x41})},
        {"ED followed by ASCII", B({0xED, 0x7F, 0x80})},
        {"F4 followed by ASCII", B({0xF4, 0x7F, 0x80, 0x80})},
        {"E0 followed by a continuation and ASCII", B({0xE0, 0xA0, 0x41})},
        {"text then cut two-byte", B({0x61, 0x62, 0xC3})},
        {"text then cut three-byte", B({0x61, 0xE2, 0x82})},
        {"text then cut four-byte", B({0x61, 0xF0, 0x9F, 0x98})},
        {"text then cut F5", B({0x78, 0xF5})},
        {"text then cut C0", B({0x78, 0xC0})},
        {"cut overlong E0 80", B({0xE0, 0x80})},
        {"FE and FF", B({0xFE, 0xFF, 0x41})},
        {"mixed valid", B({0x4D, 0xC3, 0xB6, 0x72, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0x21, 0xEF, 0xBF, 0xBD})},
    };
    return table;
}

TEST(UTF8, DecodingToUTF16AgreesWithIconvOnEveryTableCase)
{
    for (const DecodeCase& row : DecodeTable())
    {
        SCOPED_TRACE(row.name);
        const ExpectedDecode expected = ExpectedFromIconv(row.input);
        bool succeeded = false;
        const Units units = DecodeWithEngine(row.input.data(), row.input.size(), &succeeded);
        EXPECT_EQ(succeeded, expected.succeeds);
        EXPECT_EQ(units, expected.units);
    }
}

TEST(UTF8, DecodingKnownSequencesGivesTheirUnits)
{
    // These answers do not depend on iconv, so they also guard the rule that adjusts its results.
    // The same lead F5 appears twice: with all three announced bytes present it is refused, but
    // with only one the text before it is kept and decoding succeeds.
    struct Row
    {
        Bytes input;
        bool succeeds;
        Units units;
    };
    const Row rows[] = {
        {B({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}), true, {0x41, 0xE9, 0x20AC}},
        {B({0xF0, 0x9F, 0x98, 0x80}), true, {0xFFFD}},
        {B({0xC0, 0x80}), false, {}},
        {B({0x61, 0xED, 0xA0, 0x80}), false, {}},
        {B({0x61, 0x80}), false, {}},
        {B({0xF5, 0x80, 0x80, 0x80}), false, {}},
        {B({0x61, 0xF5, 0x80}), true, {0x61}},
        {B({0x61, 0x62, 0xC3}), true, {0x61, 0x62}},
    };
    for (const Row& row : rows)
    {
        bool succeeded = false;
        EXPECT_EQ(DecodeWithEngine(row.input.data(), row.input.size(), &succeeded), row.units);
        EXPECT_EQ(succeeded, row.succeeds);
    }
}

TEST(UTF8, DecodingEveryTruncationStaysInsideTheSourceAndKeepsTheCompletePrefix)
{
    GuardedBuffer guarded;
    for (const DecodeCase& row : DecodeTable())
    {
        // The bound is inclusive, so the untruncated input is also tried directly against the
        // guard page.
        for (size_t length = 0; length <= row.input.size(); ++length)
        {
            SCOPED_TRACE(std::string(row.name) + " cut at " + std::to_string(length));
            const Bytes prefix(row.input.begin(), row.input.begin() + static_cast<std::ptrdiff_t>(length));
            const uint8_t* placed = guarded.PlaceAtEnd(prefix.data(), prefix.size());
            bool succeeded = false;
            const Units units = DecodeWithEngine(placed, length, &succeeded);
            // The empty prefix has its answer written here. Its data pointer may be null, and
            // iconv takes a null input as a request to reset its state, not as text.
            if (length == 0)
            {
                EXPECT_TRUE(succeeded);
                EXPECT_TRUE(units.empty());
                continue;
            }
            const ExpectedDecode expected = ExpectedFromIconv(prefix);
            EXPECT_EQ(succeeded, expected.succeeds);
            EXPECT_EQ(units, expected.units);

            // The 32-bit form walks the same way.
            dynamic_array<uint32_t> values;
            EXPECT_EQ(ConvertUTF8ToUTF32(reinterpret_cast<const char*>(placed), length, values), expected.succeeds);
            // Counts can be compared across the two forms because a four-byte sequence gives one
            // value in each: the code point in one, U+FFFD in the other. After illegal input both
            // must be empty.
            EXPECT_EQ(values.size(), expected.units.size());
        }
    }
}

TEST(UTF8, CoreDecoderReportsWhereItStopped)
{
    struct Row
    {
        Bytes input;
        ConversionResult result;
        // Bytes of the characters accepted before the stop. For 61 62 C3 it is 2, because the
        // source pointer stays on the incomplete lead instead of moving past it.
        size_t consumed;
        Units written;
    };
    const Row rows[] = {
        {B({0x61, 0xC3, 0xA9}), kConversionOK, 3, {0x61, 0xE9}},
        {B({0x61, 0x62, 0xC3}), kSourceExhausted, 2, {0x61, 0x62}},
        {B({0x61, 0xF5, 0x80}), kSourceExhausted, 1, {0x61}},
        {B({0x61, 0xC0, 0x80, 0x62}), kSourceIllegal, 1, {0x61}},
        {B({0x61, 0x62, 0xE0, 0x80, 0x80}), kSourceIllegal, 2, {0x61, 0x62}},
        {B({0xF8, 0x88, 0x80, 0x80, 0x80}), kSourceIllegal, 0, {}},
    };
    for (const Row& row : rows)
    {
        // Both flags must give the same answers: leniency does not make the decoder accept
        // malformed bytes.
        for (ConversionFlags flags : {kStrictConversion, kLenientConversion})
        {
            uint16_t target[8] = {};
            const uint8_t* source = row.input.data();
            uint16_t* out = target;
            EXPECT_EQ(DecodeUTF8ToUTF16(&source, row.input.data() + row.input.size(), &out, target + 8, flags), row.result);
            EXPECT_EQ(static_cast<size_t>(source - row.input.data()), row.consumed);
            // The core decoder leaves the units written before an illegal sequence in the target.
            // Emptying the result is done by the Convert functions, not here.
            EXPECT_EQ(Units(target, out), row.written);
        }
    }
}

TEST(UTF8, DecodersNeverWritePastTheTargetTheyAreGiven)
{
    // "a", e-acute, euro, emoji: four characters from ten bytes.
    const Bytes input = B({0x61, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80});
    // Indexed by the number of units that fit: with room for 3, the decoder has consumed 1 + 2 + 3
    // = 6 bytes and waits at the emoji.
    const size_t sequenceStarts[] = {0, 1, 3, 6, 10};
    GuardedBuffer guarded;
    for (size_t room = 0; room < 4; ++room)
    {
        SCOPED_TRACE(room);
        const uint16_t zeros[4] = {};
        // With no room the target starts on the guard page, so the decoder has to compare against
        // the end before its first write.
        uint16_t* target = guarded.PlaceAtEnd(zeros, room);
        const uint8_t* source = input.data();
        uint16_t* out = target;
        EXPECT_EQ(DecodeUTF8ToUTF16(&source, input.data() + input.size(), &out, target + room, kLenientConversion), kTargetExhausted);
        EXPECT_EQ(static_cast<size_t>(out - target), room);
        EXPECT_EQ(static_cast<size_t>(source - input.data()), sequenceStarts[room]);

        const uint32_t zeroValues[4] = {};
        // This takes over the memory of the 16-bit target, whose checks are finished by now.
        uint32_t* values = guarded.PlaceAtEnd(zeroValues, room);
        source = input.data();
        uint32_t* valueOut = values;
        EXPECT_EQ(DecodeUTF8ToUTF32(&source, input.data() + input.size(), &valueOut, values + room, kLenientConversion), kTargetExhausted);
        EXPECT_EQ(static_cast<size_t>(valueOut - values), room);
        EXPECT_EQ(static_cast<size_t>(source - input.data()), sequenceStarts[room]);
    }
}

// Four-byte sequences: the 32-bit form keeps the whole code point, the 16-bit form answers
// U+FFFD for it; encoded surrogates and values above U+10FFFF are refused by both.
TEST(UTF8, FourByteSequencesKeepTheirCodePointInTheThirtyTwoBitForm)
{
    struct Row
    {
        Bytes input;
        // Zero can serve as the mark because no row encodes U+0000.
        uint32_t value; // 0: refused
    };
    const Row rows[] = {
        {B({0xF0, 0x90, 0x80, 0x80}), 0x10000u},
        {B({0xF0, 0x9F, 0x98, 0x80}), 0x1F600u},
        {B({0xF4, 0x8F, 0xBF, 0xBF}), 0x10FFFFu},
        {B({0xED, 0xA0, 0x80}), 0},       // U+D800
        {B({0xED, 0xBF, 0xBF}), 0},       // U+DFFF
        {B({0xF4, 0x90, 0x80, 0x80}), 0}, // U+110000
        {B({0xF7, 0xBF, 0xBF, 0xBF}), 0}, // U+1FFFFF
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << std::hex << row.value << " from " << row.input.size() << " bytes");
        // Framed by ASCII so that a wrong sequence length shows as well.
        Bytes framed = B({0x41});
        framed.insert(framed.end(), row.input.begin(), row.input.end());
        framed.push_back(0x42);
        const char* text = reinterpret_cast<const char*>(framed.data());

        uint32_t values[8] = {};
        // Starting from 99 shows that the call really stores a count, above all the zero expected
        // after a failure.
        size_t count = 99;
        uint16_t units[8] = {};
        size_t unitCount = 99;
        const bool decoded = ConvertUTF8ToUTF32(text, framed.size(), values, &count);
        const bool decoded16 = ConvertUTF8ToUTF16(text, framed.size(), units, &unitCount);
        if (row.value == 0)
        {
            EXPECT_FALSE(decoded);
            // The leading 'A' is valid, yet the count is zero: a refused sequence discards the
            // characters before it as well.
            EXPECT_EQ(count, 0u);
            EXPECT_FALSE(decoded16);
            EXPECT_EQ(unitCount, 0u);
            continue;
        }
        ASSERT_TRUE(decoded);
        ASSERT_EQ(count, 3u);
        EXPECT_EQ(values[0], 0x41u);
        EXPECT_EQ(values[1], row.value);
        EXPECT_EQ(values[2], 0x42u);
        ASSERT_TRUE(decoded16);
        ASSERT_EQ(unitCount, 3u);
        EXPECT_EQ(units[0], 0x41u);
        EXPECT_EQ(units[1], kReplacementCharacter);
        EXPECT_EQ(units[2], 0x42u);

        // The core decoder of each form, strict and lenient alike.
        for (ConversionFlags flags : {kStrictConversion, kLenientConversion})
        {
            const uint8_t* source = row.input.data();
            uint32_t value = 0;
            uint32_t* out = &value;
            // The target holds exactly one value. Filling it with the last character must report
            // success, not an exhausted target.
            EXPECT_EQ(DecodeUTF8ToUTF32(&source, row.input.data() + row.input.size(), &out, &value + 1, flags), kConversionOK);
            EXPECT_EQ(value, row.value);
            EXPECT_EQ(source, row.input.data() + row.input.size());
        }
    }

    // The whole value goes back to the same four bytes.
    const uint32_t wide[] = {0x1F600u};
    const uint32_t* wideSource = wide;
    uint8_t encoded[4] = {};
    uint8_t* encodedOut = encoded;
    EXPECT_EQ(EncodeUTF32ToUTF8(&wideSource, wide + 1, &encodedOut, encoded + 4, kStrictConversion), kConversionOK);
    EXPECT_EQ(Bytes(encoded, encodedOut), B({0xF0, 0x9F, 0x98, 0x80}));
}

TEST(UTF8, ConvertingIllegalTextIntoABufferAnswersCountZero)
{
    const char text[] = "ok\xC3\xA9\xED\xA0\x80";
    // One unit per byte is always enough room, as no sequence yields more units than it has bytes.
    uint16_t units[sizeof(text)] = {};
    size_t count = 99;
    // The size leaves out the terminating zero, which would otherwise be part of the text.
    EXPECT_FALSE(ConvertUTF8ToUTF16(text, sizeof(text) - 1, units, &count));
    EXPECT_EQ(count, 0u);

    const String valid("caf\xC3\xA9");
    dynamic_array<uint16_t> array;
    ASSERT_TRUE(ConvertUTF8ToUTF16(valid, array));
    EXPECT_EQ(Units(array.begin(), array.end()), (Units{'c', 'a', 'f', 0xE9}));
    // The array still holds the four units of the previous call, so this also shows that a failure
    // clears old contents.
    EXPECT_FALSE(ConvertUTF8ToUTF16(String("x\x80"), array));
    EXPECT_TRUE(array.empty());
}

// Well-formed UTF-16: iconv and the engine must give the very same bytes.
TEST(UTF8, EncodingWellFormedUTF16AgreesWithIconv)
{
    // The second row sits on the edges where the encoded length changes: 0x7F takes one byte and
    // 0x80 two, 0x7FF two and 0x800 three. The surrogate row pairs the lowest and the highest
    // halves.
    const Units table[] = {
        {},
        {0x41, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFD},
        {0xD83D, 0xDE00},
        {0xD800, 0xDC00, 0xDBFF, 0xDFFF},
        {0xFFFE, 0xFFFF, 0xFDD0, 0xD7FF, 0xE000},
        {0x48, 0xE9, 0x20AC, 0xD83D, 0xDE00, 0x21},
    };
    for (const Units& units : table)
    {
        // The units go to iconv as raw memory named UTF-16LE, so this comparison relies on a
        // little-endian host.
        const IconvResult reference = RunIconv("UTF-8", "UTF-16LE", units.data(), units.size() * 2);
        ASSERT_EQ(reference.error, 0);
        for (ConversionFlags flags : {kStrictConversion, kLenientConversion})
        {
            uint8_t target[64];
            const uint16_t* source = units.data();
            uint8_t* out = target;
            EXPECT_EQ(EncodeUTF16ToUTF8(&source, units.data() + units.size(), &out, target + sizeof(target), flags), kConversionOK);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(target), reinterpret_cast<char*>(out)), reference.output);
        }
        String text;
        EXPECT_TRUE(ConvertUTF16ToUTF8(units.data(), units.size(), text));
        EXPECT_EQ(std::string(text.c_str(), text.length()), reference.output);
        EXPECT_TRUE(text.IsInline() || text.IsOwned());
    }
}

// Lone surrogates, which iconv refuses: lenient encoding writes each as three bytes, strict
// encoding stops at the unit, except a high surrogate that ends the text.
TEST(UTF8, EncodingLoneSurrogatesFollowsTheFlag)
{
    // In lenient mode only a high surrogate directly followed by a low one forms a pair. D83D D83D
    // DE00 therefore gives three bytes for the first unit and four for the remaining two. Strict
    // mode refuses that first unit and consumes nothing, but accepts 41 D83D whole.
    struct Row
    {
        Units units;
        Bytes lenient;
        ConversionResult strictResult;
        size_t strictConsumed;
    };
    const Row rows[] = {
        {{0xDC00}, B({0xED, 0xB0, 0x80}), kSourceIllegal, 0},
        {{0x41, 0xD83D}, B({0x41, 0xED, 0xA0, 0xBD}), kConversionOK, 2},
        {{0xD83D, 0x41}, B({0xED, 0xA0, 0xBD, 0x41}), kSourceIllegal, 0},
        {{0x41, 0xDE00, 0xD83D}, B({0x41, 0xED, 0xB8, 0x80, 0xED, 0xA0, 0xBD}), kSourceIllegal, 1},
        {{0xD83D, 0xD83D, 0xDE00}, B({0xED, 0xA0, 0xBD, 0xF0, 0x9F, 0x98, 0x80}), kSourceIllegal, 0},
    };
    for (const Row& row : rows)
    {
        // Confirms that the row really is ill-formed, so it belongs here and not in the comparison
        // with iconv.
        EXPECT_NE(RunIconv("UTF-8", "UTF-16LE", row.units.data(), row.units.size() * 2).error, 0);

        uint8_t target[32];
        const uint16_t* source = row.units.data();
        uint8_t* out = target;
        EXPECT_EQ(EncodeUTF16ToUTF8(&source, row.units.data() + row.units.size(), &out, target + sizeof(target), kLenientConversion),
                  kConversionOK);
        EXPECT_EQ(Bytes(target, out), row.lenient);

        source = row.units.data();
        out = target;
        EXPECT_EQ(EncodeUTF16ToUTF8(&source, row.units.data() + row.units.size(), &out, target + sizeof(target), kStrictConversion),
                  row.strictResult);
        EXPECT_EQ(static_cast<size_t>(source - row.units.data()), row.strictConsumed);

        char buffer[32];
        // No room is passed to this form, so the caller must provide enough: up to three bytes for
        // each unit, with a pair taking four for its two. The longest row here needs 7 of the 32
        // bytes.
        const size_t written = EncodeUTF16ToUTF8Buffer(row.units.data(), row.units.size(), buffer);
        EXPECT_EQ(Bytes(buffer, buffer + written), row.lenient);
    }
}

TEST(UTF8, EncodingStopsBeforeAUnitThatDoesNotFit)
{
    // 'a', e-acute (2 bytes), the pair (4 bytes): 7 bytes in all.
    const Units units = {0x61, 0xE9, 0xD83D, 0xDE00};
    // With room for 2, 'a' fits but e-acute would need bytes 2 and 3, so one byte is written and
    // the other stays unused. With room for 6, three bytes remain after e-acute while the pair
    // needs four, so the source stops before the high surrogate and never between its halves.
    const struct
    {
        size_t room;
        size_t consumedUnits;
        size_t writtenBytes;
    } rows[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 1}, {3, 2, 3}, {6, 2, 3}};
    GuardedBuffer guarded;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.room);
        const uint8_t zeros[8] = {};
        uint8_t* target = guarded.PlaceAtEnd(zeros, row.room);
        const uint16_t* source = units.data();
        uint8_t* out = target;
        EXPECT_EQ(EncodeUTF16ToUTF8(&source, units.data() + units.size(), &out, target + row.room, kLenientConversion), kTargetExhausted);
        EXPECT_EQ(static_cast<size_t>(source - units.data()), row.consumedUnits);
        EXPECT_EQ(static_cast<size_t>(out - target), row.writtenBytes);
    }
}

TEST(UTF8, EncodingUTF32ValuesCoversEveryLengthAndReplacesTooLargeOnes)
{
    // The encoder does not refuse D800, which becomes ED A0 80, and it writes values above
    // U+10FFFF as four bytes up to 0x1FFFFF. From 0x200000 on, four bytes cannot hold the value
    // and U+FFFD is written instead.
    const std::vector<uint32_t> values = {0x41, 0x7FF, 0x800, 0xD800, 0xFFFF, 0x10000, 0x10FFFF, 0x1FFFFF, 0x200000, 0xFFFFFFFF};
    const Bytes expected = B({0x41, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xED, 0xA0, 0x80, 0xEF, 0xBF, 0xBF, 0xF0, 0x90, 0x80, 0x80, 0xF4, 0x8F,
                              // clang-format off
                              0xBF, 0xBF, 0xF7, 0xBF, 0xBF, 0xBF, 0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD});
    // clang-format on
    char buffer[64];
    size_t byteCount = 0;
    ASSERT_TRUE(ConvertUTF32ToUTF8(values.data(), values.size(), buffer, &byteCount));
    EXPECT_EQ(Bytes(buffer, buffer + byteCount), expected);

    // Values that are real characters match iconv's UTF-32 reading.
    const IconvResult reference = RunIconv("UTF-8", "UTF-32LE", values.data() + 4, 3 * sizeof(uint32_t));
    ASSERT_EQ(reference.error, 0);
    EXPECT_EQ(Bytes(reference.output.begin(), reference.output.end()), Bytes(expected.begin() + 9, expected.begin() + 20));

    const uint32_t* source = values.data();
    // Five bytes hold 0x41 and 0x7FF, three bytes in all. The next value needs three and only two
    // are left, so the source stops at index 2.
    uint8_t target[5];
    uint8_t* out = target;
    EXPECT_EQ(EncodeUTF32ToUTF8(&source, values.data() + values.size(), &out, target + sizeof(target), kStrictConversion),
              kTargetExhausted);
    EXPECT_EQ(source, values.data() + 2);
    EXPECT_EQ(out, target + 3);

    dynamic_array<uint32_t> array;
    array.push_back(0x20AC);
    array.push_back(0x41);
    String text("left over");
    ASSERT_TRUE(ConvertUTF32ToUTF8(array, text));
    // The literal is split because 'A' is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(text, "\xE2\x82\xAC"
                    "A");
}

TEST(UTF8, ConvertingNoUnitsGivesAnEmptyString)
{
    // Text is present before each call, so an empty result shows that converting no units clears
    // the string instead of leaving it alone.
    String text("previous text that is long enough for the heap");
    EXPECT_TRUE(ConvertUTF16ToUTF8(nullptr, 0, text));
    EXPECT_TRUE(text.empty());
    dynamic_array<uint16_t> none;
    text = "again";
    EXPECT_TRUE(ConvertUTF16ToUTF8(none, text));
    EXPECT_TRUE(text.empty());
}

TEST(UTF8, TextRoundTripsThroughUTF16)
{
    const String original("Gr\xC3\xBC\xC3\x9F"
                          "e \xE2\x82\xAC 42 \xE4\xB8\xAD\xE6\x96\x87 and a longer tail past the inline size");
    dynamic_array<uint16_t> units;
    ASSERT_TRUE(ConvertUTF8ToUTF16(original, units));
    String back;
    ASSERT_TRUE(ConvertUTF16ToUTF8(units, back));
    EXPECT_EQ(back, original);
    // A result too long for inline storage has a capacity of four bytes per unit, not its exact
    // length: these 52 units would give 208 for 60 bytes of text.
    EXPECT_EQ(back.capacity(), back.length() >= String::kInlineCapacity ? units.size() * 4 : String::kInlineCapacity);
}

TEST(UTF8, AsciiFastPathsStopAtTheFirstWideUnit)
{
    const uint16_t mixed[] = {0x61, 0x62, 0xE9, 0x63};
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_FALSE(NarrowUTF16ASCII(buffer, mixed, 4));
    // Units before the wide one have already been written when the call fails, and the remaining
    // bytes keep their old contents.
    EXPECT_EQ(std::string(buffer, 4), "abxx");
    EXPECT_FALSE(IsUTF16ASCII(mixed, 4));

    const uint16_t ascii[] = {0x61, 0x7F};
    EXPECT_TRUE(IsUTF16ASCII(ascii, 2));
    EXPECT_TRUE(IsUTF16ASCII(nullptr, 0));
    EXPECT_TRUE(NarrowUTF16ASCII(buffer, ascii, 2));
    EXPECT_EQ(std::string(buffer, 2), "a\x7F");
    // The low byte of 0x100 is zero, so a check that looked only at low bytes would take that unit
    // for ASCII.
    const uint16_t highOnly[] = {0x100, 0x180};
    EXPECT_FALSE(IsUTF16ASCII(highOnly, 2));

    const uint16_t wide[] = {0x141, 0xE9, 0x62};
    // This form keeps the low byte of each unit without checking it: 0x141 becomes 0x41, the
    // letter A, and 0xE9 stays a single byte that is not valid UTF-8 here.
    NarrowUTF16Truncating(buffer, wide, 3);
    EXPECT_EQ(std::string(buffer, 3), "A\xE9"
                                      "b");
}

TEST(UTF8, WholeCharacterPrefixNeverEndsInsideASequence)
{
    // "a" then "é" (2 bytes), "€" (3 bytes) and "😀" (4 bytes).
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    struct Case
    {
        size_t limit;
        size_t prefix;
    };
    // Characters end at offsets 1, 3, 6 and 10, and a limit between two of them falls back to the
    // lower one: 9 would cut the emoji, so the answer is 6. A limit of 11 exceeds the text and is
    // held to its size, 10.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {7, 6}, {9, 6}, {10, 10}, {11, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(UTF8WholeCharacterPrefix(text.data(), text.size(), c.limit), c.prefix) << c.limit;
    // Plain text is cut at the limit.
    EXPECT_EQ(UTF8WholeCharacterPrefix("abcdef", 6, 4), 4u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
