#pragma once
// Bitwise operators for enums whose values are combined as flags. A flag enum declares
// itself once after its definition with MORIX_ENUM_FLAGS(Type); combinations then keep
// the enum's type (kA | kB is a Type, not an int), so a parameter of that type takes them
// without a cast while a stray number or another enum's value does not compile.
//
// The enum must name its underlying type (enum Type : uint32_t), so that every
// combination and complement is a value the enum can hold.

#include <type_traits>

namespace morix
{
template<class T>
struct EnumFlagsEnabled : std::false_type
{
};

template<class T>
concept FlagEnum = std::is_enum_v<T> && EnumFlagsEnabled<T>::value;

template<FlagEnum T>
constexpr T operator|(T left, T right)
{
    using Bits = std::underlying_type_t<T>;
    return static_cast<T>(static_cast<Bits>(left) | static_cast<Bits>(right));
}

template<FlagEnum T>
constexpr T operator&(T left, T right)
{
    using Bits = std::underlying_type_t<T>;
    return static_cast<T>(static_cast<Bits>(left) & static_cast<Bits>(right));
}

template<FlagEnum T>
constexpr T operator^(T left, T right)
{
    using Bits = std::underlying_type_t<T>;
    return static_cast<T>(static_cast<Bits>(left) ^ static_cast<Bits>(right));
}

template<FlagEnum T>
constexpr T operator~(T value)
{
    using Bits = std::underlying_type_t<T>;
    return static_cast<T>(~static_cast<Bits>(value));
}

template<FlagEnum T>
constexpr T& operator|=(T& left, T right)
{
    return left = left | right;
}

template<FlagEnum T>
constexpr T& operator&=(T& left, T right)
{
    return left = left & right;
}

template<FlagEnum T>
constexpr T& operator^=(T& left, T right)
{
    return left = left ^ right;
}

// True when value has any bit of flags set.
template<FlagEnum T>
constexpr bool HasAnyFlag(T value, T flags)
{
    return static_cast<std::underlying_type_t<T>>(value & flags) != 0;
}
} // namespace morix

// Used at namespace scope inside namespace morix, right after the enum.
#define MORIX_ENUM_FLAGS(Type)                                                                                                             \
    template<>                                                                                                                             \
    struct EnumFlagsEnabled<Type> : std::true_type                                                                                         \
    {                                                                                                                                      \
    }
