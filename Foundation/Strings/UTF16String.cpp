#include "Foundation/Strings/UTF16String.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/ManagedStringAccess.h"
#include "Foundation/Strings/UTF8.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const ManagedStringHooks*> s_ManagedStringHooks;
} // namespace

void SetManagedStringHooks(const ManagedStringHooks* hooks) { s_ManagedStringHooks.Set(hooks); }
const ManagedStringHooks* GetManagedStringHooks() { return s_ManagedStringHooks.Get(); }

UTF16String::UTF16String(MemoryLabel label) : m_Units(nullptr), m_Length(0), m_Owns(false), m_Label(label) {}

UTF16String::UTF16String(const char* utf8Text, MemoryLabel label) : UTF16String(label) { AssignUTF8(utf8Text); }

UTF16String::UTF16String(const UTF16String& other) : UTF16String(other.m_Label) { AssignCopy(other); }

UTF16String::UTF16String(const UTF16String& other, MemoryLabel label) : UTF16String(label) { AssignCopy(other); }

UTF16String::~UTF16String() { FreeOwnedBuffer(); }

uint16_t* UTF16String::AllocateUnits(size_t count, MemoryLabel label)
{
    if (count == 0)
        return nullptr;
    if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    {
        MORIX_LOG_ERROR("UTF16String: %zu units are more than a string can hold", count);
        return nullptr;
    }
    return static_cast<uint16_t*>(MORIX_MALLOC_ALIGNED(label, count * sizeof(uint16_t), 16));
}

void UTF16String::AssignUTF8(const char* utf8Text)
{
    const size_t byteCount = utf8Text != nullptr ? std::strlen(utf8Text) : 0;
    uint16_t* units = AllocateUnits(byteCount, m_Label);
    size_t unitCount = 0;
    if (units != nullptr && (!ConvertUTF8ToUTF16(utf8Text, byteCount, units, &unitCount) || unitCount == 0))
    {
        MORIX_FREE(m_Label, units);
        units = nullptr;
        unitCount = 0;
    }
    // The new buffer is complete before the old one goes, so the text may come from anywhere.
    FreeOwnedBuffer();
    m_Units = units;
    m_Length = static_cast<int32_t>(unitCount);
    m_Owns = units != nullptr;
}

void UTF16String::AssignCopy(const UTF16String& other)
{
    if (&other == this)
    {
        // A borrowing string becomes the owner of a copy; an owning one is already that.
        if (!m_Owns && m_Length != 0)
        {
            const UTF16String copy(*this, m_Label);
            AssignCopy(copy);
        }
        return;
    }
    uint16_t* units = AllocateUnits(static_cast<size_t>(other.m_Length), m_Label);
    if (units != nullptr)
        std::memcpy(units, other.m_Units, static_cast<size_t>(other.m_Length) * sizeof(uint16_t));
    FreeOwnedBuffer();
    m_Units = units;
    m_Length = units != nullptr ? other.m_Length : 0;
    m_Owns = units != nullptr;
}

void UTF16String::TakeOwnership(uint16_t* buffer, int32_t count)
{
    if (count < 0 || (buffer == nullptr && count != 0))
    {
        MORIX_LOG_ERROR("UTF16String::TakeOwnership: bad buffer or count %d", count);
        return;
    }
    if (buffer == m_Units && m_Owns)
    {
        m_Length = count;
        return;
    }
    FreeOwnedBuffer();
    m_Units = buffer;
    m_Length = count;
    m_Owns = buffer != nullptr;
}

void UTF16String::Borrow(const uint16_t* units, int32_t count)
{
    if (count < 0 || (units == nullptr && count != 0))
    {
        MORIX_LOG_ERROR("UTF16String::Borrow: bad units or count %d", count);
        return;
    }
    FreeOwnedBuffer();
    m_Units = count != 0 ? const_cast<uint16_t*>(units) : nullptr;
    m_Length = count;
    m_Owns = false;
}

void UTF16String::BorrowManagedString(const void* managedString)
{
    if (managedString == nullptr)
    {
        FreeOwnedBuffer();
        return;
    }
    Borrow(ManagedStringCharsOf(managedString), ManagedStringLengthOf(managedString));
}

void UTF16String::InitFromManagedString(const void* managedString, MemoryLabel label)
{
    FreeOwnedBuffer();
    m_Label = label;
    if (managedString == nullptr)
        return;
    const int32_t length = ManagedStringLengthOf(managedString);
    if (length <= 0)
        return;
    // Through the UTF-8 form, as every conversion of a script-side string goes.
    char* utf8 = static_cast<char*>(MORIX_MALLOC(kMemTempAlloc, static_cast<size_t>(length) * 4 + 1));
    if (utf8 == nullptr)
        return;
    const size_t byteCount = EncodeUTF16ToUTF8Buffer(ManagedStringCharsOf(managedString), static_cast<size_t>(length), utf8);
    utf8[byteCount] = '\0';
    AssignUTF8(utf8);
    MORIX_FREE(kMemTempAlloc, utf8);
}

void* UTF16String::ToManagedString() const
{
    const ManagedStringHooks* hooks = s_ManagedStringHooks.Get();
    if (m_Length == 0 || m_Units == nullptr || hooks == nullptr || hooks->newManagedString == nullptr)
        return nullptr;
    const size_t capacity = static_cast<size_t>(m_Length) * 4 + 1;
    char* utf8 = static_cast<char*>(MORIX_MALLOC(kMemTempAlloc, capacity));
    if (utf8 == nullptr)
        return nullptr;
    std::memset(utf8, 0, capacity);
    EncodeUTF16ToUTF8Buffer(m_Units, static_cast<size_t>(m_Length), utf8);
    void* managed = hooks->newManagedString(utf8);
    MORIX_FREE(kMemTempAlloc, utf8);
    return managed;
}

void UTF16String::Clear() { FreeOwnedBuffer(); }

void UTF16String::FreeOwnedBuffer()
{
    if (m_Owns && m_Units != nullptr)
        MORIX_FREE(m_Label, m_Units);
    m_Units = nullptr;
    m_Length = 0;
    m_Owns = false;
}
} // namespace morix
