/*
 * Computes the same 128-bit hash in one call or piece by piece. Inputs below 192 bytes run through
 * a four-word state; longer ones feed 96-byte blocks to a twelve-word state, followed by a padded
 * last block. The two hash pointers carry the seeds in and the result out, and their values stay
 * unchanged when an argument is rejected. The incremental object holds bytes back until it has two
 * blocks, because only then is it settled which path applies; Init sets the seeds before the first
 * Update.
 */
#include "Foundation/Hashing/SpookyHash.h"

#include <cstring>

#include "Foundation/Hashing/UnalignedLoad.h"
#include "Foundation/Logging/Log.h"

namespace morix
{
namespace
{
constexpr uint64_t kConstant = SpookyHash::kConstant;
constexpr size_t kStateWords = SpookyHash::kStateWords;
constexpr size_t kBlockSize = SpookyHash::kBlockSize;
constexpr size_t kBufferSize = SpookyHash::kBufferSize;

// k must stay within 1 to 63, as all the constants below do: with 0 the right shift would be by
// 64, which is undefined.
inline uint64_t Rot64(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

inline uint64_t Load64(const uint8_t* p) { return LoadUnaligned<uint64_t>(p); }
inline uint32_t Load32(const uint8_t* p) { return LoadUnaligned<uint32_t>(p); }

// Takes one 96-byte block into the state. Row i adds data word i to s[i], then stirs s[i] into its
// neighbours, with indices wrapping at 12. Each row reads words the rows before it changed, so
// neither the rows nor the steps inside them can be reordered without changing the hash.
inline void Mix(const uint8_t* data, uint64_t* s)
{
    // The copy lets the block start at any byte offset.
    uint64_t d[kStateWords];
    std::memcpy(d, data, sizeof(d));
    // clang-format off
    s[0] += d[0];   s[2] ^= s[10];  s[11] ^= s[0];  s[0] = Rot64(s[0], 11);   s[11] += s[1];
    s[1] += d[1];   s[3] ^= s[11];  s[0] ^= s[1];   s[1] = Rot64(s[1], 32);   s[0] += s[2];
    s[2] += d[2];   s[4] ^= s[0];   s[1] ^= s[2];   s[2] = Rot64(s[2], 43);   s[1] += s[3];
    s[3] += d[3];   s[5] ^= s[1];   s[2] ^= s[3];   s[3] = Rot64(s[3], 31);   s[2] += s[4];
    s[4] += d[4];   s[6] ^= s[2];   s[3] ^= s[4];   s[4] = Rot64(s[4], 17);   s[3] += s[5];
    s[5] += d[5];   s[7] ^= s[3];   s[4] ^= s[5];   s[5] = Rot64(s[5], 28);   s[4] += s[6];
    s[6] += d[6];   s[8] ^= s[4];   s[5] ^= s[6];   s[6] = Rot64(s[6], 39);   s[5] += s[7];
    s[7] += d[7];   s[9] ^= s[5];   s[6] ^= s[7];   s[7] = Rot64(s[7], 57);   s[6] += s[8];
    s[8] += d[8];   s[10] ^= s[6];  s[7] ^= s[8];   s[8] = Rot64(s[8], 55);   s[7] += s[9];
    s[9] += d[9];   s[11] ^= s[7];  s[8] ^= s[9];   s[9] = Rot64(s[9], 54);   s[8] += s[10];
    s[10] += d[10]; s[0] ^= s[8];   s[9] ^= s[10];  s[10] = Rot64(s[10], 22); s[9] += s[11];
    s[11] += d[11]; s[1] ^= s[9];   s[10] ^= s[11]; s[11] = Rot64(s[11], 46); s[10] += s[0];
    // clang-format on
}

// One round over the twelve words with no new input. A single round spreads a change only part of
// the way, so End runs it repeatedly.
inline void EndPartial(uint64_t* h)
{
    // clang-format off
    h[11] += h[1];  h[2] ^= h[11];  h[1] = Rot64(h[1], 44);
    h[0] += h[2];   h[3] ^= h[0];   h[2] = Rot64(h[2], 15);
    h[1] += h[3];   h[4] ^= h[1];   h[3] = Rot64(h[3], 34);
    h[2] += h[4];   h[5] ^= h[2];   h[4] = Rot64(h[4], 21);
    h[3] += h[5];   h[6] ^= h[3];   h[5] = Rot64(h[5], 38);
    h[4] += h[6];   h[7] ^= h[4];   h[6] = Rot64(h[6], 33);
    h[5] += h[7];   h[8] ^= h[5];   h[7] = Rot64(h[7], 10);
    h[6] += h[8];   h[9] ^= h[6];   h[8] = Rot64(h[8], 13);
    h[7] += h[9];   h[10] ^= h[7];  h[9] = Rot64(h[9], 38);
    h[8] += h[10];  h[11] ^= h[8];  h[10] = Rot64(h[10], 53);
    h[9] += h[11];  h[0] ^= h[9];   h[11] = Rot64(h[11], 42);
    h[10] += h[0];  h[1] ^= h[10];  h[0] = Rot64(h[0], 54);
    // clang-format on
}

// The version-2 end step: the final block is added to the state before three rounds.
inline void End(const uint8_t* data, uint64_t* h)
{
    uint64_t d[kStateWords];
    std::memcpy(d, data, sizeof(d));
    for (size_t i = 0; i < kStateWords; ++i)
        h[i] += d[i];
    EndPartial(h);
    EndPartial(h);
    EndPartial(h);
}

// Stirs the four-word state of the short path. Each step rotates one word, adds the next and XORs
// the sum into the one after that, which can be undone, so no state is lost between rounds.
inline void ShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    // clang-format off
    h2 = Rot64(h2, 50);  h2 += h3;  h0 ^= h2;
    h3 = Rot64(h3, 52);  h3 += h0;  h1 ^= h3;
    h0 = Rot64(h0, 30);  h0 += h1;  h2 ^= h0;
    h1 = Rot64(h1, 41);  h1 += h2;  h3 ^= h1;
    h2 = Rot64(h2, 54);  h2 += h3;  h0 ^= h2;
    h3 = Rot64(h3, 48);  h3 += h0;  h1 ^= h3;
    h0 = Rot64(h0, 38);  h0 += h1;  h2 ^= h0;
    h1 = Rot64(h1, 37);  h1 += h2;  h3 ^= h1;
    h2 = Rot64(h2, 62);  h2 += h3;  h0 ^= h2;
    h3 = Rot64(h3, 34);  h3 += h0;  h1 ^= h3;
    h0 = Rot64(h0, 5);   h0 += h1;  h2 ^= h0;
    h1 = Rot64(h1, 36);  h1 += h2;  h3 ^= h1;
    // clang-format on
}

// Final stirring of the short path, run once after the tail and the length are in. The caller
// returns only h0 and h1, so the contents of h2 and h3 must reach them here.
inline void ShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    // clang-format off
    h3 ^= h2;  h2 = Rot64(h2, 15);  h3 += h2;
    h0 ^= h3;  h3 = Rot64(h3, 52);  h0 += h3;
    h1 ^= h0;  h0 = Rot64(h0, 26);  h1 += h0;
    h2 ^= h1;  h1 = Rot64(h1, 51);  h2 += h1;
    h3 ^= h2;  h2 = Rot64(h2, 28);  h3 += h2;
    h0 ^= h3;  h3 = Rot64(h3, 9);   h0 += h3;
    h1 ^= h0;  h0 = Rot64(h0, 47);  h1 += h0;
    h2 ^= h1;  h1 = Rot64(h1, 54);  h2 += h1;
    h3 ^= h2;  h2 = Rot64(h2, 32);  h3 += h2;
    h0 ^= h3;  h3 = Rot64(h3, 25);  h0 += h3;
    h1 ^= h0;  h0 = Rot64(h0, 63);  h1 += h0;
    // clang-format on
}

// The pattern seed1, seed2, constant repeats four times across the twelve words.
void InitLongState(uint64_t* h, uint64_t seed1, uint64_t seed2)
{
    h[0] = h[3] = h[6] = h[9] = seed1;
    h[1] = h[4] = h[7] = h[10] = seed2;
    h[2] = h[5] = h[8] = h[11] = kConstant;
}

// Adds the partial last block (fewer than 96 bytes), padded with zeros and ending in its
// byte count, and runs the end step.
void EndWithPartialBlock(uint64_t* h, const uint8_t* rest, size_t remainder)
{
    // The remainder is at most 95, so the last byte is free for the count. A 200-byte input leaves
    // 8 bytes: they fill bytes 0 to 7, bytes 8 to 94 are zero and byte 95 holds 8. With no
    // remainder the whole block is zero.
    uint8_t block[kBlockSize];
    std::memcpy(block, rest, remainder);
    std::memset(block + remainder, 0, kBlockSize - remainder);
    block[kBlockSize - 1] = static_cast<uint8_t>(remainder);
    End(block, h);
}

// Null data is accepted when the length is 0, since the short path then reads no input.
bool CheckInput(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    if (hash1 == nullptr || hash2 == nullptr || (data == nullptr && length != 0))
    {
        MORIX_LOG_ERROR("SpookyHash: null argument (data %p, length %zu)", data, length);
        return false;
    }
    return true;
}
} // namespace

void SpookyHashShort(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    if (!CheckInput(data, length, hash1, hash2))
        return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t remainder = length % 32;
    uint64_t a = *hash1;
    uint64_t b = *hash2;
    uint64_t c = kConstant;
    uint64_t d = kConstant;

    // For 50 bytes, one 32-byte round leaves 18; the step for 16 more leaves 2, which the switch
    // handles. Inputs of up to 15 bytes go straight to the switch.
    if (length > 15)
    {
        const uint8_t* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            // The first half of each 32 bytes goes in before the mix and the second half after it,
            // so a and b are stirred by the next mix or by ShortEnd.
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            a += Load64(p + 16);
            b += Load64(p + 24);
        }
        if (remainder >= 16)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    // The length takes the top byte of d, which the tail never fills: at most 7 tail bytes go into
    // d, at bits 0 to 55. Only the low 8 bits of the length survive the shift, enough for every
    // length below 192.
    d += static_cast<uint64_t>(length) << 56;
    // Tail bytes 0 to 7 go into c and bytes 8 to 14 into d. The cases fall through until a
    // whole-word load picks up the rest: 13 bytes add p[12] at bit 32 of d, then 4 bytes to d and
    // 8 to c.
    switch (remainder)
    {
            // clang-format off
    case 15: d += static_cast<uint64_t>(p[14]) << 48; [[fallthrough]];
    case 14: d += static_cast<uint64_t>(p[13]) << 40; [[fallthrough]];
    case 13: d += static_cast<uint64_t>(p[12]) << 32; [[fallthrough]];
    case 12: d += Load32(p + 8); c += Load64(p); break;
    case 11: d += static_cast<uint64_t>(p[10]) << 16; [[fallthrough]];
    case 10: d += static_cast<uint64_t>(p[9]) << 8; [[fallthrough]];
    case 9: d += static_cast<uint64_t>(p[8]); [[fallthrough]];
    case 8: c += Load64(p); break;
    case 7: c += static_cast<uint64_t>(p[6]) << 48; [[fallthrough]];
    case 6: c += static_cast<uint64_t>(p[5]) << 40; [[fallthrough]];
    case 5: c += static_cast<uint64_t>(p[4]) << 32; [[fallthrough]];
    case 4: c += Load32(p); break;
    case 3: c += static_cast<uint64_t>(p[2]) << 16; [[fallthrough]];
    case 2: c += static_cast<uint64_t>(p[1]) << 8; [[fallthrough]];
    case 1: c += static_cast<uint64_t>(p[0]); break;
    case 0: c += kConstant; d += kConstant; break;
            // clang-format on
    }
    ShortEnd(a, b, c, d);
    *hash1 = a;
    *hash2 = b;
}

void SpookyHash128(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    // The short path checks the arguments itself, so the check below serves only long inputs.
    if (length < kBufferSize)
    {
        SpookyHashShort(data, length, hash1, hash2);
        return;
    }
    if (!CheckInput(data, length, hash1, hash2))
        return;

    uint64_t h[kStateWords];
    InitLongState(h, *hash1, *hash2);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint8_t* end = p + (length / kBlockSize) * kBlockSize;
    for (; p < end; p += kBlockSize)
        Mix(p, h);
    // The end step runs even when the length is a multiple of 96.
    EndWithPartialBlock(h, end, length - static_cast<size_t>(end - static_cast<const uint8_t*>(data)));
    *hash1 = h[0];
    *hash2 = h[1];
}

void SpookyHash::Init(uint64_t seed1, uint64_t seed2)
{
    // Until 192 bytes have arrived, the first two state words just hold the seeds. The other ten
    // may keep old values, because InitLongState overwrites them before they are read.
    m_Length = 0;
    m_Remainder = 0;
    m_State[0] = seed1;
    m_State[1] = seed2;
}

void SpookyHash::Update(const void* data, size_t length)
{
    if (length == 0)
        return;
    if (data == nullptr)
    {
        MORIX_LOG_ERROR("SpookyHash::Update: null data of %zu bytes", length);
        return;
    }
    const uint8_t* message = static_cast<const uint8_t*>(data);
    uint8_t* buffer = reinterpret_cast<uint8_t*>(m_Data);
    // Counts the bytes waiting in the buffer plus the new ones, not the whole message.
    const size_t newLength = length + m_Remainder;

    // Too little for two blocks: keep it for later.
    if (newLength < kBufferSize)
    {
        std::memcpy(buffer + m_Remainder, message, length);
        m_Length += length;
        // Below 192, so it fits in the 8-bit field.
        m_Remainder = static_cast<uint8_t>(newLength);
        return;
    }

    uint64_t h[kStateWords];
    // m_Length is still the total before this call, so it must be tested before it is raised. A
    // total below 192 means no block has been mixed yet and the state holds only seeds.
    if (m_Length < kBufferSize)
        InitLongState(h, m_State[0], m_State[1]);
    else
        std::memcpy(h, m_State, sizeof(h));
    m_Length += length;

    const uint8_t* p = message;
    if (m_Remainder != 0)
    {
        // Never more than length, because the two together reach 192. With 150 bytes held and 100
        // arriving, 42 complete the two blocks and 58 are left for the buffer.
        const size_t prefix = kBufferSize - m_Remainder;
        std::memcpy(buffer + m_Remainder, message, prefix);
        Mix(buffer, h);
        Mix(buffer + kBlockSize, h);
        p = message + prefix;
        length -= prefix;
    }

    const uint8_t* end = p + (length / kBlockSize) * kBlockSize;
    const size_t remainder = length - static_cast<size_t>(end - p);
    for (; p < end; p += kBlockSize)
        Mix(p, h);

    // Below 96 here; later small updates can raise it to at most 191.
    m_Remainder = static_cast<uint8_t>(remainder);
    std::memcpy(buffer, end, remainder);
    std::memcpy(m_State, h, sizeof(h));
}

void SpookyHash::Final(uint64_t* hash1, uint64_t* hash2) const
{
    if (hash1 == nullptr || hash2 == nullptr)
    {
        MORIX_LOG_ERROR("SpookyHash::Final: null result pointer");
        return;
    }
    const uint8_t* buffer = reinterpret_cast<const uint8_t*>(m_Data);
    // No block has been mixed, so the whole message is still in the buffer and the seeds are in
    // the state.
    if (m_Length < kBufferSize)
    {
        *hash1 = m_State[0];
        *hash2 = m_State[1];
        SpookyHashShort(buffer, m_Length, hash1, hash2);
        return;
    }

    // Works on a copy, so more Update calls can follow and continue the same message.
    uint64_t h[kStateWords];
    std::memcpy(h, m_State, sizeof(h));
    size_t remainder = m_Remainder;
    const uint8_t* rest = buffer;
    // The buffer holds at most 191 bytes, so there is at most one whole block to mix, and what is
    // left fits the partial block. With 112 bytes held, 96 are mixed and 16 remain.
    if (remainder >= kBlockSize)
    {
        Mix(rest, h);
        rest += kBlockSize;
        remainder -= kBlockSize;
    }
    EndWithPartialBlock(h, rest, remainder);
    *hash1 = h[0];
    *hash2 = h[1];
}
} // namespace morix
