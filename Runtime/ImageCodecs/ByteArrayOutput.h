#pragma once
// The output of the image writers: a growable byte array the encoded bytes are appended to.
// A write function hands the writer's bytes to its output; false (the output could not grow)
// fails the encoding.
//
// Threads: an array belongs to one thread at a time.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
using ImageWriteFunction = bool (*)(void* output, const void* bytes, size_t count);

// Appends count bytes. When the capacity is too small it first grows to the larger of what is
// needed and one and a half times the capacity; false, with the array unchanged, when it
// cannot grow.
bool AppendToByteArray(dynamic_array<uint8_t>& array, const void* bytes, size_t count);
// AppendToByteArray as a write function; the output is a dynamic_array<uint8_t>.
bool AppendToByteArrayOutput(void* output, const void* bytes, size_t count);
} // namespace morix
