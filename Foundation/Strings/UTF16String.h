#pragma once
// UTF16String: the UTF-16 text that the text layout, the fonts and the immediate-mode GUI
// keep. It either owns its units (a buffer aligned to 16 under the string's label, freed
// with that label) or refers to units that belong to someone else. No terminator is
// stored. An empty string has no buffer, length 0 and owns nothing.
//
// Characters beyond U+FFFF cannot be held: text decoded from UTF-8 has U+FFFD in their
// place (see UTF8.h).
//
// A UTF16String belongs to one thread at a time.

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class UTF16String
{
public:
    explicit UTF16String(MemoryLabel label = kMemUTF16String);
    // Decodes a NUL-terminated UTF-8 text; malformed text gives an empty string.
    UTF16String(const char* utf8Text, MemoryLabel label);
    // Owned copies of the other's units under this string's label.
    UTF16String(const UTF16String& other);
    UTF16String(const UTF16String& other, MemoryLabel label);
    UTF16String& operator=(const UTF16String& other)
    {
        AssignCopy(other);
        return *this;
    }
    ~UTF16String();

    // A buffer for count units under the label, aligned to 16; null for a count of 0 or
    // when the memory cannot be had.
    static uint16_t* AllocateUnits(size_t count, MemoryLabel label);

    // Replaces the text with a NUL-terminated UTF-8 text (null or empty gives an empty
    // string; so does malformed text).
    void AssignUTF8(const char* utf8Text);
    // Replaces the text with an owned copy of the other's units; the other may be this one.
    void AssignCopy(const UTF16String& other);
    // Takes a buffer from AllocateUnits with this string's label.
    void TakeOwnership(uint16_t* buffer, int32_t count);
    // Refers to units owned elsewhere, which must stay alive and unchanged while used.
    void Borrow(const uint16_t* units, int32_t count);

    // Script-side strings (see ManagedStringAccess.h). Borrowing refers to the string's own
    // units (null or empty gives an empty string); the string must stay alive and unchanged
    // while this one is used.
    void BorrowManagedString(const void* managedString);
    // An owned copy, decoded from the string's UTF-8 form, under the given label; null gives
    // an empty string.
    void InitFromManagedString(const void* managedString, MemoryLabel label);
    // A new script-side string of the text; null for an empty string, and null while no
    // scripting runtime is installed.
    void* ToManagedString() const;
    void Clear();

    const uint16_t* GetUnits() const { return m_Units; }
    uint16_t* GetMutableUnits() { return m_Units; }
    int32_t GetLength() const { return m_Length; }
    bool IsOwned() const { return m_Owns; }
    bool IsEmpty() const { return m_Length == 0; }
    MemoryLabel GetLabel() const { return m_Label; }

private:
    void FreeOwnedBuffer();

    uint16_t* m_Units;
    int32_t m_Length;
    bool m_Owns;
    MemoryLabel m_Label;
};
} // namespace morix
