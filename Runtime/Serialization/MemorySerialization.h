#pragma once
// An object's serialized state held in a plain byte array: written and read with the binary
// transfers over the memory stream caches, so that one object's state can be copied onto
// another of the same class or two objects compared by their bytes.
//
// The array holds exactly what the binary write produces, with no header, type description or
// version: reading it back is only correct into an object of the writer's class (and, for
// classes with a per-instance layout, of the writer's type tree). Copying and comparing use
// option 0x4000, which leaves the links between game objects and components out, so a copied
// component keeps its own game object.
//
// Threads: the thread that owns the objects. CopySerializedData awakes the destination and
// therefore belongs to the main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Serialization/TransferFlags.h"

namespace morix
{
// Replaces the array's content by the object's serialized bytes. False (logged) when the
// written size disagrees with the array.
bool WriteObjectToVector(Object& object, dynamic_array<uint8_t>& data, TransferOptionFlags flags = kTransferOptionNone);

// Reads the object's fields from the array. A read past the end of the array yields zeros for
// the missing bytes and the stream's "corrupted" report for "MemoryStream"; the answer is then
// false. Consuming fewer bytes than the array holds is not an error.
bool ReadObjectFromVector(Object& object, const dynamic_array<uint8_t>& data, TransferOptionFlags flags = kTransferOptionNone);

// True when both objects serialize to identical bytes under option 0x4000.
bool CompareSerializedData(Object& a, Object& b);

// Gives the destination the source's serialized state (option 0x4000), then calls its
// CheckConsistency and AwakeFromLoad with mode 0. Objects of different classes, or with
// different per-instance layouts, are left untouched and "Source and Destination Types do not
// match" is logged. False when the copy was refused or a write or read failed.
bool CopySerializedData(Object& source, Object& destination);
} // namespace morix
