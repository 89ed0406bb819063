#pragma once
// Axis-aligned rectangles as position (x, y) and size (width, height). Plain values copied
// by value, safe on any thread.

#include <cstdint>

namespace morix
{
template<class T>
struct RectT
{
    T x = 0;
    T y = 0;
    T width = 0;
    T height = 0;

    constexpr RectT() = default;
    constexpr RectT(T inX, T inY, T inWidth, T inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    constexpr T GetXMax() const { return x + width; }
    constexpr T GetYMax() const { return y + height; }
    // Inclusive of the minimum edges, exclusive of the maximum ones.
    constexpr bool Contains(T px, T py) const { return px >= x && px < x + width && py >= y && py < y + height; }

    constexpr bool operator==(const RectT& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
    constexpr bool operator!=(const RectT& r) const { return !(*this == r); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }
};

struct Rectf : RectT<float>
{
    static constexpr const char* kTypeName = "Rectf";
    using RectT<float>::RectT;

    // Stored data of this type carries version 2.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        RectT<float>::Transfer(transfer);
    }
};

struct RectInt : RectT<int32_t>
{
    static constexpr const char* kTypeName = "RectInt";
    using RectT<int32_t>::RectT;
};
} // namespace morix
