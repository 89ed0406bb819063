/*
 * Generates, formats, parses and orders GUIDs. Generation XORs bytes from the system's random
 * device with a process-wide mixing stream, then stamps the version and variant bits and packs the
 * bytes into four words. Formatting, parsing and ordering all follow the same digit order, lowest
 * 4 bits of each word first, so a change to one must be made in the others. The only shared
 * mutable state is the atomic stream state and its seeded flag.
 */
#include "Foundation/Utilities/GUID.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

#include "Foundation/Strings/String.h"

namespace morix
{
namespace
{
constexpr char kGUIDDigits[] = "0123456789abcdef";
constexpr uint8_t kInvalidDigit = 0xFF;

constexpr std::array<uint8_t, 256> MakeDigitValues()
{
    std::array<uint8_t, 256> values{};
    // Every entry is marked invalid first, since a zero left by the initialiser would read as the
    // digit 0.
    for (int i = 0; i < 256; ++i)
        values[i] = kInvalidDigit;
    for (int i = 0; i < 10; ++i)
        values['0' + i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 6; ++i)
    {
        values['a' + i] = static_cast<uint8_t>(10 + i);
        values['A' + i] = static_cast<uint8_t>(10 + i);
    }
    return values;
}

// Built at compile time, so no thread ever sees it half filled.
constexpr std::array<uint8_t, 256> kDigitValues = MakeDigitValues();

// A private splitmix64 stream. Seeding the process-wide rand() on every call would reset
// the sequence other code draws from; this stream is seeded once and advanced atomically.
std::atomic<uint64_t> s_MixState{0};
std::atomic<bool> s_MixSeeded{false};

uint64_t SplitMix(uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

void SeedMixStreamOnce()
{
    // Pairs with the release store below: a thread that sees true also sees the seed already added
    // to the state.
    if (s_MixSeeded.load(std::memory_order_acquire))
        return;
    timeval now;
    gettimeofday(&now, nullptr);
    const uint64_t seed = (static_cast<uint64_t>(now.tv_sec) << 20) ^ static_cast<uint64_t>(now.tv_usec) ^
                          (static_cast<uint64_t>(getpid()) << 40) ^ (static_cast<uint64_t>(getuid()) << 8) ^
                          reinterpret_cast<uintptr_t>(&now);
    // Several first callers may race: they add their seeds to the same state, which is as good.
    s_MixState.fetch_add(SplitMix(seed), std::memory_order_relaxed);
    s_MixSeeded.store(true, std::memory_order_release);
}

// fetch_add returns the old state, so the step is added again to get the new one. Concurrent
// callers each get a different state without a lock.
uint64_t NextMix() { return SplitMix(s_MixState.fetch_add(0x9e3779b97f4a7c15ULL, std::memory_order_relaxed) + 0x9e3779b97f4a7c15ULL); }

int OpenRandomDevice()
{
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fd = open("/dev/random", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return fd;
}

void WriteWordDigits(uint32_t word, char* out)
{
    for (int k = 0; k < 8; ++k)
        out[k] = kGUIDDigits[(word >> (4 * k)) & 15u];
}
} // namespace

// Can disagree with numeric order: for the words 0x10 and 0x02 the texts start "01" and "20", so
// 0x10 is less. There the difference is 0x12, its lowest set bit is in nibble 0, and 0 < 2
// decides.
bool GUID::Less(const GUID& a, const GUID& b)
{
    for (int i = 0; i < 4; ++i)
    {
        const uint32_t difference = a.data[i] ^ b.data[i];
        // Also keeps zero away from __builtin_ctz, whose result is undefined for it.
        if (difference == 0)
            continue;
        // The first differing character of the texts is the lowest differing nibble.
        const int shift = (__builtin_ctz(difference) / 4) * 4;
        return ((a.data[i] >> shift) & 15u) < ((b.data[i] >> shift) & 15u);
    }
    return false;
}

void GenerateRandomGUIDBytes(GUID& guid)
{
    SeedMixStreamOnce();
    uint8_t bytes[16] = {};

    const int fd = OpenRandomDevice();
    if (fd >= 0)
    {
        size_t have = 0;
        int failures = 0;
        while (have < sizeof(bytes))
        {
            const ssize_t got = read(fd, bytes + have, sizeof(bytes) - have);
            // End of file and errors, such as a non-blocking device with nothing ready, count
            // alike. The 18th failure in a row ends the loop, so it cannot spin forever; bytes
            // already read are kept.
            if (got <= 0)
            {
                if (failures > 16)
                    break;
                ++failures;
                continue;
            }
            // Only failures in a row count, so slow progress never gives up.
            failures = 0;
            have += static_cast<size_t>(got);
        }
        close(fd);
    }

    // Without a device, or after a short read, the bytes come from the private stream alone.
    for (int i = 0; i < 16; i += 8)
    {
        // XOR keeps whatever randomness the device gave, and where it gave none the bytes are
        // still zero and take the stream's value.
        const uint64_t mix = NextMix();
        for (int j = 0; j < 8; ++j)
            bytes[i + j] ^= static_cast<uint8_t>(mix >> (8 * j));
    }

    // Version 4, variant 10xx.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);

    // Packing by shifts gives the same words on any byte order. Byte 6 becomes bits 16 to 23 of
    // data[1], so its high half is printed as digit 8 + 5 + 1 = 14, where the version 4 shows.
    for (int i = 0; i < 4; ++i)
        guid.data[i] = static_cast<uint32_t>(bytes[4 * i]) | (static_cast<uint32_t>(bytes[4 * i + 1]) << 8) |
                       (static_cast<uint32_t>(bytes[4 * i + 2]) << 16) | (static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
}

GUID NewGUID()
{
    GUID guid;
    GenerateRandomGUIDBytes(guid);
    return guid;
}

void FormatGUIDHex(const GUID& guid, char* buffer)
{
    for (int i = 0; i < 4; ++i)
        WriteWordDigits(guid.data[i], buffer + 8 * i);
}

String FormatGUIDHex(const GUID& guid)
{
    char text[kGUIDStringLength];
    FormatGUIDHex(guid, text);
    // The text has no terminator, so its length must be passed.
    return String(text, sizeof(text), kMemString);
}

String FormatGUIDDashed(const GUID& guid)
{
    char digits[kGUIDStringLength];
    FormatGUIDHex(guid, digits);
    // 32 digits and 4 dashes, again without a terminator.
    char text[kGUIDStringLength + 4];
    static constexpr int kGroupLengths[] = {8, 4, 4, 4, 12};
    size_t from = 0;
    size_t to = 0;
    for (int group = 0; group < 5; ++group)
    {
        if (group != 0)
            text[to++] = '-';
        std::memcpy(text + to, digits + from, kGroupLengths[group]);
        from += kGroupLengths[group];
        to += kGroupLengths[group];
    }
    return String(text, sizeof(text), kMemString);
}

GUID ParseGUID(const char* text, size_t length)
{
    if (text == nullptr || length != kGUIDStringLength)
        return GUID();
    GUID guid;
    for (int i = 0; i < 4; ++i)
    {
        uint32_t word = 0;
        for (int k = 0; k < 8; ++k)
        {
            // The cast keeps characters above 127 from becoming negative indices where char is
            // signed.
            const uint8_t value = kDigitValues[static_cast<uint8_t>(text[8 * i + k])];
            // One bad digit discards the words parsed so far. Callers cannot tell this from a text
            // of 32 zeros, which gives the zero GUID too.
            if (value == kInvalidDigit)
                return GUID();
            word |= static_cast<uint32_t>(value) << (4 * k);
        }
        guid.data[i] = word;
    }
    return guid;
}

GUID ParseGUID(const String& text) { return ParseGUID(text.c_str(), text.length()); }
} // namespace morix
