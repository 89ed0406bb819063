#pragma once
// The four edge distances of a rectangle (GUI borders, margins, padding), serialized as
// "RectOffset" with "m_Left", "m_Right", "m_Top" and "m_Bottom". A zero offset by default.
// Plain value copied by value, safe on any thread.

#include <cstdint>

namespace morix
{
struct RectOffset
{
    static constexpr const char* kTypeName = "RectOffset";

    int32_t m_Left = 0;
    int32_t m_Right = 0;
    int32_t m_Top = 0;
    int32_t m_Bottom = 0;

    constexpr RectOffset() = default;
    constexpr RectOffset(int32_t left, int32_t right, int32_t top, int32_t bottom)
        : m_Left(left)
        , m_Right(right)
        , m_Top(top)
        , m_Bottom(bottom)
    {
    }

    constexpr int32_t GetHorizontal() const { return m_Left + m_Right; }
    constexpr int32_t GetVertical() const { return m_Top + m_Bottom; }

    constexpr bool operator==(const RectOffset& o) const
    {
        return m_Left == o.m_Left && m_Right == o.m_Right && m_Top == o.m_Top && m_Bottom == o.m_Bottom;
    }
    constexpr bool operator!=(const RectOffset& o) const { return !(*this == o); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Left, "m_Left");
        transfer.Transfer(m_Right, "m_Right");
        transfer.Transfer(m_Top, "m_Top");
        transfer.Transfer(m_Bottom, "m_Bottom");
    }
};
} // namespace morix
