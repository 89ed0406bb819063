/*
 * Maps a C++ type to the name string stored for it, through the static Get() of
 * TransferTypeName<T>. The primary template asks the type itself; full specializations answer for
 * the numbers and foundation types listed here, partial ones for keyframes and curves. A
 * specialization takes precedence, so a kTypeName in a listed class has no effect on this lookup.
 */
#pragma once
// The type name a field of type T carries in type trees (and under which the tolerant and the
// JSON reads look up its old field names). Classes name themselves with a static
// GetTypeString() or a kTypeName; the numbers, strings and value types of the foundation whose
// stored names differ from their kTypeName are named here.

#include <cstdint>

namespace morix
{
class String;
struct Vector2f;
struct Vector3f;
struct Vector4f;
struct Quaternionf;
struct ColorRGBA;
struct ColorRGBA32;
struct AABB;
class Matrix4x4f;
struct Rectf;
struct RectInt;
struct BoundsInt;
struct Vector2Int;
struct Vector3Int;
struct SphericalHarmonicsL2;
class Gradient;
class TypelessData;
template<class T>
struct KeyframeTpl;
template<class T>
class AnimationCurveTpl;

template<class T>
struct TransferTypeName
{
    static const char* Get()
    {
        // GetTypeString() wins when a class has both. The tests run at compile time and the
        // branches not taken are discarded, so a class needs just one of the two.
        if constexpr (requires { T::GetTypeString(); })
            return T::GetTypeString();
        else if constexpr (requires { T::kTypeName; })
            return T::kTypeName;
        else
        {
            // The condition depends on T, so it fails for a type that reaches this branch, not
            // when the template is merely parsed.
            static_assert(sizeof(T) == 0,
                          "a described field needs a type name: give the class GetTypeString() or use TransferWithTypeString");
            return "";
        }
    }
};

#define MORIX_TRANSFER_TYPE_NAME(type, name)                                                                                               \
    template<>                                                                                                                             \
    struct TransferTypeName<type>                                                                                                          \
    {                                                                                                                                      \
        static const char* Get() { return name; }                                                                                          \
    };
// char, int8_t and uint8_t are three distinct types, so their entries do not collide. Types match
// exactly: of long and long long, the one that is not int64_t finds no entry under that name.
MORIX_TRANSFER_TYPE_NAME(bool, "bool")
MORIX_TRANSFER_TYPE_NAME(char, "char")
MORIX_TRANSFER_TYPE_NAME(int8_t, "SInt8")
MORIX_TRANSFER_TYPE_NAME(uint8_t, "UInt8")
MORIX_TRANSFER_TYPE_NAME(int16_t, "SInt16")
MORIX_TRANSFER_TYPE_NAME(uint16_t, "UInt16")
MORIX_TRANSFER_TYPE_NAME(int32_t, "int")
MORIX_TRANSFER_TYPE_NAME(uint32_t, "unsigned int")
MORIX_TRANSFER_TYPE_NAME(int64_t, "SInt64")
MORIX_TRANSFER_TYPE_NAME(uint64_t, "UInt64")
MORIX_TRANSFER_TYPE_NAME(float, "float")
MORIX_TRANSFER_TYPE_NAME(double, "double")
MORIX_TRANSFER_TYPE_NAME(String, "string")
MORIX_TRANSFER_TYPE_NAME(Vector2f, "Vector2f")
MORIX_TRANSFER_TYPE_NAME(Vector3f, "Vector3f")
MORIX_TRANSFER_TYPE_NAME(Vector4f, "Vector4f")
MORIX_TRANSFER_TYPE_NAME(Quaternionf, "Quaternionf")
MORIX_TRANSFER_TYPE_NAME(ColorRGBA, "ColorRGBA")
MORIX_TRANSFER_TYPE_NAME(ColorRGBA32, "ColorRGBA32")
MORIX_TRANSFER_TYPE_NAME(AABB, "AABB")
MORIX_TRANSFER_TYPE_NAME(Matrix4x4f, "Matrix4x4f")
MORIX_TRANSFER_TYPE_NAME(Rectf, "Rectf")
MORIX_TRANSFER_TYPE_NAME(RectInt, "RectInt")
MORIX_TRANSFER_TYPE_NAME(BoundsInt, "BoundsInt")
MORIX_TRANSFER_TYPE_NAME(Vector2Int, "int2_storage")
MORIX_TRANSFER_TYPE_NAME(Vector3Int, "int3_storage")
MORIX_TRANSFER_TYPE_NAME(SphericalHarmonicsL2, "SphericalHarmonicsL2")
MORIX_TRANSFER_TYPE_NAME(Gradient, "Gradient")
MORIX_TRANSFER_TYPE_NAME(TypelessData, "TypelessData")
#undef MORIX_TRANSFER_TYPE_NAME

template<class T>
struct TransferTypeName<KeyframeTpl<T>>
{
    // The value type is left out: KeyframeTpl<float> and KeyframeTpl<Vector3f> both give
    // "Keyframe", so the name alone does not tell them apart.
    static const char* Get() { return "Keyframe"; }
};
template<class T>
struct TransferTypeName<AnimationCurveTpl<T>>
{
    static const char* Get() { return "AnimationCurve"; }
};
} // namespace morix
