#pragma once
// Colour value types. ColorRGBA: four floats, nominally 0..1, never clamped by the type.
// ColorRGBA32: four bytes r, g, b, a in memory order (r is the lowest byte of a
// little-endian word). Plain values copied by value, safe on any thread.

#include <cstdint>
#include <cstring>

namespace morix
{
struct ColorRGBA
{
    static constexpr const char* kTypeName = "ColorRGBA";

    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr ColorRGBA() = default;
    constexpr ColorRGBA(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    float& operator[](int index) { return (&r)[index]; }
    const float& operator[](int index) const { return (&r)[index]; }
    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }

    constexpr bool operator==(const ColorRGBA& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    constexpr bool operator!=(const ColorRGBA& c) const { return !(*this == c); }

    // clang-format off
    ColorRGBA& operator+=(const ColorRGBA& c) { r += c.r; g += c.g; b += c.b; a += c.a; return *this; }
    ColorRGBA& operator*=(float s) { r *= s; g *= s; b *= s; a *= s; return *this; }
    // clang-format on

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r, "r");
        transfer.Transfer(g, "g");
        transfer.Transfer(b, "b");
        transfer.Transfer(a, "a");
    }
};

inline constexpr ColorRGBA operator+(const ColorRGBA& x, const ColorRGBA& y)
{
    return ColorRGBA(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a);
}
inline constexpr ColorRGBA operator-(const ColorRGBA& x, const ColorRGBA& y)
{
    return ColorRGBA(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a);
}
inline constexpr ColorRGBA operator*(const ColorRGBA& x, const ColorRGBA& y)
{
    return ColorRGBA(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a);
}
inline constexpr ColorRGBA operator*(const ColorRGBA& x, float s) { return ColorRGBA(x.r * s, x.g * s, x.b * s, x.a * s); }
inline constexpr ColorRGBA operator*(float s, const ColorRGBA& x) { return ColorRGBA(x.r * s, x.g * s, x.b * s, x.a * s); }
inline constexpr ColorRGBA Lerp(const ColorRGBA& x, const ColorRGBA& y, float t) { return x + (y - x) * t; }

struct ColorRGBA32
{
    static constexpr const char* kTypeName = "ColorRGBA";
    static constexpr int kTypeVersion = 2;

    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    // Each channel clamped to 0..1, then channel * 255 + 0.5 truncated.
    explicit ColorRGBA32(const ColorRGBA& c);
    static ColorRGBA32 FromColorRGBA(const ColorRGBA& c) { return ColorRGBA32(c); }

    // Each byte divided by 255.
    ColorRGBA ToColorRGBA() const { return ColorRGBA(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }
    operator ColorRGBA() const { return ToColorRGBA(); }

    // The four bytes read as one little-endian word (r lowest).
    uint32_t GetPackedLittleEndian() const { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }

    constexpr bool operator==(const ColorRGBA32& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    constexpr bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }

    // One "rgba" word whose bytes stay in r, g, b, a order in every file. A transfer that
    // byte-swaps its numbers says so through ConvertEndianess(); the word is then swapped
    // before and after the call so the transfer's own swap cancels out.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        uint32_t word;
        std::memcpy(&word, &r, sizeof(word));
        bool swapped = false;
        if constexpr (requires { transfer.ConvertEndianess(); })
            swapped = transfer.ConvertEndianess();
        if (swapped)
            word = __builtin_bswap32(word);
        transfer.Transfer(word, "rgba");
        if (swapped)
            word = __builtin_bswap32(word);
        std::memcpy(&r, &word, sizeof(word));
    }
};

static_assert(sizeof(ColorRGBA32) == 4, "ColorRGBA32 is four packed bytes");
} // namespace morix
