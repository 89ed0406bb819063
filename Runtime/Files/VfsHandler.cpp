/*
 * Holds the name tests behind directory listings and the default answers of a handler that does
 * not override an operation. Many defaults go through Unsupported, which leaves an error on the
 * entry so that a caller can tell a missing feature from a plain no; others just return false,
 * null or an empty value.
 */
#include "Runtime/Files/VfsHandler.h"

#include <cstring>

#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Files/VfsEntry.h"

namespace morix
{
const char* FileNameOfPath(const char* path)
{
    // A '/' anywhere wins over a backslash, so "a/b\c" gives "b\c". A path ending in '/' gives an
    // empty name.
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

bool IsHiddenOrBackupName(const char* name, size_t length)
{
    // The length test keeps name[length - 1] in range for an empty name. The cvs comparison is
    // given no length and relies on the terminating NUL.
    return (length > 0 && (name[0] == '.' || name[length - 1] == '~')) || CompareIgnoreCase(name, "cvs") == 0;
}

bool IsTemporaryFileName(const char* name, size_t length) { return HasSuffixIgnoreCase(name, length, ".tmp", 4); }

bool PassesNodeListingFilter(const char* name, size_t length, bool isFolder, VfsListingFilter flags)
{
    if (flags == 0)
        return true;
    if (!isFolder && (flags & kVfsSkipVisibleFiles) != 0)
        return false;
    if (isFolder && (flags & kVfsSkipVisibleFolders) != 0)
        return false;
    if ((flags & kVfsSkipHiddenAndBackupItems) != 0 && IsHiddenOrBackupName(name, length))
        return false;
    // Folders are exempt: a folder "cache.tmp" stays listed while a file of that name is dropped.
    if (!isFolder && (flags & kVfsSkipTemporaryFiles) != 0 && IsTemporaryFileName(name, length))
        return false;
    return true;
}

VfsStream::~VfsStream() = default;

bool VfsHandler::Unsupported(VfsEntry& entry)
{
    entry.SetError(kVfsErrorUnsupported);
    return false;
}

const char* VfsHandler::Name() { return ""; }

bool VfsHandler::GetParentPath(const char*, String&) { return false; }

const char* VfsHandler::GetFileName(VfsEntry&) { return nullptr; }

bool VfsHandler::HasAttributeFlag4(VfsEntry& entry) { return Unsupported(entry); }

bool VfsHandler::IsSymbolicLink(VfsEntry& entry) { return Unsupported(entry); }

bool VfsHandler::IsReadOnly(VfsEntry& entry) { return Unsupported(entry); }

DateTime VfsHandler::GetLastWriteTime(VfsEntry& entry)
{
    // An entry without a handler also reports a default DateTime, so the error marks the
    // difference.
    entry.SetError(kVfsErrorUnsupported);
    return DateTime();
}

bool VfsHandler::IsLocked(VfsEntry& entry) { return Unsupported(entry); }

bool VfsHandler::GetExtendedInfo(VfsEntry&, VfsExtendedInfo&) { return false; }

bool VfsHandler::SetAttributes(VfsEntry&, uint32_t, uint32_t) { return false; }

bool VfsHandler::CreateFile(VfsEntry&) { return false; }

bool VfsHandler::DeleteRecursively(VfsEntry& entry)
{
    Delete(entry, true);
    return true;
}

bool VfsHandler::GetRealPath(VfsEntry& entry, VfsEntry&) { return Unsupported(entry); }

bool VfsHandler::Lock(VfsEntry& entry, VfsLockMode) { return Unsupported(entry); }

bool VfsHandler::SetReadOnly(VfsEntry& entry, bool) { return Unsupported(entry); }

bool VfsHandler::CopyFile(VfsEntry& source, VfsEntry&) { return Unsupported(source); }

// VfsEntry::MoveTo reads this error from the source and falls back to copy and delete; an error
// other than this or kVfsErrorDifferentDevices ends the move.
bool VfsHandler::MoveFile(VfsEntry& source, VfsEntry&) { return Unsupported(source); }

VfsValue128 VfsHandler::GetValue128(VfsEntry&) { return VfsValue128{0, 0}; }

bool VfsHandler::ExistsUnlessFlag(VfsEntry& entry, bool) { return Unsupported(entry); }

bool VfsHandler::Touch(VfsEntry& entry) { return Unsupported(entry); }

bool VfsHandler::UnsupportedQuery(VfsEntry& entry) { return Unsupported(entry); }

bool VfsHandler::IsLocal(const char*) { return false; }
} // namespace morix
