#pragma once
// Integer box: a corner position and a size, as grids and tile maps use them. A plain value
// copied by value, safe on any thread.

#include "Foundation/Math/VectorInt.h"

namespace morix
{
struct BoundsInt
{
    static constexpr const char* kTypeName = "BoundsInt";

    Vector3Int m_Position;
    Vector3Int m_Size;

    constexpr BoundsInt() = default;
    constexpr BoundsInt(const Vector3Int& position, const Vector3Int& size) : m_Position(position), m_Size(size) {}

    constexpr bool operator==(const BoundsInt& b) const { return m_Position == b.m_Position && m_Size == b.m_Size; }
    constexpr bool operator!=(const BoundsInt& b) const { return !(*this == b); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Size, "m_Size");
    }
};

// The eight corners, position plus 0 or the size on each axis, x varying fastest:
// (0,0,0), (x,0,0), (0,y,0), (x,y,0), (0,0,z), (x,0,z), (0,y,z), (x,y,z). Each corner is four
// integers of which the first three are its coordinates; the fourth is 0.
void GetBoundsIntCorners(const BoundsInt& bounds, int32_t outCorners[8][4]);

// position <= point <= position + size on all three axes: both faces count as inside.
bool BoundsIntContainsPoint(const BoundsInt& bounds, const Vector3Int& point);

// True when a lies within b, faces included.
bool BoundsIntContainsBoundsInt(const BoundsInt& a, const BoundsInt& b);
} // namespace morix
