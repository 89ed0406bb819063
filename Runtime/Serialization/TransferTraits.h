#pragma once
// How the transfer kinds tell the shapes of fields apart: plain numbers (and enums) move
// as their bytes, engine strings and arrays carry a count, everything else transfers
// itself through its Transfer member.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class String;

template<class T>
struct TransferArrayTraits
{
    static constexpr bool kIsArray = false;
};
template<class E>
struct TransferArrayTraits<dynamic_array<E>>
{
    static constexpr bool kIsArray = true;
    using Element = E;
};
template<class E, class A>
struct TransferArrayTraits<std::vector<E, A>>
{
    static constexpr bool kIsArray = !std::is_same_v<E, bool>;
    using Element = E;
};

template<class T>
inline constexpr bool kIsTransferArray = TransferArrayTraits<T>::kIsArray;

// Values stored as their own bytes at their natural width.
template<class T>
inline constexpr bool kIsTransferBasic = std::is_arithmetic_v<T> || std::is_enum_v<T>;

// Elements whose array may move as one block of bytes (in the file's own byte order).
template<class T>
inline constexpr bool kIsTransferBlockElement = kIsTransferBasic<T> && !std::is_same_v<T, bool>;

// Records made of 32-bit floats only, laid out in memory exactly as on the stream (they declare
// kStoredAsFloats): a binary read takes their array as one block, swapping each float on its own
// for data of the other byte order.
template<class T>
inline constexpr bool kIsTransferFloatRecord = requires { requires T::kStoredAsFloats; };

// Records of 32-bit numbers only, ints and floats, laid out in memory exactly as on the stream:
// the float records above, and records that mix in ints (they declare kStoredAsWords). A binary
// read takes such a record, and an array of them, as one block, swapping each 4-byte value on
// its own for data of the other byte order.
template<class T>
inline constexpr bool kIsTransferWordRecord = kIsTransferFloatRecord<T> || requires
{
    requires T::kStoredAsWords;
};

// Records of 32-bit floats only whose blob image is their memory byte for byte (they declare
// kBlobImageIsFloats): the blob write stores their arrays as one block, swapping each float
// on its own for a big-endian target.
template<class T>
inline constexpr bool kIsBlobImageFloatRecord = requires { requires T::kBlobImageIsFloats; };

// Records of 32-bit numbers only (ints, floats and records of them) whose blob image is their
// memory byte for byte: the float records above and records declaring kBlobImageIsWords. One
// whose alignment leaves padding after its last value also declares kBlobImageBytes, the bytes
// its values take; the image holds zeros in the padding. The blob write stores such a record,
// and an array of them, as blocks, swapping each 4-byte value on its own for a big-endian target.
template<class T>
inline constexpr bool kIsBlobImageWordRecord = kIsBlobImageFloatRecord<T> || requires
{
    requires T::kBlobImageIsWords;
};

template<class T>
constexpr size_t BlobImageValueBytes()
{
    if constexpr (requires { T::kBlobImageBytes; })
        return T::kBlobImageBytes;
    else
        return sizeof(T);
}

// The fewest bytes one element of type T takes in a binary stream, against which the
// binary read bounds a stored count: a number or a record stored as its memory its size, a
// string its 4-byte length, a type that declares kMinimumStoredBytes that many, anything else
// one byte.
template<class T>
constexpr size_t TransferMinimumStoredBytes()
{
    if constexpr (kIsTransferBasic<T> || kIsTransferWordRecord<T>)
        return sizeof(T);
    else if constexpr (std::is_same_v<T, String>)
        return 4;
    else if constexpr (requires { T::kMinimumStoredBytes; })
        return T::kMinimumStoredBytes;
    else
        return 1;
}

template<class T>
inline T SwapTransferBytes(T value)
{
    static_assert(kIsTransferBasic<T>);
    if constexpr (sizeof(T) == 2)
        return std::bit_cast<T>(__builtin_bswap16(std::bit_cast<uint16_t>(value)));
    else if constexpr (sizeof(T) == 4)
        return std::bit_cast<T>(__builtin_bswap32(std::bit_cast<uint32_t>(value)));
    else if constexpr (sizeof(T) == 8)
        return std::bit_cast<T>(__builtin_bswap64(std::bit_cast<uint64_t>(value)));
    else
        return value;
}
} // namespace morix
