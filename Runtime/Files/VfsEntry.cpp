#include "Runtime/Files/VfsEntry.h"

#include <cstring>

#include "Runtime/Files/DateTime.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Foundation/Strings/PathUtilities.h"

namespace morix
{
bool VfsEntry::FitsPath(const char* path) { return path == nullptr || strnlen(path, kPathBufferSize) <= kMaxPathLength; }

VfsEntry::VfsEntry() { Clear(); }

VfsEntry::VfsEntry(const char* path)
{
    Clear();
    Set(path);
}

VfsEntry::VfsEntry(const VfsEntry& other)
{
    Clear();
    std::memcpy(m_Path, other.m_Path, sizeof(m_Path));
    m_Handler = other.m_Handler;
    m_Stream = other.m_Stream;
    if (m_Handler != nullptr)
        m_Handler->Attach(*this);
}

VfsEntry& VfsEntry::operator=(const VfsEntry& other)
{
    if (&other == this)
        return *this;
    Detach();
    Clear();
    std::memcpy(m_Path, other.m_Path, sizeof(m_Path));
    m_Handler = other.m_Handler;
    m_Stream = other.m_Stream;
    if (m_Handler != nullptr)
        m_Handler->Attach(*this);
    return *this;
}

void VfsEntry::Clear()
{
    std::memset(m_Path, 0, sizeof(m_Path));
    m_Handler = nullptr;
    m_Stream = nullptr;
    m_FileState = 0;
    m_Error = kVfsErrorNone;
}

void VfsEntry::CopyPath(const char* path)
{
    const size_t length = path != nullptr ? strnlen(path, kMaxPathLength) : 0;
    if (length != 0)
        std::memcpy(m_Path, path, length);
    m_Path[length] = '\0';
}

void VfsEntry::Set(const char* path)
{
    Detach();
    Clear();
    CopyPath(path);
    ConvertBackslashesToSlashes(m_Path);
    VirtualFileSystem* fileSystem = GetVirtualFileSystem();
    // The handler is chosen by the whole path the caller gave, not the cut copy.
    VfsHandler* handler = fileSystem != nullptr ? fileSystem->FindHandler(path != nullptr ? path : "") : nullptr;
    if (handler != nullptr)
        handler->Attach(*this);
}

void VfsEntry::SetWithHandler(const char* path, VfsHandler* handler)
{
    Detach();
    Clear();
    CopyPath(path);
    if (handler != nullptr)
        handler->Attach(*this);
}

void VfsEntry::Detach()
{
    if (m_Handler == nullptr)
        return;
    m_Handler->Detach(*this);
    m_Handler = nullptr;
    m_Stream = nullptr;
}

bool VfsEntry::Exists() { return m_Handler != nullptr && m_Handler->Exists(*this); }

bool VfsEntry::IsDirectory() { return m_Handler != nullptr && m_Handler->IsDirectory(*this); }

bool VfsEntry::IsExistingDirectory() { return m_Handler != nullptr && m_Handler->IsDirectory(*this) && m_Handler->Exists(*this); }

bool VfsEntry::IsSymbolicLink() { return m_Handler != nullptr && m_Handler->IsSymbolicLink(*this); }

bool VfsEntry::IsReadOnly() { return m_Handler != nullptr && m_Handler->IsReadOnly(*this); }

bool VfsEntry::IsLocked() { return m_Handler != nullptr && m_Handler->IsLocked(*this); }

DateTime VfsEntry::GetLastWriteTime() { return m_Handler != nullptr ? m_Handler->GetLastWriteTime(*this) : DateTime(); }

bool VfsEntry::CreateFile() { return m_Handler != nullptr && m_Handler->CreateFile(*this); }

bool VfsEntry::CreateDirectory() { return m_Handler != nullptr && m_Handler->CreateDirectory(*this); }

bool VfsEntry::Delete(bool recursive) { return m_Handler != nullptr && m_Handler->Delete(*this, recursive); }

bool VfsEntry::SetAttributes(uint32_t mask, uint32_t values) { return m_Handler != nullptr && m_Handler->SetAttributes(*this, mask, values); }

bool VfsEntry::Touch() { return m_Handler != nullptr && m_Handler->Touch(*this); }

bool VfsEntry::GetRealPath(VfsEntry& result) { return m_Handler != nullptr && m_Handler->GetRealPath(*this, result); }

bool VfsEntry::HasAttributeFlag4() { return m_Handler != nullptr && m_Handler->HasAttributeFlag4(*this); }

uint64_t VfsEntry::Size() { return m_Stream != nullptr ? m_Stream->Size(*this) : 0; }

bool VfsEntry::Lock(int32_t mode, VfsFile* file)
{
    if (m_Handler == nullptr || !m_Handler->Lock(*this, mode))
        return false;
    if (file != nullptr)
        file->TakeLockedEntry(*this);
    return true;
}
} // namespace morix
