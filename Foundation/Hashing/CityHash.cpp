/*
 * Computes 32-, 64- and 128-bit CityHash values, choosing a routine by input length. Short inputs
 * are mostly read with a few loads that overlap from both ends, so they need no padding; long ones
 * run fixed-size rounds over a small state and cover the tail with loads measured from the end.
 * The seeded 64-bit forms wrap CityHash64, and CityHash128 takes its seed from the input's first
 * 16 bytes when it has that many.
 */
#include "Foundation/Hashing/CityHash.h"

#include <utility>

#include "Foundation/Hashing/UnalignedLoad.h"

namespace morix
{
namespace
{
constexpr uint64_t k0 = 0xc3a5c85c97cb3127ULL;
constexpr uint64_t k1 = 0xb492b66fbe98f273ULL;
constexpr uint64_t k2 = 0x9ae16a3b2f90404fULL;
constexpr uint64_t kMul = 0x9ddfea08eb382d69ULL;
// Murmur3's mixing constants, used by the 32-bit hash.
constexpr uint32_t c1 = 0xcc9e2d51;
constexpr uint32_t c2 = 0x1b873593;

inline uint64_t Fetch64(const uint8_t* p) { return LoadUnaligned<uint64_t>(p); }
inline uint32_t Fetch32(const uint8_t* p) { return LoadUnaligned<uint32_t>(p); }

// A shift of 0 is handled apart because shifting a 64-bit value by 64 is undefined in C++.
inline uint64_t Rotate(uint64_t value, int shift) { return shift == 0 ? value : ((value >> shift) | (value << (64 - shift))); }
inline uint32_t Rotate32(uint32_t value, int shift) { return shift == 0 ? value : ((value >> shift) | (value << (32 - shift))); }
inline uint64_t ShiftMix(uint64_t value) { return value ^ (value >> 47); }

inline uint32_t Fmix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    return h;
}

// The two halves of the 32-bit Murmur step: a word's scramble, and folding it into a state.
inline uint32_t ScrambleWord(uint32_t a) { return Rotate32(a * c1, 17) * c2; }
inline uint32_t FoldScrambled(uint32_t h, uint32_t scrambled) { return Rotate32(h ^ scrambled, 19) * 5 + 0xe6546b64; }

inline uint32_t Mur(uint32_t a, uint32_t h) { return FoldScrambled(h, ScrambleWord(a)); }

inline uint64_t HashLen16(uint64_t u, uint64_t v, uint64_t mul)
{
    uint64_t a = (u ^ v) * mul;
    a ^= (a >> 47);
    uint64_t b = (v ^ a) * mul;
    b ^= (b >> 47);
    b *= mul;
    return b;
}

inline uint64_t HashLen16(uint64_t u, uint64_t v) { return HashLen16(u, v, kMul); }

uint32_t Hash32Len0to4(const uint8_t* s, size_t len)
{
    // With no bytes the loop is skipped and s is never read, so the result comes from the length
    // and the starting constants alone.
    uint32_t b = 0;
    uint32_t c = 9;
    for (size_t i = 0; i < len; ++i)
    {
        // The published algorithm reads the bytes as signed characters.
        const int32_t v = static_cast<int8_t>(s[i]);
        b = b * c1 + static_cast<uint32_t>(v);
        c ^= b;
    }
    return Fmix(Mur(b, Mur(static_cast<uint32_t>(len), c)));
}

uint32_t Hash32Len5to12(const uint8_t* s, size_t len)
{
    uint32_t a = static_cast<uint32_t>(len);
    uint32_t b = static_cast<uint32_t>(len) * 5;
    uint32_t c = 9;
    const uint32_t d = b;
    a += Fetch32(s);
    b += Fetch32(s + len - 4);
    // The offset is 0 for lengths 5 to 7 and 4 for 8 to 12, so the three loads together cover the
    // input. At length 12 they read bytes 0-3, 8-11 and 4-7.
    c += Fetch32(s + ((len >> 1) & 4));
    return Fmix(Mur(c, Mur(b, Mur(a, d))));
}

uint32_t Hash32Len13to24(const uint8_t* s, size_t len)
{
    // Six loads cover the input at both limits: at 24 bytes they meet without overlap, at 13 they
    // start at 2, 4, 5, 6, 0 and 9.
    const uint32_t a = Fetch32(s - 4 + (len >> 1));
    const uint32_t b = Fetch32(s + 4);
    const uint32_t c = Fetch32(s + len - 8);
    const uint32_t d = Fetch32(s + (len >> 1));
    const uint32_t e = Fetch32(s);
    const uint32_t f = Fetch32(s + len - 4);
    const uint32_t h = static_cast<uint32_t>(len);
    return Fmix(Mur(f, Mur(e, Mur(d, Mur(c, Mur(b, Mur(a, h)))))));
}

uint64_t HashLen0to16(const uint8_t* s, size_t len)
{
    if (len >= 8)
    {
        // k2 is odd, so adding twice the length keeps the multiplier odd and the multiplication
        // loses no information, while inputs of different lengths get different multipliers.
        const uint64_t mul = k2 + len * 2;
        const uint64_t a = Fetch64(s) + k2;
        const uint64_t b = Fetch64(s + len - 8);
        const uint64_t c = Rotate(b, 37) * mul + a;
        const uint64_t d = (Rotate(a, 25) + b) * mul;
        return HashLen16(c, d, mul);
    }
    if (len >= 4)
    {
        const uint64_t mul = k2 + len * 2;
        const uint64_t a = Fetch32(s);
        return HashLen16(len + (a << 3), Fetch32(s + len - 4), mul);
    }
    if (len > 0)
    {
        const uint8_t a = s[0];
        const uint8_t b = s[len >> 1];
        const uint8_t c = s[len - 1];
        // For length 1 the three bytes are the same one, for length 2 the second appears twice,
        // and for length 3 they are bytes 0, 1 and 2.
        const uint32_t y = static_cast<uint32_t>(a) + (static_cast<uint32_t>(b) << 8);
        const uint32_t z = static_cast<uint32_t>(len) + (static_cast<uint32_t>(c) << 2);
        return ShiftMix(y * k2 ^ z * k0) * k2;
    }
    // Empty input yields k2 without touching s, which CityMurmur relies on when it gets nothing
    // after the seed.
    return k2;
}

uint64_t HashLen17to32(const uint8_t* s, size_t len)
{
    const uint64_t mul = k2 + len * 2;
    const uint64_t a = Fetch64(s) * k1;
    const uint64_t b = Fetch64(s + 8);
    const uint64_t c = Fetch64(s + len - 8) * mul;
    // The second pair is measured from the end: length 17 reads from 0, 8, 9 and 1, length 32 from
    // 0, 8, 24 and 16.
    const uint64_t d = Fetch64(s + len - 16) * k2;
    return HashLen16(Rotate(a + b, 43) + Rotate(c, 30) + d, a + Rotate(b + k2, 18) + c, mul);
}

std::pair<uint64_t, uint64_t> WeakHashLen32WithSeeds(uint64_t w, uint64_t x, uint64_t y, uint64_t z, uint64_t a, uint64_t b)
{
    // Only additions and rotations are used, which is cheap but mixes weakly; callers put the pair
    // through stronger steps before returning.
    a += w;
    b = Rotate(b + a + z, 21);
    const uint64_t c = a;
    a += x;
    a += y;
    b += Rotate(a, 44);
    return {a + z, b + c};
}

std::pair<uint64_t, uint64_t> WeakHashLen32WithSeeds(const uint8_t* s, uint64_t a, uint64_t b)
{
    return WeakHashLen32WithSeeds(Fetch64(s), Fetch64(s + 8), Fetch64(s + 16), Fetch64(s + 24), a, b);
}

// One 64-byte round of the long-input mix; the 64- and 128-bit hashes run the same round.
inline void MixLongChunk(const uint8_t* s, uint64_t& x, uint64_t& y, uint64_t& z, std::pair<uint64_t, uint64_t>& v,
                         std::pair<uint64_t, uint64_t>& w)
{
    // The order of these statements is part of the hash. v must be replaced before w because it
    // still needs the old w.first, and x, y and z must be updated before both.
    x = Rotate(x + y + v.first + Fetch64(s + 8), 37) * k1;
    y = Rotate(y + v.second + Fetch64(s + 48), 42) * k1;
    x ^= w.second;
    y += v.first + Fetch64(s + 40);
    z = Rotate(z + w.first, 33) * k1;
    v = WeakHashLen32WithSeeds(s, v.second * k1, x + w.first);
    w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Fetch64(s + 16));
    std::swap(z, x);
}

uint64_t HashLen33to64(const uint8_t* s, size_t len)
{
    const uint64_t mul = k2 + len * 2;
    uint64_t a = Fetch64(s) * k2;
    uint64_t b = Fetch64(s + 8);
    // Offsets from the end overlap the front loads for shorter inputs: at 33 bytes they start at
    // 9, 1, 25 and 17, at 64 bytes at 40, 32, 56 and 48, so nothing is skipped.
    const uint64_t c = Fetch64(s + len - 24);
    const uint64_t d = Fetch64(s + len - 32);
    const uint64_t e = Fetch64(s + 16) * k2;
    const uint64_t f = Fetch64(s + 24) * 9;
    const uint64_t g = Fetch64(s + len - 8);
    const uint64_t h = Fetch64(s + len - 16) * mul;
    const uint64_t u = Rotate(a + g, 43) + (Rotate(b, 30) + c) * 9;
    const uint64_t v = ((a + g) ^ d) + f + 1;
    const uint64_t w = __builtin_bswap64((u + v) * mul) + h;
    const uint64_t x = Rotate(e + f, 42) + c;
    const uint64_t y = (__builtin_bswap64((v + w) * mul) + g) * mul;
    const uint64_t z = e + f + c;
    a = __builtin_bswap64((x + z) * mul + y) + b;
    b = ShiftMix((z + a) * mul + d + h) * mul;
    return b + x;
}

CityHash128Value CityMurmur(const uint8_t* s, size_t len, CityHash128Value seed)
{
    uint64_t a = seed.low;
    uint64_t b = seed.high;
    uint64_t c = 0;
    uint64_t d = 0;
    if (len <= 16)
    {
        a = ShiftMix(a * k1) * k1;
        c = b * k1 + HashLen0to16(s, len);
        d = ShiftMix(a + (len >= 8 ? Fetch64(s) : c));
    }
    else
    {
        c = HashLen16(Fetch64(s + len - 8) + k1, a);
        d = HashLen16(b + len, c + Fetch64(s + len - 16));
        a += d;
        // The published loop runs while len - 16 stays positive, stepping 16 bytes.
        ptrdiff_t remaining = static_cast<ptrdiff_t>(len) - 16;
        // The count is signed because it may go below zero: length 33 starts at 17, then 1, then
        // -15, reading bytes 0 to 31, and the loads above have covered 17 to 32.
        do
        {
            a ^= ShiftMix(Fetch64(s) * k1) * k1;
            a *= k1;
            b ^= a;
            c ^= ShiftMix(Fetch64(s + 8) * k1) * k1;
            c *= k1;
            d ^= c;
            s += 16;
            remaining -= 16;
        } while (remaining > 0);
    }
    a = HashLen16(a, c);
    b = HashLen16(d, b);
    return {a ^ b, HashLen16(b, a)};
}
} // namespace

// Expects at most 16 bytes; a larger length would leave the bytes between the first and last eight
// out of the hash.
uint64_t CityHashLen0to16(const void* data, size_t length) { return HashLen0to16(static_cast<const uint8_t*>(data), length); }

uint64_t CityHash64OfWords(uint32_t first, uint32_t second, uint32_t third)
{
    // HashLen0to16 at length 12: the first eight bytes and the last eight.
    const uint64_t mul = k2 + 12 * 2;
    // The middle word appears in both halves, because at length 12 the last eight bytes begin at
    // offset 4.
    const uint64_t a = (static_cast<uint64_t>(first) | (static_cast<uint64_t>(second) << 32)) + k2;
    const uint64_t b = static_cast<uint64_t>(second) | (static_cast<uint64_t>(third) << 32);
    const uint64_t c = Rotate(b, 37) * mul + a;
    const uint64_t d = (Rotate(a, 25) + b) * mul;
    return HashLen16(c, d, mul);
}

uint32_t CityHash32(const void* data, size_t len)
{
    const uint8_t* s = static_cast<const uint8_t*>(data);
    if (len <= 24)
        return len <= 12 ? (len <= 4 ? Hash32Len0to4(s, len) : Hash32Len5to12(s, len)) : Hash32Len13to24(s, len);

    uint32_t h = static_cast<uint32_t>(len);
    uint32_t g = c1 * static_cast<uint32_t>(len);
    uint32_t f = g;
    const uint32_t a0 = ScrambleWord(Fetch32(s + len - 4));
    const uint32_t a1 = ScrambleWord(Fetch32(s + len - 8));
    const uint32_t a2 = ScrambleWord(Fetch32(s + len - 16));
    const uint32_t a3 = ScrambleWord(Fetch32(s + len - 12));
    const uint32_t a4 = ScrambleWord(Fetch32(s + len - 20));
    h = FoldScrambled(FoldScrambled(h, a0), a2);
    g = FoldScrambled(FoldScrambled(g, a1), a3);
    f += a4;
    f = Rotate32(f, 19);
    f = f * 5 + 0xe6546b64;
    // Dividing len - 1 leaves 1 to 20 bytes after the rounds, which the loads above have read.
    // Length 40 gives one round, 41 gives two; the length here is at least 25, so the count never
    // starts at zero.
    size_t iterations = (len - 1) / 20;
    do
    {
        const uint32_t b0 = ScrambleWord(Fetch32(s));
        const uint32_t b1 = Fetch32(s + 4);
        const uint32_t b2 = ScrambleWord(Fetch32(s + 8));
        const uint32_t b3 = ScrambleWord(Fetch32(s + 12));
        const uint32_t b4 = Fetch32(s + 16);
        h ^= b0;
        h = Rotate32(h, 18);
        h = h * 5 + 0xe6546b64;
        f += b1;
        f = Rotate32(f, 19);
        f = f * c1;
        g += b2;
        g = Rotate32(g, 18);
        g = g * 5 + 0xe6546b64;
        h = FoldScrambled(h, b3 + b1);
        g ^= b4;
        g = __builtin_bswap32(g) * 5;
        h += b4 * 5;
        h = __builtin_bswap32(h);
        f += b0;
        // Permute (f, h, g) -> (g, f, h), as the published code's two swaps.
        std::swap(f, h);
        std::swap(f, g);
        s += 20;
    } while (--iterations != 0);
    // f and g are scrambled and folded into h, since only h is returned.
    g = Rotate32(g, 11) * c1;
    g = Rotate32(g, 17) * c1;
    f = Rotate32(f, 11) * c1;
    f = Rotate32(f, 17) * c1;
    h = Rotate32(h + g, 19);
    h = h * 5 + 0xe6546b64;
    h = Rotate32(h, 17) * c1;
    h = Rotate32(h + f, 19);
    h = h * 5 + 0xe6546b64;
    h = Rotate32(h, 17) * c1;
    return h;
}

uint64_t CityHash64(const void* data, size_t len)
{
    const uint8_t* s = static_cast<const uint8_t*>(data);
    if (len <= 32)
        return len <= 16 ? HashLen0to16(s, len) : HashLen17to32(s, len);
    if (len <= 64)
        return HashLen33to64(s, len);

    // Longer inputs hash the end first, then keep 56 bytes of state through 64-byte chunks.
    uint64_t x = Fetch64(s + len - 40);
    uint64_t y = Fetch64(s + len - 16) + Fetch64(s + len - 56);
    uint64_t z = HashLen16(Fetch64(s + len - 48) + len, Fetch64(s + len - 24));
    std::pair<uint64_t, uint64_t> v = WeakHashLen32WithSeeds(s + len - 64, len, z);
    std::pair<uint64_t, uint64_t> w = WeakHashLen32WithSeeds(s + len - 32, y + k1, x);
    // x changes only now because w above was seeded with its earlier value.
    x = x * k1 + Fetch64(s);

    // Rounds down to whole chunks, leaving 1 to 64 bytes that the loads from the end already
    // covered: 65 and 128 both become 64, 129 becomes 128. The loop then ends exactly at zero.
    len = (len - 1) & ~static_cast<size_t>(63);
    do
    {
        MixLongChunk(s, x, y, z, v, w);
        s += 64;
        len -= 64;
    } while (len != 0);
    return HashLen16(HashLen16(v.first, w.first) + ShiftMix(y) * k1 + z, HashLen16(v.second, w.second) + x);
}

uint64_t CityHash64WithSeed(const void* data, size_t length, uint64_t seed) { return CityHash64WithSeeds(data, length, k2, seed); }

uint64_t CityHash64WithSeeds(const void* data, size_t length, uint64_t seed0, uint64_t seed1)
{
    // The subtraction wraps modulo 2^64, so any seed value is allowed.
    return HashLen16(CityHash64(data, length) - seed0, seed1);
}

CityHash128Value CityHash128WithSeed(const void* data, size_t len, CityHash128Value seed)
{
    const uint8_t* s = static_cast<const uint8_t*>(data);
    if (len < 128)
        return CityMurmur(s, len, seed);

    std::pair<uint64_t, uint64_t> v;
    std::pair<uint64_t, uint64_t> w;
    uint64_t x = seed.low;
    uint64_t y = seed.high;
    uint64_t z = len * k1;
    v.first = Rotate(y ^ k1, 49) * k1 + Fetch64(s);
    v.second = Rotate(v.first, 42) * k1 + Fetch64(s + 8);
    w.first = Rotate(y + z, 35) * k1 + x;
    w.second = Rotate(x + Fetch64(s + 88), 53) * k1;

    do
    {
        for (int half = 0; half < 2; ++half)
        {
            MixLongChunk(s, x, y, z, v, w);
            s += 64;
        }
        len -= 128;
    } while (len >= 128);
    x += Rotate(v.first + z, 49) * k0;
    y = y * k0 + Rotate(w.second, 37);
    z = z * k0 + Rotate(w.first, 27);
    w.first *= 9;
    v.first *= k0;
    // Up to four 32-byte chunks from the end of what is left.
    for (size_t tailDone = 0; tailDone < len;)
    {
        // Chunks are taken backwards from the end and may reach into bytes already hashed: with 1
        // byte left the read starts 31 bytes before s, which is valid because a whole 128-byte
        // block precedes it. With nothing left the loop does not run.
        tailDone += 32;
        y = Rotate(x + y, 42) * k0 + v.second;
        w.first += Fetch64(s + len - tailDone + 16);
        x = x * k0 + w.first;
        z += w.second + Fetch64(s + len - tailDone);
        w.second += v.first;
        v = WeakHashLen32WithSeeds(s + len - tailDone, v.first + z, v.second);
        v.first *= k0;
    }
    x = HashLen16(x, v.first);
    y = HashLen16(y + z, w.first);
    return {HashLen16(x + v.second, w.second) + y, HashLen16(x + w.second, y + v.second)};
}

CityHash128Value CityHash128(const void* data, size_t length)
{
    const uint8_t* s = static_cast<const uint8_t*>(data);
    // The first 16 bytes become the seed and are not hashed again, so an input of exactly 16
    // leaves an empty remainder, and the 128-byte rounds start at length 144.
    if (length >= 16)
        return CityHash128WithSeed(s + 16, length - 16, CityHash128Value{Fetch64(s), Fetch64(s + 8) + k0});
    return CityHash128WithSeed(s, length, CityHash128Value{k0, k1});
}
} // namespace morix
