#pragma once
// What the two JSON transfers share about field types: the value forms they move with a
// function of their own (numbers, strings and the engine's value types, each with its fixed
// JSON form), the fixed-width integer a plain number moves as, and the type name a field is
// read under (the key of the old-field-name lookup).

#include <cstdint>
#include <type_traits>

#include "Runtime/Serialization/TransferTraits.h"
#include "Runtime/Serialization/TransferTypeName.h"

namespace morix
{
struct RectOffset;
struct BitField;
struct PropertyName;
struct GUIStyle;
struct GUIStyleState;
class TypelessData;

// Integers move as the fixed-width type of their size and sign (char as SInt8, enums as their
// underlying type).
template<class T>
struct JsonNumberTypeOf
{
    using Type = T;
};
template<class T>
requires std::is_enum_v<T>
struct JsonNumberTypeOf<T>
{
    using Type = typename JsonNumberTypeOf<std::underlying_type_t<T>>::Type;
};
template<class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct JsonNumberTypeOf<T>
{
    using Type = std::conditional_t<
        std::is_signed_v<T>,
        std::conditional_t<sizeof(T) == 1, int8_t,
                           std::conditional_t<sizeof(T) == 2, int16_t, std::conditional_t<sizeof(T) == 4, int32_t, int64_t>>>,
        std::conditional_t<sizeof(T) == 1, uint8_t,
                           std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>>;
};
template<class T>
using JsonNumberType = typename JsonNumberTypeOf<T>::Type;

template<class T, class... Types>
inline constexpr bool kIsOneOf = (std::is_same_v<T, Types> || ...);

// The engine value types with a fixed JSON form of their own.
template<class T>
inline constexpr bool kIsJsonValueType =
    kIsOneOf<T, Vector2f, Vector3f, Vector4f, Quaternionf, Vector2Int, Vector3Int, Rectf, RectInt, RectOffset, ColorRGBA, ColorRGBA32, AABB,
             BoundsInt, Matrix4x4f, BitField, KeyframeTpl<float>, AnimationCurveTpl<float>, Gradient, PropertyName, GUIStyleState, GUIStyle>;

// References held as a bare instance ID (member instanceID), which JSON writes and reads in the
// form {"instanceID": id} (the GUI style's textures and font).
template<class T>
inline constexpr bool kIsJsonInstanceIDReference = requires { requires T::kIsInstanceIDReference; };

// Values a transfer moves with one out-of-line function: numbers, strings and the value types.
template<class T>
inline constexpr bool kIsJsonValueForm = kIsTransferBasic<T> || std::is_same_v<T, String> || kIsJsonValueType<T>;

// Object references are read under this name whatever class they reference.
inline constexpr const char* kJsonObjectReferenceTypeName = "PPtr<$>";

template<class T>
const char* JsonReadTypeName()
{
    if constexpr (std::is_same_v<T, String>)
        return "string";
    else if constexpr (kIsTransferArray<T>)
        return "vector";
    else if constexpr (kIsTransferBasic<T>)
        return TransferTypeName<JsonNumberType<T>>::Get();
    else if constexpr (requires { T::kIsObjectReference; })
        return kJsonObjectReferenceTypeName;
    else if constexpr (requires { T::kTypeName; })
        return T::kTypeName;
    else
        return TransferTypeName<T>::Get();
}
} // namespace morix
