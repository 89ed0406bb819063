#include "Foundation/Strings/String.h"

#include <cstdint>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
constexpr size_t kStringBufferAlignment = 16;

// A heap buffer for capacity characters and the terminator, or null.
char* AllocateStringBuffer(MemoryLabel label, size_t capacity)
{
    if (capacity == SIZE_MAX)
    {
        MORIX_LOG_ERROR("String: a capacity of %zu characters cannot be allocated", capacity);
        return nullptr;
    }
    return static_cast<char*>(MORIX_MALLOC_ALIGNED(label, capacity + 1, kStringBufferAlignment));
}

bool LiesWithin(const char* pointer, const char* begin, size_t count)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    const uintptr_t start = reinterpret_cast<uintptr_t>(begin);
    return address >= start && address < start + count;
}
} // namespace

String::String(MemoryLabel label) : m_Label(label) { std::memset(m_Inline, 0, sizeof(m_Inline)); }

String::String(const char* text) : String(kMemString) { ConstructFromCString(text); }

String::String(const char* text, MemoryLabelId label) : String(static_cast<MemoryLabel>(label)) { ConstructFromCString(text); }

String::String(const char* characters, size_t count, MemoryLabel label) : String(label)
{
    if (count == 0)
        return;
    if (characters == nullptr)
    {
        MORIX_LOG_ERROR("String: constructed from null characters with a count of %zu", count);
        return;
    }
    CopyIntoFreshStorage(characters, count);
}

String::String(const String& other) : String(other.m_Label)
{
    if (other.IsBorrowed())
    {
        m_Data = other.m_Data;
        m_Capacity = 0;
        m_Length = other.m_Length;
        return;
    }
    CopyIntoFreshStorage(other.c_str(), other.m_Length);
}

String::String(String&& other) noexcept : m_Data(other.m_Data), m_Length(other.m_Length), m_Label(other.m_Label)
{
    // Carries either the capacity word or the inline text.
    std::memcpy(m_Inline, other.m_Inline, sizeof(m_Inline));
    other.BecomeEmptyInline();
}

String::~String() { FreeOwnedBuffer(); }

String& String::operator=(String&& other) noexcept
{
    if (this == &other)
        return *this;
    // A heap buffer can only change hands between strings of the same label: it must be
    // freed under the label it was allocated with.
    if (other.IsOwned() && other.m_Label == m_Label)
    {
        FreeOwnedBuffer();
        m_Data = other.m_Data;
        m_Capacity = other.m_Capacity;
        m_Length = other.m_Length;
        other.BecomeEmptyInline();
        return *this;
    }
    Assign(other);
    return *this;
}

String String::Borrow(const char* characters, size_t count, MemoryLabel label)
{
    String result(label);
    if (characters == nullptr)
    {
        if (count != 0)
            MORIX_LOG_ERROR("String::Borrow: null characters with a count of %zu", count);
        return result;
    }
    if (characters[count] != '\0')
    {
        // Readers rely on the terminator; an own copy supplies it.
        MORIX_LOG_ERROR("String::Borrow: the %zu characters are not NUL-terminated; they are copied", count);
        result.CopyIntoFreshStorage(characters, count);
        return result;
    }
    result.m_Data = const_cast<char*>(characters);
    result.m_Capacity = 0;
    result.m_Length = count;
    return result;
}

void String::ConstructFromCString(const char* text)
{
    if (text == nullptr)
    {
        MORIX_LOG_ERROR("String: assigned a null text");
        return;
    }
    AssignChars(text, std::strlen(text));
}

void String::Assign(const String& source)
{
    if (&source == this)
        return;
    if (source.IsBorrowed())
    {
        // A borrowed view into this string's own characters would dangle once they are
        // freed, so it takes the copying path.
        if (!IsBorrowed() && LiesWithin(source.m_Data, MutableStorage(), capacity() + 1))
        {
            AssignChars(source.m_Data, source.m_Length);
            return;
        }
        FreeOwnedBuffer();
        m_Data = source.m_Data;
        m_Capacity = 0;
        m_Length = source.m_Length;
        return;
    }
    AssignChars(source.c_str(), source.m_Length);
}

void String::AssignChars(const char* characters, size_t count)
{
    if (characters == nullptr)
    {
        if (count != 0)
        {
            MORIX_LOG_ERROR("String::AssignChars: null characters with a count of %zu", count);
            return;
        }
        characters = "";
    }

    // Source inside the own text: move in place, no storage change. A borrowed string never
    // takes this path, since that would write into the outside characters.
    if (!IsBorrowed())
    {
        char* data = MutableStorage();
        if (LiesWithin(characters, data, m_Length))
        {
            const size_t available = static_cast<size_t>(data + m_Length - characters);
            if (count > available)
            {
                MORIX_LOG_ERROR("String::AssignChars: %zu characters from inside the string run past its end (%zu left)", count, available);
                return;
            }
            if (characters != data)
                std::memmove(data, characters, count);
            data[count] = '\0';
            m_Length = count;
            return;
        }
    }

    if (IsOwned())
    {
        // An owned buffer is kept whenever it is large enough, even for short texts.
        if (m_Capacity >= count)
        {
            std::memmove(m_Data, characters, count);
            m_Data[count] = '\0';
            m_Length = count;
            return;
        }
        char* buffer = AllocateStringBuffer(m_Label, count);
        if (buffer == nullptr)
            return;
        std::memcpy(buffer, characters, count);
        buffer[count] = '\0';
        MORIX_FREE(m_Label, m_Data);
        m_Data = buffer;
        m_Capacity = count;
        m_Length = count;
        return;
    }

    if (IsInline() && count <= kInlineCapacity)
    {
        std::memmove(m_Inline, characters, count);
        m_Inline[count] = '\0';
        m_Length = count;
        return;
    }

    // Inline and too long, or borrowed (abandoned without a write).
    CopyIntoFreshStorage(characters, count);
}

void String::AppendWithStorageChange(const char* characters, size_t count)
{
    if (count == 0)
        return;
    if (characters == nullptr)
    {
        MORIX_LOG_ERROR("String::Append: null characters with a count of %zu", count);
        return;
    }

    const size_t oldLength = m_Length;
    const char* oldData = c_str();
    const bool fromOwnText = LiesWithin(characters, oldData, oldLength);
    if (fromOwnText && count > static_cast<size_t>(oldData + oldLength - characters))
    {
        MORIX_LOG_ERROR("String::Append: %zu characters from inside the string run past its end", count);
        return;
    }
    if (count > SIZE_MAX - 1 - oldLength)
    {
        MORIX_LOG_ERROR("String::Append: a length of %zu plus %zu characters overflows", oldLength, count);
        return;
    }

    const size_t newLength = oldLength + count;
    // Borrowed strings report their length as capacity, so they always move into own storage.
    const size_t usable = capacity();
    if (newLength > usable)
    {
        const size_t doubled = usable > SIZE_MAX / 2 ? SIZE_MAX - 1 : usable * 2;
        const size_t newCapacity = doubled > newLength ? doubled : newLength;
        const size_t sourceOffset = static_cast<size_t>(characters - oldData);
        if (!ChangeCapacity(newCapacity))
            return;
        if (fromOwnText)
            characters = c_str() + sourceOffset;
    }

    char* data = MutableStorage();
    std::memmove(data + oldLength, characters, count);
    data[newLength] = '\0';
    m_Length = newLength;
}

void String::AppendCString(const char* text)
{
    if (text == nullptr)
    {
        MORIX_LOG_ERROR("String::AppendCString: null text");
        return;
    }
    Append(text, std::strlen(text));
}

void String::Reserve(size_t n)
{
    if (n < m_Length)
    {
        MORIX_LOG_ERROR("String::Reserve: capacity %zu is below the length %zu", n, static_cast<size_t>(m_Length));
        return;
    }
    ChangeCapacity(n);
}

void String::resize(size_t n)
{
    if (IsBorrowed())
    {
        // The outside characters are never written, not even the terminator.
        if (n == m_Length)
            return;
        if (n < m_Length)
        {
            CopyIntoFreshStorage(m_Data, n);
            return;
        }
    }
    if (n > capacity() && !ChangeCapacity(n))
        return;
    char* data = MutableStorage();
    data[n] = '\0';
    m_Length = n;
}

void String::MakeOwned()
{
    if (IsBorrowed())
        ChangeCapacity(m_Length);
}

void String::swap(String& other)
{
    // Labels travel with their buffers.
    char* data = m_Data;
    char inlineBytes[sizeof(m_Inline)];
    std::memcpy(inlineBytes, m_Inline, sizeof(m_Inline));
    const uint64_t length = m_Length;
    const MemoryLabel label = m_Label;

    m_Data = other.m_Data;
    std::memcpy(m_Inline, other.m_Inline, sizeof(m_Inline));
    m_Length = other.m_Length;
    m_Label = other.m_Label;

    other.m_Data = data;
    std::memcpy(other.m_Inline, inlineBytes, sizeof(m_Inline));
    other.m_Length = length;
    other.m_Label = label;
}

void String::SetLabel(MemoryLabel label)
{
    if (label == m_Label)
        return;
    if (IsOwned())
    {
        char* buffer = static_cast<char*>(MORIX_MALLOC_ALIGNED(label, m_Capacity + 1, kStringBufferAlignment));
        if (buffer == nullptr)
            return;
        std::memcpy(buffer, m_Data, m_Length + 1);
        MORIX_FREE(m_Label, m_Data);
        m_Data = buffer;
    }
    m_Label = label;
}

bool String::Less(const String& a, const String& b)
{
    const size_t common = a.m_Length < b.m_Length ? a.m_Length : b.m_Length;
    // memcmp compares as unsigned bytes.
    const int order = std::memcmp(a.c_str(), b.c_str(), common);
    if (order != 0)
        return order < 0;
    return a.m_Length < b.m_Length;
}

// Moves the text (length not above capacity) into storage of exactly the given capacity:
// inline for 15 or less, else a heap buffer of capacity + 1 bytes. False, with the string
// unchanged, when the buffer cannot be had.
bool String::ChangeCapacity(size_t capacity)
{
    const size_t length = m_Length;
    if (IsInline())
    {
        if (capacity <= kInlineCapacity)
            return true;
        char* buffer = AllocateStringBuffer(m_Label, capacity);
        if (buffer == nullptr)
            return false;
        std::memcpy(buffer, m_Inline, length);
        buffer[length] = '\0';
        m_Data = buffer;
        m_Capacity = capacity;
        return true;
    }

    if (IsOwned())
    {
        if (capacity > kInlineCapacity)
        {
            if (capacity == m_Capacity)
                return true;
            if (capacity == SIZE_MAX)
            {
                MORIX_LOG_ERROR("String: a capacity of %zu characters cannot be allocated", capacity);
                return false;
            }
            char* buffer = static_cast<char*>(MORIX_REALLOC_ALIGNED(m_Label, m_Data, capacity + 1, kStringBufferAlignment));
            if (buffer == nullptr)
                return false;
            m_Data = buffer;
            m_Capacity = capacity;
            return true;
        }
        char* heap = m_Data;
        std::memcpy(m_Inline, heap, length);
        m_Inline[length] = '\0';
        m_Data = nullptr;
        MORIX_FREE(m_Label, heap);
        return true;
    }

    // Borrowed: copy out, never free or write the outside characters.
    const char* borrowed = m_Data;
    if (capacity > kInlineCapacity)
    {
        char* buffer = AllocateStringBuffer(m_Label, capacity);
        if (buffer == nullptr)
            return false;
        std::memcpy(buffer, borrowed, length);
        buffer[length] = '\0';
        m_Data = buffer;
        m_Capacity = capacity;
        return true;
    }
    std::memcpy(m_Inline, borrowed, length);
    m_Inline[length] = '\0';
    m_Data = nullptr;
    return true;
}

// Replaces whatever the string refers to with an own copy of exactly count characters.
// The string must not own a heap buffer (inline or borrowed). On an allocation failure
// the string is left unchanged.
bool String::CopyIntoFreshStorage(const char* characters, size_t count)
{
    if (count > kInlineCapacity)
    {
        char* buffer = AllocateStringBuffer(m_Label, count);
        if (buffer == nullptr)
            return false;
        std::memcpy(buffer, characters, count);
        buffer[count] = '\0';
        m_Data = buffer;
        m_Capacity = count;
    }
    else
    {
        std::memmove(m_Inline, characters, count);
        m_Inline[count] = '\0';
        m_Data = nullptr;
    }
    m_Length = count;
    return true;
}

void String::FreeOwnedBuffer()
{
    if (IsOwned())
    {
        MORIX_FREE(m_Label, m_Data);
        BecomeEmptyInline();
    }
}

void String::BecomeEmptyInline()
{
    m_Data = nullptr;
    m_Inline[0] = '\0';
    m_Length = 0;
}
} // namespace morix
