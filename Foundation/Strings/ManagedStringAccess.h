#pragma once
// Script-side strings as the lowest layers see them. The managed runtime's string object
// holds its length in UTF-16 units (signed 32-bit) 16 bytes in, after the object header,
// and its units from 20 bytes in, without a terminator. Reading them needs no runtime call;
// making a new one does, through the record the scripting runtime installs (see
// Foundation/Callbacks/UpCallSlot.h): without it no string is made.
//
// The string must stay alive while its units are read: the caller holds it (an argument
// of the binding that reads it, or a handle).

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morix
{
constexpr size_t kManagedObjectHeaderSize = 16;
constexpr size_t kManagedStringLengthOffset = 16;
constexpr size_t kManagedStringCharsOffset = 20;

// The string must not be null.
inline int32_t ManagedStringLengthOf(const void* managedString)
{
    int32_t length;
    std::memcpy(&length, static_cast<const char*>(managedString) + kManagedStringLengthOffset, sizeof(length));
    return length;
}
inline const uint16_t* ManagedStringCharsOf(const void* managedString)
{
    return reinterpret_cast<const uint16_t*>(static_cast<const char*>(managedString) + kManagedStringCharsOffset);
}

struct ManagedStringHooks
{
    // A new script-side string from NUL-terminated UTF-8 text; any thread attached to the
    // runtime.
    void* (*newManagedString)(const char* utf8Text) = nullptr;
};
void SetManagedStringHooks(const ManagedStringHooks* hooks);
const ManagedStringHooks* GetManagedStringHooks();
} // namespace morix
