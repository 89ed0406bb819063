#pragma once
// Hash128: the engine's 128-bit content hash, two 64-bit words (hash1, hash2) that are
// also seen as 16 bytes in memory order. The zero value means no hash is set.
//
// Several values are combined by chaining: each value is hashed with SpookyHash128 using
// the running Hash128 as its two seeds. This differs from hashing the concatenation, and
// stored hashes depend on the order of the values:
//     Hash128 hash;                       // or a previous hash
//     SpookyHash128(&a, sizeof(a), hash); // then b, c, ...
// In stored data a Hash128 is its 16 bytes in memory order: the type-tree kinds describe
// and find them as sixteen "UInt8" fields "bytes[0]" to "bytes[15]".
// Any thread.

#include <cstddef>
#include <cstdint>

namespace morix
{
class String;

struct Hash128
{
    uint64_t hash1 = 0;
    uint64_t hash2 = 0;

    void Reset()
    {
        hash1 = 0;
        hash2 = 0;
    }
    bool IsValid() const { return hash1 != 0 || hash2 != 0; }
    bool operator==(const Hash128& other) const = default;
    bool operator<(const Hash128& other) const { return hash1 != other.hash1 ? hash1 < other.hash1 : hash2 < other.hash2; }

    static constexpr const char* kByteFieldNames[16] = {
        "bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
        "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]",
    };
    static constexpr size_t kMinimumStoredBytes = 16;
    static const char* GetTypeString() { return "Hash128"; }

    // The sixteen bytes in index order, each its own field.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(this);
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(bytes[i], kByteFieldNames[i]);
    }
};

static_assert(sizeof(Hash128) == 16, "Hash128 is two 64-bit words");

// Hashes the bytes with the hash's two words as seeds and stores the result in it.
void SpookyHash128(const void* data, size_t length, Hash128& hash);

// 32 lower-case hexadecimal digits, the 16 bytes in memory order ("%02hhx" each), label "String".
String FormatBytesHex(const uint8_t bytes[16]);
String Hash128ToString(const Hash128& hash);
// The same for four 32-bit values laid out in memory order (the scripting form).
String Hash128ToString(uint32_t u0, uint32_t u1, uint32_t u2, uint32_t u3);

// Reads up to 16 byte pairs of hexadecimal digits; an odd last digit is ignored and any
// character that is not a digit counts as 0. Texts shorter than 2 give the zero hash.
Hash128 HexToHash128(const char* text, size_t length);
Hash128 HexToHash128(const String& text);

// The first min(length, 16) bytes in memory order, the rest zero.
Hash128 Hash128FromBytes(const void* bytes, size_t length);

// The XOR of the four 32-bit words: the bucket hash of maps keyed by Hash128.
uint32_t Hash128Hasher(const Hash128& hash);

struct Hash128HasherFunctor
{
    uint32_t operator()(const Hash128& hash) const { return Hash128Hasher(hash); }
};
} // namespace morix
