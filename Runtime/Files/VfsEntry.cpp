#include "Runtime/Files/VfsEntry.h"

#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Files/DateTime.h"
#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"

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

bool VfsEntry::SetAttributes(uint32_t mask, uint32_t values)
{
    return m_Handler != nullptr && m_Handler->SetAttributes(*this, mask, values);
}

bool VfsEntry::Touch() { return m_Handler != nullptr && m_Handler->Touch(*this); }

bool VfsEntry::GetRealPath(VfsEntry& result) { return m_Handler != nullptr && m_Handler->GetRealPath(*this, result); }

bool VfsEntry::HasAttributeFlag4() { return m_Handler != nullptr && m_Handler->HasAttributeFlag4(*this); }

uint64_t VfsEntry::Size() { return m_Stream != nullptr ? m_Stream->Size(*this) : 0; }

bool VfsEntry::Lock(VfsLockMode mode, VfsFile* file)
{
    if (m_Handler == nullptr || !m_Handler->Lock(*this, mode))
        return false;
    if (file != nullptr)
        file->TakeLockedEntry(*this);
    return true;
}

// VfsEntry::CopyTo and VfsEntry::MoveTo: copies and moves of files and folder trees
// between any two handlers. A move is one rename where the handler can do it; otherwise
// it is a copy followed by a delete, arranged so that a failure leaves the data complete
// in one place: the destination's old content waits as a ".bak" backup until the move has
// succeeded, a source folder is renamed to ".tmp" before it is deleted, and a failed
// delete is rolled back by copying the data back.
namespace
{
// The flags a move's backup receives: 1 and 2 set, 8 cleared.
constexpr uint32_t kBackupAttributeMask = 11;
constexpr uint32_t kBackupAttributeValues = 3;

constexpr uint64_t kCopyBufferSize = 65536;

// The paths a copy created, in the order it created them (a folder before its items), so
// that a failed move removes exactly those and nothing that was there before.
using CreatedPaths = dynamic_array<String>;

// Two entries may use each other's rename and same-handler copy only on the very same
// handler and stream.
bool ShareHandlerAndStream(const VfsEntry& a, const VfsEntry& b)
{
    return a.GetHandler() != nullptr && a.GetHandler() == b.GetHandler() && a.GetStream() == b.GetStream();
}

bool Rename(VfsEntry& from, VfsEntry& to)
{
    if (!ShareHandlerAndStream(from, to))
    {
        from.SetError(kVfsErrorDifferentDevices);
        return false;
    }
    from.SetError(kVfsErrorNone);
    return from.GetHandler()->MoveFile(from, to);
}

// The entry bound to path + '.' + extension; false (logged) when that name is longer than
// an entry holds, since a cut name could be an existing file.
bool BindWithExtension(VfsEntry& entry, const char* path, const char* extension)
{
    const String named = AppendPathExtension(String(path), String(extension));
    if (!VfsEntry::FitsPath(named.c_str()))
    {
        MORIX_LOG_ERROR("'%s' with the extension '%s' is longer than a path entry holds", path, extension);
        return false;
    }
    entry.Set(named.c_str());
    return true;
}

// The item name of a listed path: the text after its last '/' or backslash.
const char* ItemName(const char* path)
{
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\')
            name = c + 1;
    return name;
}

// True when the path lies inside (or is) the folder path.
bool IsSameOrInside(const char* path, const char* folder)
{
    const size_t length = std::strlen(folder);
    if (std::strncmp(path, folder, length) != 0)
        return false;
    return path[length] == '\0' || path[length] == '/' || (length != 0 && folder[length - 1] == '/');
}

// Writes all of size bytes, continuing short writes; false when a write fails or makes no
// progress.
bool WriteAll(VfsFile& file, const uint8_t* data, uint64_t size)
{
    while (size != 0)
    {
        uint64_t written = 0;
        if (!file.Write(size, data, &written) || written == 0 || written > size)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

bool CopyFileThroughStreams(VfsEntry& source, VfsEntry& destination, CreatedPaths* created)
{
    const bool existed = created != nullptr && destination.Exists();
    VfsFile from;
    VfsFile to;
    if (!from.Open(source, kVfsOpenRead, kVfsOpenFlagsNone))
        return false;
    if (!to.Open(destination, kVfsOpenWrite, kVfsOpenFlagsNone))
        return false;
    if (created != nullptr && !existed)
        created->push_back(String(destination.GetPath()));

    const uint64_t size = from.Size();
    if (size == 0)
        return to.Close();
    const uint64_t bufferSize = size < kCopyBufferSize ? size : kCopyBufferSize;
    uint8_t* buffer = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, bufferSize, 16));
    if (buffer == nullptr)
        return false;
    uint64_t total = 0;
    bool writesWorked = true;
    while (total < size)
    {
        const uint64_t wanted = size - total < bufferSize ? size - total : bufferSize;
        uint64_t read = 0;
        if (!from.Read(wanted, buffer, &read) || read == 0 || read > wanted)
            break;
        if (!WriteAll(to, buffer, read))
        {
            writesWorked = false;
            break;
        }
        total += read;
    }
    MORIX_FREE(kMemTempAlloc, buffer);
    const bool closed = to.Close();
    return writesWorked && closed && total == size;
}

bool CopyEntry(VfsEntry& source, VfsEntry& destination, VfsCopyMoveFlags flags, CreatedPaths* created);

bool CopyFolder(VfsEntry& source, VfsEntry& destination, VfsCopyMoveFlags flags, CreatedPaths* created)
{
    VfsHandler* sourceHandler = source.GetHandler();
    VfsHandler* destinationHandler = destination.GetHandler();
    // A listing that fails counts as an empty one.
    VfsDirectoryList items;
    sourceHandler->Enumerate(source, items, false, kVfsListAll);
    if (destinationHandler->CreateDirectory(destination) && created != nullptr)
        created->push_back(String(destination.GetPath()));

    const size_t folderLength = std::strlen(destination.GetPath());
    for (uint64_t i = 0; i < items.GetCount(); ++i)
    {
        const char* itemPath = items[i].path;
        // The local handler lists an item too long for an entry with an empty path.
        if (itemPath[0] == '\0')
        {
            MORIX_LOG_ERROR("Cannot copy an item of '%s' whose path is longer than a path entry holds", source.GetPath());
            return false;
        }
        const char* name = ItemName(itemPath);
        String target(destination.GetPath());
        if (folderLength == 0 || target[folderLength - 1] != '/')
            target.push_back('/');
        target.AppendCString(name);
        if (!VfsEntry::FitsPath(target.c_str()))
        {
            MORIX_LOG_ERROR("Cannot copy '%s': the destination path is longer than a path entry holds", itemPath);
            return false;
        }
        VfsEntry itemSource;
        itemSource.SetWithHandler(itemPath, sourceHandler);
        VfsEntry itemDestination;
        itemDestination.SetWithHandler(target.c_str(), destinationHandler);
        const bool copied = CopyEntry(itemSource, itemDestination, flags, created);
        itemSource.Detach();
        itemDestination.Detach();
        if (!copied)
            return false;
    }
    return true;
}

bool CopyEntry(VfsEntry& source, VfsEntry& destination, VfsCopyMoveFlags flags, CreatedPaths* created)
{
    VfsHandler* sourceHandler = source.GetHandler();
    VfsHandler* destinationHandler = destination.GetHandler();
    if (sourceHandler == nullptr || destinationHandler == nullptr)
        return false;
    // Replacing an entry by itself or copying a folder into itself would destroy or
    // endlessly grow the data being copied.
    if (ShareHandlerAndStream(source, destination) && IsSameOrInside(destination.GetPath(), source.GetPath()))
    {
        MORIX_LOG_ERROR("Cannot copy '%s' onto itself or into itself ('%s')", source.GetPath(), destination.GetPath());
        return false;
    }
    if (HasAnyFlag(flags, kVfsCopyReplace))
        destinationHandler->Delete(destination, true);

    if (sourceHandler->IsDirectory(source))
        return CopyFolder(source, destination, flags, created);

    const bool destinationExists = destinationHandler->Exists(destination);
    if (HasAnyFlag(flags, kVfsCopyKeepExisting) && destinationExists)
        return true;
    if (ShareHandlerAndStream(source, destination))
    {
        const bool copied = sourceHandler->CopyFile(source, destination);
        if (copied && created != nullptr && !destinationExists)
            created->push_back(String(destination.GetPath()));
        // A refused copy may still have left a file behind.
        if (!copied && created != nullptr && !destinationExists && destinationHandler->Exists(destination))
            created->push_back(String(destination.GetPath()));
        return copied;
    }
    return CopyFileThroughStreams(source, destination, created);
}

// Deletes what a copy created, items before their folders; false when something stays.
bool RemoveCreated(const CreatedPaths& created, VfsHandler* handler)
{
    bool removed = true;
    for (size_t i = created.size(); i-- > 0;)
    {
        VfsEntry entry;
        entry.SetWithHandler(created[i].c_str(), handler);
        if (entry.Exists() && !entry.Delete(false))
            removed = false;
        entry.Detach();
    }
    return removed;
}

void LogCleanupFailure(const VfsEntry& source, const VfsEntry& destination)
{
    PostLogMessageFormat(kLogModeError, 0, MORIX_SOURCE_FILE, __LINE__,
                         "Unable to cleanup copied data after failed file move operation from '%s' to '%s'.", source.GetPath(),
                         destination.GetPath());
}

void LogRollbackFailure(const VfsEntry& source, const VfsEntry& destination, const char* dataLocation)
{
    PostLogMessageFormat(kLogModeError | kLogModeCoreError, 0, MORIX_SOURCE_FILE, __LINE__,
                         "Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is located at '%s'",
                         source.GetPath(), destination.GetPath(), dataLocation);
}

void RemoveCreatedOrLog(const CreatedPaths& created, VfsEntry& source, VfsEntry& destination)
{
    if (!RemoveCreated(created, destination.GetHandler()))
        LogCleanupFailure(source, destination);
}

// The copy-then-delete half of a move.
bool MoveByCopy(VfsEntry& source, VfsEntry& destination, VfsCopyMoveFlags flags)
{
    CreatedPaths created;
    if (!CopyEntry(source, destination, flags, &created))
    {
        RemoveCreatedOrLog(created, source, destination);
        return false;
    }
    if (!source.GetHandler()->IsDirectory(source))
    {
        if (source.Delete(false))
            return true;
        RemoveCreatedOrLog(created, source, destination);
        return false;
    }

    // A folder is renamed out of the way first, so that a delete that stops half-way
    // leaves no half-empty folder under the source's name.
    VfsEntry temporary;
    bool renamed = false;
    if (BindWithExtension(temporary, source.GetPath(), "tmp"))
        renamed = Rename(source, temporary);
    else
        source.SetError(kVfsErrorUnsupported);
    if (!renamed)
    {
        const int32_t error = source.GetError();
        if (error != kVfsErrorUnsupported && error != kVfsErrorDifferentDevices)
        {
            temporary.Detach();
            RemoveCreatedOrLog(created, source, destination);
            return false;
        }
        temporary = source;
    }
    if (temporary.Delete(true))
    {
        temporary.Detach();
        return true;
    }

    source.SetError(temporary.GetError());
    // What is left of the renamed folder goes back under the source's name; the copy back
    // then restores only what the delete removed.
    if (renamed)
        Rename(temporary, source);
    temporary.Detach();
    if (!CopyEntry(destination, source, kVfsCopyKeepExisting, nullptr))
    {
        LogRollbackFailure(source, destination, destination.GetPath());
        return false;
    }
    // The data is whole at the source again: the copy goes, so that the destination looks
    // as it did before the move.
    RemoveCreatedOrLog(created, source, destination);
    return false;
}
} // namespace

bool VfsEntry::CopyTo(VfsEntry& destination, VfsCopyMoveFlags flags) { return CopyEntry(*this, destination, flags, nullptr); }

bool VfsEntry::MoveTo(VfsEntry& destination, VfsCopyMoveFlags flags)
{
    if (m_Handler == nullptr || destination.GetHandler() == nullptr)
        return false;
    if (Rename(*this, destination))
        return true;
    if (m_Error != kVfsErrorUnsupported && m_Error != kVfsErrorDifferentDevices)
        return false;

    if (HasAnyFlag(flags, kVfsMoveReplaceWithBackup) && !HasAnyFlag(flags, kVfsCopyReplace) && destination.Exists())
    {
        VfsEntry backup;
        if (!BindWithExtension(backup, destination.GetPath(), "bak"))
            return false;
        if (!ShareHandlerAndStream(destination, backup))
        {
            destination.SetError(kVfsErrorDifferentDevices);
            backup.Detach();
            return false;
        }
        if (!Rename(destination, backup))
        {
            backup.Detach();
            return false;
        }
        backup.SetAttributes(kBackupAttributeMask, kBackupAttributeValues);
        bool moved = MoveByCopy(*this, destination, flags);
        if (moved)
        {
            if (!backup.Delete(true))
                PostLogMessageFormat(kLogModeError, 0, MORIX_SOURCE_FILE, __LINE__,
                                     "Unable to delete backup after file move operation from '%s' to '%s'.", m_Path, destination.GetPath());
        }
        else if (!Rename(backup, destination))
            LogRollbackFailure(*this, destination, backup.GetPath());
        backup.Detach();
        return moved;
    }
    return MoveByCopy(*this, destination, flags);
}
} // namespace morix
