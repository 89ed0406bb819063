#pragma once
// GUID: the engine's 128-bit identifier, four 32-bit words stored in order; all zero is the
// zero GUID and stands for no GUID. Its text form, which stored data and folder names
// depend on, is 32 lower-case hexadecimal digits, eight per word in word order, each word
// written least significant 4 bits first (the word 0xABC is "cba00000"). GUIDs order by
// that text (GUID::Less), not by their words as numbers.
//
// In stored data a GUID is type "GUID" with four "unsigned int" fields "data[0]" to
// "data[3]", in word order.
//
// Everything here may be called from any thread.

#include <cstddef>
#include <cstdint>

namespace morix
{
class String;

struct GUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    constexpr GUID() = default;
    constexpr GUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : data{a, b, c, d} {}

    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }
    void Init() { data[0] = data[1] = data[2] = data[3] = 0; }
    bool operator==(const GUID& other) const
    {
        return data[0] == other.data[0] && data[1] == other.data[1] && data[2] == other.data[2] && data[3] == other.data[3];
    }
    bool operator!=(const GUID& other) const { return !(*this == other); }

    // The order of the texts: true when a's text is less than b's.
    static bool Less(const GUID& a, const GUID& b);
    bool operator<(const GUID& other) const { return Less(*this, other); }

    static constexpr size_t kMinimumStoredBytes = 16;
    static const char* GetTypeString() { return "GUID"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
};

static_assert(sizeof(GUID) == 16, "GUID is four 32-bit words");

// Fills the GUID with a new random version-4 value: the 14th digit of its text is '4' and
// the 18th one of '8', '9', 'a', 'b'. Bytes come from "/dev/urandom" ("/dev/random" without blocking
// when that cannot be opened), mixed with a private generator that is seeded once per
// process; the C library's rand() state is left alone.
void GenerateRandomGUIDBytes(GUID& guid);
GUID NewGUID();

constexpr size_t kGUIDStringLength = 32;
// 32 digits under the label "String".
String FormatGUIDHex(const GUID& guid);
// Writes exactly 32 digits into the buffer, no terminator.
void FormatGUIDHex(const GUID& guid, char* buffer);
// The 32 digits cut 8-4-4-4-12 and joined by '-'.
String FormatGUIDDashed(const GUID& guid);

// The inverse of FormatGUIDHex, accepting either case; anything but exactly 32
// hexadecimal digits gives the zero GUID.
GUID ParseGUID(const char* text, size_t length);
GUID ParseGUID(const String& text);
} // namespace morix
