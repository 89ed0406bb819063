#pragma once
// InternedString: the handle in which the engine keeps names that are set often and repeat
// across many objects (object names, serialized name fields). It is one pointer to
// NUL-terminated characters, which is either
//   - null (no name),
//   - an entry of the common-string table (CommonStringTable.h): no memory, no count, or
//   - the characters of a shared heap copy laid out as {32-bit reference count, 32-bit
//     MemoryLabel, characters, NUL}, freed under its own label by its last handle.
// Copying a handle shares its copy; assigning the same uncommon text to two handles makes
// two copies. The empty name is the table's final, empty entry.
//
// Reference counts are atomic: handles to one copy may be copied and cleared on different
// threads. A single handle must not be changed from two threads at once.

#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class InternedString
{
public:
    InternedString() = default;
    explicit InternedString(const char* text, MemoryLabel label = kMemString) { Assign(text, label); }
    InternedString(const InternedString& other) { CopyFrom(other); }
    InternedString(InternedString&& other) noexcept : m_Text(other.m_Text) { other.m_Text = nullptr; }
    InternedString& operator=(const InternedString& other)
    {
        CopyFrom(other);
        return *this;
    }
    InternedString& operator=(InternedString&& other) noexcept;
    ~InternedString() { Clear(); }

    // The table's entry when the text is a common name, else a new copy with count 1 under
    // the label. The text may lie inside this handle's own copy. A null text clears.
    void Assign(const char* text, MemoryLabel label = kMemString);
    // Shares the other's name; onto itself it changes nothing.
    void CopyFrom(const InternedString& other);
    // Drops the reference and leaves no name.
    void Clear();
    // Drops the reference and leaves the empty name.
    void ClearToEmpty();

    // The name, or null for none.
    const char* c_str() const { return m_Text; }
    bool IsCommonString() const;
    // The label of the heap copy; kMemString for common names and none.
    MemoryLabel GetHeapLabel() const;
    // The reference count of the heap copy; 0 for common names and none.
    int32_t GetReferenceCount() const;

    // Identity: handles sharing one copy or one table entry.
    bool IsSameAs(const InternedString& other) const { return m_Text == other.m_Text; }

private:
    static void DropReference(const char* text);

    const char* m_Text = nullptr;
};

static_assert(sizeof(InternedString) == sizeof(void*), "an interned name is one pointer");
} // namespace morix
