#include "Runtime/Files/ChainFileSystem.h"

#include <cstring>

#include "Runtime/Files/VfsEntry.h"

namespace morix
{
ChainFileSystem::ChainFileSystem() : m_Members(kMemFile) {}

ChainFileSystem::~ChainFileSystem() = default;

void ChainFileSystem::AddHandler(VfsHandler* handler)
{
    if (handler != nullptr)
        m_Members.push_back(handler);
}

size_t ChainFileSystem::RemoveHandler(VfsHandler* handler)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_Members.size(); ++i)
    {
        if (m_Members[i] != handler)
            m_Members[kept++] = m_Members[i];
    }
    m_Members.resize_uninitialized(kept);
    return kept;
}

void ChainFileSystem::SetHandler(VfsHandler* handler)
{
    m_Members.clear();
    AddHandler(handler);
}

void ChainFileSystem::Clear() { m_Members.clear(); }

template<class Ask>
bool ChainFileSystem::FirstTrue(Ask&& ask)
{
    for (size_t i = m_Members.size(); i-- > 0;)
    {
        if (ask(*m_Members[i]))
            return true;
    }
    return false;
}

VfsHandler* ChainFileSystem::FindOwner(VfsEntry& entry)
{
    for (size_t i = m_Members.size(); i-- > 0;)
    {
        if (m_Members[i]->Exists(entry))
            return m_Members[i];
    }
    return nullptr;
}

bool ChainFileSystem::Open(VfsEntry& entry, VfsOpenMode mode, VfsOpenFlags flags)
{
    for (size_t i = m_Members.size(); i-- > 0;)
    {
        VfsHandler* member = m_Members[i];
        if (member->Open(entry, mode, flags))
        {
            // The opener answers every later operation on the file.
            if (entry.GetStream() == this)
                entry.SetHandlerAndStream(member, member);
            return true;
        }
        // A member that failed may keep a record of the attempt (the local disk does): it
        // is given back before the next member looks at the entry's file state.
        if (entry.GetFileState() != 0)
            member->Close(entry);
        entry.SetHandlerAndStream(this, this);
        entry.SetFileState(0);
    }
    return false;
}

bool ChainFileSystem::ReadAt(VfsEntry&, uint64_t, uint64_t, void*, uint64_t* bytesRead)
{
    if (bytesRead != nullptr)
        *bytesRead = 0;
    return false;
}

bool ChainFileSystem::Read(VfsEntry&, uint64_t, void*, uint64_t* bytesRead)
{
    if (bytesRead != nullptr)
        *bytesRead = 0;
    return false;
}

bool ChainFileSystem::WriteAt(VfsEntry&, uint64_t, uint64_t, const void*, uint64_t* bytesWritten)
{
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    return false;
}

bool ChainFileSystem::Write(VfsEntry&, uint64_t, const void*, uint64_t* bytesWritten)
{
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    return false;
}

bool ChainFileSystem::Close(VfsEntry&) { return true; }

bool ChainFileSystem::Seek(VfsEntry&, int64_t, VfsSeekOrigin) { return false; }

int64_t ChainFileSystem::Position(VfsEntry&) { return 0; }

bool ChainFileSystem::SetLength(VfsEntry&, uint64_t) { return false; }

uint64_t ChainFileSystem::Size(VfsEntry& entry)
{
    VfsHandler* owner = FindOwner(entry);
    return owner != nullptr ? owner->Size(entry) : 0;
}

bool ChainFileSystem::HandlesPath(const char* path)
{
    return FirstTrue([path](VfsHandler& member) { return member.HandlesPath(path); });
}

String ChainFileSystem::ToLocalPath(const char* path)
{
    const size_t length = std::strlen(path);
    for (size_t i = m_Members.size(); i-- > 0;)
    {
        String mapped = m_Members[i]->ToLocalPath(path);
        if (mapped.length() != length || std::memcmp(mapped.c_str(), path, length) != 0)
            return mapped;
    }
    return String(path);
}

bool ChainFileSystem::IsAbsolutePath(const char* path)
{
    return FirstTrue([path](VfsHandler& member) { return member.IsAbsolutePath(path); });
}

void ChainFileSystem::Attach(VfsEntry& entry) { entry.SetHandlerAndStream(this, this); }

void ChainFileSystem::Detach(VfsEntry&) {}

const char* ChainFileSystem::Name() { return "Chain"; }

bool ChainFileSystem::GetParentPath(const char* path, String& parent)
{
    return FirstTrue([&](VfsHandler& member) { return member.GetParentPath(path, parent); });
}

const char* ChainFileSystem::GetFileName(VfsEntry& entry)
{
    for (size_t i = m_Members.size(); i-- > 0;)
    {
        if (const char* name = m_Members[i]->GetFileName(entry))
            return name;
    }
    return nullptr;
}

bool ChainFileSystem::IsDirectory(VfsEntry& entry)
{
    VfsHandler* owner = FindOwner(entry);
    return owner != nullptr && owner->IsDirectory(entry);
}

bool ChainFileSystem::HasAttributeFlag4(VfsEntry& entry)
{
    VfsHandler* owner = FindOwner(entry);
    return owner != nullptr && owner->HasAttributeFlag4(entry);
}

bool ChainFileSystem::IsSymbolicLink(VfsEntry& entry)
{
    VfsHandler* owner = FindOwner(entry);
    return owner != nullptr && owner->IsSymbolicLink(entry);
}

DateTime ChainFileSystem::GetLastWriteTime(VfsEntry& entry)
{
    VfsHandler* owner = FindOwner(entry);
    return owner != nullptr ? owner->GetLastWriteTime(entry) : DateTime();
}

bool ChainFileSystem::IsLocked(VfsEntry& entry)
{
    return FirstTrue([&](VfsHandler& member) { return member.IsLocked(entry); });
}

bool ChainFileSystem::GetExtendedInfo(VfsEntry& entry, VfsExtendedInfo& info)
{
    return FirstTrue([&](VfsHandler& member) { return member.GetExtendedInfo(entry, info); });
}

bool ChainFileSystem::SetAttributes(VfsEntry& entry, uint32_t mask, uint32_t values)
{
    return FirstTrue([&](VfsHandler& member) { return member.SetAttributes(entry, mask, values); });
}

bool ChainFileSystem::CreateFile(VfsEntry& entry)
{
    return FirstTrue([&](VfsHandler& member) { return member.CreateFile(entry); });
}

bool ChainFileSystem::CreateDirectory(VfsEntry& entry)
{
    return FirstTrue([&](VfsHandler& member) { return member.CreateDirectory(entry); });
}

bool ChainFileSystem::Delete(VfsEntry& entry, bool recursive)
{
    return FirstTrue([&](VfsHandler& member) { return member.Delete(entry, recursive); });
}

bool ChainFileSystem::DeleteRecursively(VfsEntry& entry) { return Delete(entry, true); }

bool ChainFileSystem::GetRealPath(VfsEntry& entry, VfsEntry& result)
{
    return FirstTrue([&](VfsHandler& member) { return member.GetRealPath(entry, result); });
}

bool ChainFileSystem::Lock(VfsEntry& entry, VfsLockMode mode)
{
    return FirstTrue([&](VfsHandler& member) { return member.Lock(entry, mode); });
}

bool ChainFileSystem::CopyFile(VfsEntry& source, VfsEntry& destination)
{
    return FirstTrue([&](VfsHandler& member) { return member.CopyFile(source, destination); });
}

bool ChainFileSystem::MoveFile(VfsEntry& source, VfsEntry& destination)
{
    return FirstTrue([&](VfsHandler& member) { return member.MoveFile(source, destination); });
}

VfsValue128 ChainFileSystem::GetValue128(VfsEntry& entry)
{
    for (size_t i = m_Members.size(); i-- > 0;)
    {
        const VfsValue128 value = m_Members[i]->GetValue128(entry);
        if (value.low != 0 || value.high != 0)
            return value;
    }
    return VfsValue128{0, 0};
}

bool ChainFileSystem::ExistsUnlessFlag(VfsEntry& entry, bool flag)
{
    return FirstTrue([&](VfsHandler& member) { return member.ExistsUnlessFlag(entry, flag); });
}

bool ChainFileSystem::Enumerate(VfsEntry& folder, VfsDirectoryList& list, bool recursive, VfsListingFilter filterFlags)
{
    bool any = false;
    for (size_t i = m_Members.size(); i-- > 0;)
        any |= m_Members[i]->Enumerate(folder, list, recursive, filterFlags);
    return any;
}

bool ChainFileSystem::Touch(VfsEntry&) { return false; }

bool ChainFileSystem::Exists(VfsEntry& entry)
{
    return FirstTrue([&](VfsHandler& member) { return member.Exists(entry); });
}
} // namespace morix
