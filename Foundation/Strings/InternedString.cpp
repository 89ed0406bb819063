/*
 * Implements a one-pointer name handle that refers either to an entry of the common-string table
 * or to a reference-counted heap copy. Assign chooses between the two, CopyFrom shares what
 * another handle holds, and replaced names are released through DropReference. Table entries carry
 * no header, so the header is touched only after IsHeapCopy has said yes.
 */
#include "Foundation/Strings/InternedString.h"

#include <atomic>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/CommonStringTable.h"

namespace morix
{
namespace
{
// The block of a heap copy: count and label, then the characters.
struct HeapNameHeader
{
    int32_t referenceCount;
    MemoryLabel label;
};
static_assert(sizeof(HeapNameHeader) == 8, "the characters start eight bytes into the block");

// Valid only for heap copies, whose header lies directly before the characters.
HeapNameHeader* HeaderOf(const char* text) { return reinterpret_cast<HeapNameHeader*>(const_cast<char*>(text) - sizeof(HeapNameHeader)); }

std::atomic_ref<int32_t> CountOf(const char* text) { return std::atomic_ref<int32_t>(HeaderOf(text)->referenceCount); }

// Any non-null pointer outside the table counts as a heap copy, so m_Text must never be given
// another kind of pointer.
bool IsHeapCopy(const char* text) { return text != nullptr && !IsInCommonStringTable(text); }
} // namespace

InternedString& InternedString::operator=(InternedString&& other) noexcept
{
    // Without this test a self-move would release the name and leave the handle null.
    if (this != &other)
    {
        DropReference(m_Text);
        m_Text = other.m_Text;
        other.m_Text = nullptr;
    }
    return *this;
}

void InternedString::Assign(const char* text, MemoryLabel label)
{
    if (text == nullptr)
    {
        Clear();
        return;
    }
    const char* value = FindCommonString(text);
    if (value == nullptr)
    {
        const size_t length = std::strlen(text);
        // "Rock" takes 8 + 4 + 1 = 13 bytes.
        char* block = static_cast<char*>(MORIX_MALLOC_ALIGNED(label, length + sizeof(HeapNameHeader) + 1, 16));
        // When the allocation fails, the handle keeps its previous name.
        if (block == nullptr)
            return;
        HeapNameHeader* header = reinterpret_cast<HeapNameHeader*>(block);
        header->referenceCount = 1;
        header->label = label;
        char* characters = block + sizeof(HeapNameHeader);
        std::memcpy(characters, text, length + 1);
        value = characters;
    }
    // The new value is complete before the old copy goes: the text may lie inside it.
    DropReference(m_Text);
    m_Text = value;
}

void InternedString::CopyFrom(const InternedString& other)
{
    // Covers self-assignment as well as two handles that already share a name.
    if (other.m_Text == m_Text)
        return;
    // The new reference is taken before the old one is dropped. Relaxed order is enough, since the
    // other handle keeps the copy alive meanwhile.
    if (IsHeapCopy(other.m_Text))
        CountOf(other.m_Text).fetch_add(1, std::memory_order_relaxed);
    DropReference(m_Text);
    m_Text = other.m_Text;
}

void InternedString::Clear()
{
    DropReference(m_Text);
    m_Text = nullptr;
}

void InternedString::ClearToEmpty()
{
    DropReference(m_Text);
    m_Text = kCommonStringEmpty;
}

bool InternedString::IsCommonString() const { return m_Text != nullptr && IsInCommonStringTable(m_Text); }

MemoryLabel InternedString::GetHeapLabel() const { return IsHeapCopy(m_Text) ? HeaderOf(m_Text)->label : MemoryLabel(kMemString); }

int32_t InternedString::GetReferenceCount() const { return IsHeapCopy(m_Text) ? CountOf(m_Text).load(std::memory_order_relaxed) : 0; }

void InternedString::DropReference(const char* text)
{
    if (!IsHeapCopy(text))
        return;
    // fetch_sub returns the count before the subtraction, so 1 means this was the last handle. The
    // acquire-release order makes other threads' earlier use of the copy happen before it is
    // freed.
    if (CountOf(text).fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        HeapNameHeader* header = HeaderOf(text);
        MORIX_FREE(header->label, header);
    }
}
} // namespace morix
