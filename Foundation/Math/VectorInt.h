/*
 * Provides two- and three-component integer vectors with exact comparison, a serialization hook,
 * and addition and subtraction. There is no scaling, length or conversion to the float vectors
 * here, so callers do those steps themselves. Both types start at zero when default constructed.
 */
#pragma once
// Integer vectors. Their serialized type names are "int2_storage" and "int3_storage";
// Vector2Int and Vector3Int are the scripting-side names of the same layouts. Plain values
// copied by value, safe on any thread.

#include <cstdint>

namespace morix
{
struct Vector2Int
{
    static constexpr const char* kTypeName = "int2_storage";

    int32_t x = 0;
    int32_t y = 0;

    constexpr Vector2Int() = default;
    constexpr Vector2Int(int32_t inX, int32_t inY) : x(inX), y(inY) {}

    // Indexes from x through adjacent fields, so only 0 and 1 are valid, and nothing checks it.
    int32_t& operator[](int index) { return (&x)[index]; }
    const int32_t& operator[](int index) const { return (&x)[index]; }
    constexpr bool operator==(const Vector2Int& v) const { return x == v.x && y == v.y; }
    constexpr bool operator!=(const Vector2Int& v) const { return !(*this == v); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }

    // Declared inside and defined below, once the type is complete.
    static const Vector2Int zero;
    static const Vector2Int one;
};

inline constexpr Vector2Int Vector2Int::zero = Vector2Int(0, 0);
inline constexpr Vector2Int Vector2Int::one = Vector2Int(1, 1);

struct Vector3Int
{
    static constexpr const char* kTypeName = "int3_storage";

    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    constexpr Vector3Int() = default;
    constexpr Vector3Int(int32_t inX, int32_t inY, int32_t inZ) : x(inX), y(inY), z(inZ) {}

    // Valid for 0 to 2 only, with x, y and z kept in this order.
    int32_t& operator[](int index) { return (&x)[index]; }
    const int32_t& operator[](int index) const { return (&x)[index]; }
    constexpr bool operator==(const Vector3Int& v) const { return x == v.x && y == v.y && z == v.z; }
    constexpr bool operator!=(const Vector3Int& v) const { return !(*this == v); }

    // Each field goes out under its own name, and the transfer object may overwrite it through the
    // reference.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

// Signed overflow is undefined in C++, so callers must keep the sums and differences within the
// int32_t range.
inline constexpr Vector2Int operator+(const Vector2Int& a, const Vector2Int& b) { return Vector2Int(a.x + b.x, a.y + b.y); }
inline constexpr Vector2Int operator-(const Vector2Int& a, const Vector2Int& b) { return Vector2Int(a.x - b.x, a.y - b.y); }
inline constexpr Vector3Int operator+(const Vector3Int& a, const Vector3Int& b) { return Vector3Int(a.x + b.x, a.y + b.y, a.z + b.z); }
inline constexpr Vector3Int operator-(const Vector3Int& a, const Vector3Int& b) { return Vector3Int(a.x - b.x, a.y - b.y, a.z - b.z); }
} // namespace morix
