#pragma once
// The engine's 8-bit string. Up to 15 characters live inline without any allocation;
// longer texts take a heap buffer of exactly the needed size (capacity + 1 bytes, aligned
// to 16) under the string's MemoryLabel, doubled only when appending. A string may also
// borrow characters it does not own: it never writes or frees them, and copies them into
// its own storage on the first change. Copies of a borrowed string borrow the same
// characters.
//
// The text is always NUL-terminated. A String belongs to one thread at a time; copies of a
// borrowed string may be read from several threads while the owner keeps the characters
// unchanged. Bad arguments (null texts, sources running past the string's own end, sizes
// that overflow) are logged as errors and leave the string as it was.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class String
{
public:
    static constexpr size_t kInlineCapacity = 15;
    // No pointer into the object itself: a bitwise move to another address is a valid move,
    // so containers may relocate strings with memcpy or realloc.
    static constexpr bool kTriviallyRelocatable = true;

    explicit String(MemoryLabel label = kMemString);
    String(const char* text);
    // The label is taken as a named label, so that `String(text, 3)` cannot silently
    // mean "label 3"; an int in that place is refused at compile time (see below).
    String(const char* text, MemoryLabelId label);
    String(const char* text, int32_t ambiguousLabelOrCount) = delete;
    String(const char* characters, size_t count, MemoryLabel label = kMemString);
    // The copy takes the source's label; a borrowed source gives a borrowed copy.
    String(const String& other);
    String(String&& other) noexcept;
    ~String();

    // Assignment keeps this string's label.
    // clang-format off
    String& operator=(const String& other) { Assign(other); return *this; }
    // clang-format on
    String& operator=(String&& other) noexcept;
    // clang-format off
    String& operator=(const char* text) { ConstructFromCString(text); return *this; }
    // clang-format on

    // A string that refers to outside characters, which must stay alive and unchanged
    // (and NUL-terminated at count) while any string refers to them. Characters that are
    // not terminated at count are copied instead, with an error.
    static String Borrow(const char* characters, size_t count, MemoryLabel label = kMemString);

    // Replaces the text with a NUL-terminated one.
    void ConstructFromCString(const char* text);
    void Assign(const String& source);
    // The characters may lie inside this string's own text.
    void AssignChars(const char* characters, size_t count);
    // The characters may lie inside this string's own text (appending to itself works).
    // Inline when the text fits and comes from elsewhere; storage changes are out of line.
    void Append(const char* characters, size_t count)
    {
        // 0 for a borrowed string, which therefore always takes the out-of-line path.
        const size_t room = m_Data == nullptr ? kInlineCapacity : m_Capacity;
        char* data = m_Data ? m_Data : m_Inline;
        if (count != 0 && count <= room && m_Length + count <= room && characters != nullptr &&
            reinterpret_cast<uintptr_t>(characters) - reinterpret_cast<uintptr_t>(data) > room)
        {
            std::memcpy(data + m_Length, characters, count);
            m_Length += count;
            data[m_Length] = '\0';
            return;
        }
        AppendWithStorageChange(characters, count);
    }
    void AppendCString(const char* text);
    void Append(const String& other) { Append(other.c_str(), other.length()); }
    void push_back(char c)
    {
        if (m_Data == nullptr ? m_Length < kInlineCapacity : (m_Capacity != 0 && m_Length < m_Capacity))
        {
            char* data = m_Data ? m_Data : m_Inline;
            data[m_Length++] = c;
            data[m_Length] = '\0';
        }
        else
            Append(&c, 1);
    }
    // clang-format off
    String& operator+=(const String& other) { Append(other); return *this; }
    String& operator+=(const char* text) { AppendCString(text); return *this; }
    String& operator+=(char c) { push_back(c); return *this; }
    // clang-format on

    // Sets the capacity to exactly n (n not below the length); 15 or less moves the text
    // inline.
    void Reserve(size_t n);
    // Grows to exactly n when needed; characters past the old length are left to the
    // caller. A borrowed string is made owned before anything is written.
    void resize(size_t n);
    void clear() { resize(0); }
    void MakeOwned();
    void swap(String& other);

    const char* c_str() const { return m_Data ? m_Data : m_Inline; }
    const char* data() const { return c_str(); }
    // Writable characters: a borrowed string is made owned first.
    char* GetMutableData()
    {
        if (IsBorrowed())
            MakeOwned();
        return m_Data ? m_Data : m_Inline;
    }
    char& operator[](size_t index) { return GetMutableData()[index]; }
    char operator[](size_t index) const { return c_str()[index]; }
    char* begin() { return GetMutableData(); }
    char* end() { return GetMutableData() + m_Length; }
    const char* begin() const { return c_str(); }
    const char* end() const { return c_str() + m_Length; }

    size_t length() const { return m_Length; }
    size_t size() const { return m_Length; }
    bool empty() const { return m_Length == 0; }
    // 15 inline, the capacity word when owned, the length when borrowed.
    size_t capacity() const { return m_Data == nullptr ? kInlineCapacity : (m_Capacity != 0 ? m_Capacity : m_Length); }
    MemoryLabel GetLabel() const { return m_Label; }
    // An owned heap buffer moves to a block of the new label, so it is always freed under
    // the label it was taken with.
    void SetLabel(MemoryLabel label);

    bool IsInline() const { return m_Data == nullptr; }
    bool IsOwned() const { return m_Data != nullptr && m_Capacity != 0; }
    bool IsBorrowed() const { return m_Data != nullptr && m_Capacity == 0; }

    bool operator==(const String& other) const { return m_Length == other.m_Length && std::memcmp(c_str(), other.c_str(), m_Length) == 0; }
    // Compares the whole text, embedded NULs included; a null text equals no string.
    bool operator==(const char* text) const
    {
        return text != nullptr && std::strlen(text) == m_Length && std::memcmp(c_str(), text, m_Length) == 0;
    }
    bool operator<(const String& other) const { return Less(*this, other); }

    // Unsigned byte order; a proper prefix is less. Labels and storage play no part.
    static bool Less(const String& a, const String& b);

private:
    char* MutableStorage() { return m_Data ? m_Data : m_Inline; }
    void AppendWithStorageChange(const char* characters, size_t count);
    bool ChangeCapacity(size_t capacity);
    bool CopyIntoFreshStorage(const char* characters, size_t count);
    void FreeOwnedBuffer();
    void BecomeEmptyInline();

    char* m_Data = nullptr;
    union
    {
        uint64_t m_Capacity;
        char m_Inline[16];
    };
    uint64_t m_Length = 0;
    MemoryLabel m_Label;
};

static_assert(sizeof(String) == 40, "String layout: pointer, 16-byte capacity/inline buffer, length, label");
} // namespace morix
