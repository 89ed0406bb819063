/*
 * Serves the nodes of mounted archives as read-only files through the virtual file system's entry
 * interface. Mounting opens an archive with a reader, loads its directory and enters its nodes in
 * one sorted map, under the reader's mount prefix joined to the node path. Lookups strip the mount
 * path or an archive's folder from the asked path and search that map, and opening a node hangs a
 * new node stream on the entry. The mutex guards the map, the reader lists and the memory
 * archives, and methods ending in Locked expect it to be held. Readers load directories and open
 * or close files outside it, because such calls may come back into this handler.
 */
#include "Runtime/Files/Archive/ArchiveFileSystem.h"

#include <cstring>
#include <map>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Files/Archive/ArchiveNodeStream.h"
#include "Runtime/Files/Archive/ArchiveReader.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"

namespace morix
{
namespace
{
// Lets the node map's tree nodes come from the memory system under "File".
template<class T>
struct FileLabelAllocator
{
    using value_type = T;
    FileLabelAllocator() = default;
    template<class U>
    FileLabelAllocator(const FileLabelAllocator<U>&)
    {
    }
    T* allocate(size_t count)
    {
        // Raises smaller alignments to 16 and keeps larger ones: a type aligned to 8 gets 16, one
        // aligned to 32 gets 32.
        return static_cast<T*>(MORIX_MALLOC_ALIGNED(kMemFile, count * sizeof(T), alignof(T) < 16 ? 16 : alignof(T)));
    }
    void deallocate(T* block, size_t) { MORIX_FREE(kMemFile, block); }
    // The allocator has no state and frees under one fixed label, so a block from one copy may be
    // freed by another, whatever type it was rebound to.
    template<class U>
    bool operator==(const FileLabelAllocator<U>&) const
    {
        return true;
    }
    template<class U>
    bool operator!=(const FileLabelAllocator<U>&) const
    {
        return false;
    }
};

struct StringByteLess
{
    bool operator()(const String& a, const String& b) const { return String::Less(a, b); }
};

// Comparing stops at the text's terminator, so a text shorter than the prefix simply fails to
// match. An empty prefix matches everything, which is why callers test for an empty mount path or
// folder first.
bool StartsWith(const char* text, const String& prefix) { return std::strncmp(text, prefix.c_str(), prefix.length()) == 0; }

// The length test keeps memcmp inside the text. An empty prefix matches every key, and Enumerate
// relies on that to list from the root.
bool StartsWith(const String& text, const String& prefix)
{
    return text.length() >= prefix.length() && std::memcmp(text.c_str(), prefix.c_str(), prefix.length()) == 0;
}

// A node path that could reach outside the archive's own tree once joined to a prefix or
// a folder: a leading '/', a backslash, or a ".." component.
bool IsUnsafeNodePath(const String& path)
{
    const char* text = path.c_str();
    const size_t length = path.length();
    if (length > 0 && text[0] == '/')
        return true;
    if (std::memchr(text, '\\', length) != nullptr)
        return true;
    size_t start = 0;
    // Running while start equals length also covers the empty component after a trailing '/'. In
    // "a/.." the second pass spans 2 to 4 and is caught, while "a..b" is one component of four
    // characters and passes.
    while (start <= length)
    {
        size_t end = start;
        while (end < length && text[end] != '/')
            ++end;
        if (end - start == 2 && text[start] == '.' && text[start + 1] == '.')
            return true;
        start = end + 1;
    }
    return false;
}

// The listing filters applied to an item's last component; 0 keeps everything.
bool PassesFilter(const char* itemPath, size_t length, bool isFolder, VfsListingFilter filterFlags)
{
    if (filterFlags == 0)
        return true;
    // The name is a pointer into the item's path, so its length is what remains after it: in
    // "data/ui.bin", 11 characters long with the name at 5, that is 6.
    const char* name = LastPathComponent(itemPath, length);
    return PassesNodeListingFilter(name, length - static_cast<size_t>(name - itemPath), isFolder, filterFlags);
}

// Appends an item, its path cut to what an item holds. False when the list cannot grow.
bool AppendItem(VfsDirectoryList& list, const char* path, size_t length, bool isDirectory)
{
    VfsDirectoryItem* item = list.Append();
    if (item == nullptr)
        return false;
    if (length > VfsEntry::kMaxPathLength)
        length = VfsEntry::kMaxPathLength;
    // The terminator goes to index length, which can be kMaxPathLength itself, so the item's
    // buffer must hold one character more than that.
    std::memcpy(item->path, path, length);
    item->path[length] = '\0';
    item->lastWriteTime = DateTime{};
    item->isDirectory = isDirectory;
    item->isLink = false;
    item->isHidden = false;
    return true;
}

} // namespace

// Keys are the mount prefix followed by the node path. Values point at a reader and at a node
// inside that reader's directory, so an entry must be gone before its reader is destroyed or its
// directory changes.
struct ArchiveNodeMap
{
    using Map = std::map<String, ArchiveNodeLocation, StringByteLess, FileLabelAllocator<std::pair<const String, ArchiveNodeLocation>>>;
    Map entries;
};

ArchiveFileSystem::ArchiveFileSystem(MemoryLabel label, const char* mountPath)
    : m_Label(label)
    , m_MountPath(label)
    , m_Readers(label)
    , m_MountedPaths(label)
    , m_MemoryArchives(label)
    , m_NodeMap(MORIX_NEW(ArchiveNodeMap, kMemFile))
    , m_MemoryFileSystem(nullptr)
    , m_MemoryArchiveCounter(0)
{
    const char* text = mountPath != nullptr ? mountPath : "";
    // One trailing '/' is cut, so "game/" is kept as "game" and what follows the mount path in a
    // full path begins with the separator. Null and "/" both give an empty mount path.
    size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '/')
        --length;
    m_MountPath.AssignChars(text, length);
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    // The map goes first because its entries point into the directories of the readers released
    // below.
    m_NodeMap->entries.clear();
    MORIX_DELETE(m_NodeMap, kMemFile);
    // Drops the list without releasing its readers: those mounted by path or from memory are
    // released through their own tables below, and those given to AddArchive stay with their
    // owner.
    m_Readers.ReleaseStorage();
    for (auto& mounted : m_MountedPaths)
        mounted.value()->Release();
    m_MountedPaths.clear();
    for (MemoryArchive& archive : m_MemoryArchives)
        if (archive.reader != nullptr)
            archive.reader->Release();
    m_MemoryArchives.ReleaseStorage();
    // After the readers: a reader's file lives in the memory file system.
    if (m_MemoryFileSystem != nullptr)
        MORIX_DELETE(m_MemoryFileSystem, m_Label);
}

// Turns a path into a map key. The mount path is tried first, then the archive folders in list
// order, and the first match wins; one leading '/' is dropped afterwards, matched or not. With the
// folder "/packs", "/packs/data/x" becomes "data/x". The result points into the argument and lives
// no longer than it does.
const char* ArchiveFileSystem::StripMountPrefixLocked(const char* path) const
{
    const char* rest = path;
    if (!m_MountPath.empty() && StartsWith(path, m_MountPath))
        rest = path + m_MountPath.length();
    else
    {
        for (ArchiveReader* reader : m_Readers)
        {
            const String& folder = reader->GetArchiveFolder();
            if (!folder.empty() && StartsWith(path, folder))
            {
                rest = path + folder.length();
                break;
            }
        }
    }
    if (*rest == '/')
        ++rest;
    return rest;
}

const char* ArchiveFileSystem::StripMountPrefix(const char* path)
{
    if (path == nullptr)
        return "";
    MutexLock lock(m_Mutex);
    return StripMountPrefixLocked(path);
}

// The location is written only on success. Its pointers stay good while the mutex is held, or
// longer if the caller takes a reference to the reader before letting go, as Open does.
bool ArchiveFileSystem::FindNodeLocked(const char* path, ArchiveNodeLocation& location) const
{
    const char* key = StripMountPrefixLocked(path);
    auto found = m_NodeMap->entries.find(String::Borrow(key, std::strlen(key)));
    if (found == m_NodeMap->entries.end())
        return false;
    location = found->second;
    return true;
}

// Gives back plain pointers with no reference taken, so the caller must make sure the archive
// stays mounted while it uses them. Both are null when the path is null or unknown.
ArchiveNodeLocation ArchiveFileSystem::FindNode(const char* path)
{
    ArchiveNodeLocation location{nullptr, nullptr};
    if (path == nullptr)
        return location;
    MutexLock lock(m_Mutex);
    FindNodeLocked(path, location);
    return location;
}

// Answers by prefix alone and does not ask whether a node exists at the path.
bool ArchiveFileSystem::HasPrefixLocked(const char* path) const
{
    // An empty mount path or folder names no place, so it claims nothing.
    if (!m_MountPath.empty() && StartsWith(path, m_MountPath))
        return true;
    for (ArchiveReader* reader : m_Readers)
    {
        const String& folder = reader->GetArchiveFolder();
        if (!folder.empty() && StartsWith(path, folder))
            return true;
    }
    return false;
}

// The reader's directory must be loaded already. The reader joins the list before the own path is
// stripped, since its archive folder may be the prefix to remove: "/packs/ui.pak" in the folder
// "/packs" gives the key "ui.pak".
void ArchiveFileSystem::AddArchiveLocked(ArchiveReader* reader, const char* ownPath)
{
    bool listed = false;
    // A reader added again is not listed twice, though its nodes are entered in the map once more.
    for (ArchiveReader* mounted : m_Readers)
        listed = listed || mounted == reader;
    if (!listed)
        m_Readers.push_back(reader);

    // A node at the archive file's own path would make the reader's next file open land on
    // that node, reading the archive through itself without end.
    const char* ownKey = ownPath != nullptr ? StripMountPrefixLocked(ownPath) : nullptr;
    const String& prefix = reader->GetMountPrefix();
    const ArchiveDirectory& directory = reader->GetDirectory();
    for (const ArchiveNode& node : directory)
    {
        if (IsUnsafeNodePath(node.path))
        {
            MORIX_LOG_ERROR("Archive node '%s' is left out: its path may not begin with '/' nor hold '..' components or backslashes",
                            node.path.c_str());
            continue;
        }
        // Prefix and path are joined with no separator between them, so a prefix meant as a folder
        // must bring its own: "ui/" and "a.bin" give "ui/a.bin", whereas "ui" gives "uia.bin".
        String key(kMemFile);
        key.Reserve(prefix.length() + node.path.length());
        key.Append(prefix);
        key.Append(node.path);
        if (ownKey != nullptr && key == ownKey)
        {
            MORIX_LOG_ERROR("Archive node '%s' is left out: it has the path of the archive file '%s' itself", key.c_str(), ownPath);
            continue;
        }
        // A node whose key is already taken replaces the earlier one, so among archives holding
        // the same path the one added last is found.
        m_NodeMap->entries.insert_or_assign(std::move(key), ArchiveNodeLocation{reader, &node});
    }
}

// No reference is taken here, so the caller must keep the reader alive until RemoveArchive or the
// end of this file system.
bool ArchiveFileSystem::AddArchive(ArchiveReader* reader)
{
    if (reader == nullptr)
    {
        MORIX_LOG_ERROR("ArchiveFileSystem::AddArchive: no reader");
        return false;
    }
    // Outside the lock: loading may open the reader's file, which may come through here.
    if (!reader->LoadDirectory())
        return false;
    MutexLock lock(m_Mutex);
    AddArchiveLocked(reader, nullptr);
    return true;
}

// Rebuilds the keys from the reader's prefix and directory, so neither may have changed since it
// was added and the reader must still be alive. A reader that is not listed is ignored, and
// erasing a key the map lacks does nothing.
void ArchiveFileSystem::RemoveArchiveLocked(ArchiveReader* reader)
{
    size_t index = 0;
    while (index < m_Readers.size() && m_Readers[index] != reader)
        ++index;
    if (index == m_Readers.size())
        return;
    const String& prefix = reader->GetMountPrefix();
    String key(kMemFile);
    for (const ArchiveNode& node : reader->GetDirectory())
    {
        key.AssignChars(prefix.c_str(), prefix.length());
        key.Append(node.path);
        m_NodeMap->entries.erase(key);
    }
    m_Readers.erase(m_Readers.begin() + index);
}

// Returns true for a reader that was not listed as well; only null gives false.
bool ArchiveFileSystem::RemoveArchive(ArchiveReader* reader)
{
    if (reader == nullptr)
        return false;
    MutexLock lock(m_Mutex);
    RemoveArchiveLocked(reader);
    return true;
}

// The reader's first reference passes to m_MountedPaths on success and is released here on every
// other way out. The archive is opened and its directory loaded before the lock is taken, so
// whether the path is already mounted shows only afterwards.
bool ArchiveFileSystem::MountArchive(const char* archivePath, const char* nodePrefix)
{
    if (archivePath == nullptr)
    {
        MORIX_LOG_ERROR("ArchiveFileSystem::MountArchive: no archive path");
        return false;
    }
    ArchiveReader* reader = CreateArchiveReader(kMemFile);
    if (reader->OpenPath(archivePath, 0) != 0)
    {
        reader->Release();
        return false;
    }
    reader->SetMountPrefix(nodePrefix != nullptr ? nodePrefix : "");
    // An older web archive's directory is inside its compressed data; without it the mount
    // would show no nodes.
    if (!reader->LoadDirectory())
    {
        reader->CloseFile();
        reader->Release();
        return false;
    }

    bool mounted = false;
    {
        MutexLock lock(m_Mutex);
        // Indexing creates a null slot for a new path. A slot already filled means the path is
        // mounted: the older reader stays, the new one is dropped below and the call returns
        // false.
        ArchiveReader*& slot = m_MountedPaths[archivePath];
        if (slot == nullptr)
        {
            slot = reader;
            // The folder must be set before the nodes are added, because AddArchiveLocked strips
            // it from the archive's own path.
            reader->SetArchiveFolder(ParentPath(String(archivePath)).c_str());
            AddArchiveLocked(reader, archivePath);
            mounted = true;
        }
    }
    // Outside the lock: the reader's file may be reopened through this handler (the player
    // data's chain), which takes the lock while the reader holds its file lock.
    reader->CloseFile();
    if (!mounted)
        reader->Release();
    return mounted;
}

bool ArchiveFileSystem::UnmountArchive(const char* archivePath)
{
    if (archivePath == nullptr)
        return false;
    ArchiveReader* reader = nullptr;
    {
        MutexLock lock(m_Mutex);
        auto found = m_MountedPaths.find(archivePath);
        if (found == m_MountedPaths.end())
            return false;
        // The pointer is copied out before the table entry is erased, and the nodes leave the map
        // while the reader's directory can still be read.
        reader = found->value();
        RemoveArchiveLocked(reader);
        m_MountedPaths.erase(archivePath);
    }
    // Gives back the table's reference after the lock is released; an Open in progress holds a
    // reference of its own.
    reader->Release();
    return true;
}

// Returns the array's size when the address is unknown. The mutex must be held, and the index is
// good only until the array next changes.
size_t ArchiveFileSystem::FindMemoryArchive(const void* address) const
{
    for (size_t i = 0; i < m_MemoryArchives.size(); ++i)
        if (m_MemoryArchives[i].address == address)
            return i;
    return m_MemoryArchives.size();
}

// The mount counter makes the name, so 0 gives "memarchive0", and mounting the same address again
// later uses a new name.
String ArchiveFileSystem::MemoryArchiveName(uint32_t number) const { return FormatString("memarchive%u", number); }

// Works in three steps: claim the address under the lock, build the memory file and reader without
// it, then lock again to publish the reader or undo the claim. A null reader in the table marks a
// claim still in progress, which UnmountMemoryArchive refuses.
bool ArchiveFileSystem::MountMemoryArchive(void* address, uint64_t size, bool takeOwnership)
{
    if (address == nullptr)
    {
        MORIX_LOG_ERROR("ArchiveFileSystem::MountMemoryArchive: no memory");
        return false;
    }
    uint32_t number = 0;
    MemoryFileSystem* memory = nullptr;
    {
        MutexLock lock(m_Mutex);
        // The address is claimed before its memory file exists: a second mount of the same
        // memory would otherwise give two files ownership of one block.
        if (FindMemoryArchive(address) != m_MemoryArchives.size())
            return false;
        if (m_MemoryFileSystem == nullptr)
            m_MemoryFileSystem = MORIX_NEW(MemoryFileSystem, m_Label, "");
        memory = m_MemoryFileSystem;
        number = m_MemoryArchiveCounter++;
        m_MemoryArchives.push_back(MemoryArchive{address, number, nullptr});
    }

    const String name = MemoryArchiveName(number);
    memory->CreateFileFromBuffer(name.c_str(), address, size, takeOwnership);
    VfsEntry entry;
    entry.SetWithHandler(name.c_str(), memory);
    ArchiveReader* reader = CreateArchiveReader(kMemFile);
    bool opened = reader->Open(entry, 0, true) == 0;
    entry.Detach();
    if (opened && !reader->LoadDirectory())
    {
        reader->CloseFile();
        opened = false;
    }

    if (!opened)
    {
        // The reader is released before the memory file is deleted, since it reads from that file.
        reader->Release();
        MutexLock lock(m_Mutex);
        // Nothing keeps a memory file whose archive never opened.
        VfsEntry file;
        file.SetWithHandler(name.c_str(), memory);
        memory->Delete(file, false);
        file.Detach();
        // The index is looked up afresh because other mounts and unmounts may have moved the
        // entries while the lock was free.
        m_MemoryArchives.erase(m_MemoryArchives.begin() + FindMemoryArchive(address));
        return false;
    }
    {
        MutexLock lock(m_Mutex);
        m_MemoryArchives[FindMemoryArchive(address)].reader = reader;
        AddArchiveLocked(reader, nullptr);
    }
    reader->CloseFile();
    return true;
}

bool ArchiveFileSystem::UnmountMemoryArchive(const void* address)
{
    ArchiveReader* reader = nullptr;
    {
        MutexLock lock(m_Mutex);
        const size_t index = FindMemoryArchive(address);
        // A claim whose reader is still null belongs to a mount in progress, which will look its
        // entry up again, so it must not be erased here.
        if (index == m_MemoryArchives.size() || m_MemoryArchives[index].reader == nullptr)
            return false;
        reader = m_MemoryArchives[index].reader;
        const uint32_t number = m_MemoryArchives[index].number;
        RemoveArchiveLocked(reader);
        m_MemoryArchives.erase(m_MemoryArchives.begin() + index);
        // Node streams still open keep their own reference to the file's data.
        const String name = MemoryArchiveName(number);
        VfsEntry file;
        file.SetWithHandler(name.c_str(), m_MemoryFileSystem);
        m_MemoryFileSystem->Delete(file, false);
        file.Detach();
    }
    reader->Release();
    return true;
}

bool ArchiveFileSystem::HasArchives()
{
    MutexLock lock(m_Mutex);
    return !m_Readers.empty();
}

ArchiveNodeStream* ArchiveFileSystem::NodeStreamOf(VfsEntry& entry) { return static_cast<ArchiveNodeStream*>(DataStreamOf(entry)); }

bool ArchiveFileSystem::Open(VfsEntry& entry, VfsOpenMode mode, VfsOpenFlags)
{
    if (mode != kVfsOpenRead)
        return false;
    ArchiveReader* reader = nullptr;
    // A copy filled under the lock, so that opening the stream needs neither the map nor the lock.
    ArchiveNode node;
    {
        MutexLock lock(m_Mutex);
        ArchiveNodeLocation location{nullptr, nullptr};
        if (!FindNodeLocked(entry.GetPath(), location))
            return false;
        // Held across the open, so that an unmount meanwhile cannot destroy the reader.
        reader = location.reader;
        reader->Acquire();
        node.offset = location.node->offset;
        node.size = location.node->size;
        node.flags = location.node->flags;
        node.path = location.node->path;
    }
    // The reader's file is opened outside the lock: opening it may come back to this
    // handler (the player data's chain) while the reader holds its file lock.
    ArchiveNodeStream* stream = MORIX_NEW(ArchiveNodeStream, m_Label);
    // A file that cannot be opened shows at the first read; the stream's Close gives the
    // file use back either way.
    stream->Open(reader, node);
    // Drops just the reference taken above.
    reader->Release();
    if (!stream->IsOpen())
    {
        MORIX_DELETE(stream, m_Label);
        entry.SetError(kVfsErrorOther);
        return false;
    }
    entry.SetHandlerAndStream(this, this);
    // The pointer is converted to DataStream before it is stored as a number, because NodeStreamOf
    // casts back from DataStream. Storing the derived pointer's own address would go wrong
    // wherever the two differ.
    entry.SetFileState(reinterpret_cast<uintptr_t>(static_cast<DataStream*>(stream)));
    return true;
}

bool ArchiveFileSystem::Close(VfsEntry& entry)
{
    ArchiveNodeStream* stream = NodeStreamOf(entry);
    if (stream == nullptr)
        return false;
    MORIX_DELETE(stream, m_Label);
    // The state held the address of the stream just deleted, so it must be cleared before the
    // entry is used again.
    entry.SetFileState(0);
    entry.SetError(kVfsErrorNone);
    return true;
}

// An open entry asks its stream; otherwise the node is looked up by path. A missing node and an
// empty one both give 0, so use Exists to tell them apart.
uint64_t ArchiveFileSystem::Size(VfsEntry& entry)
{
    if (ArchiveNodeStream* stream = NodeStreamOf(entry))
        return stream->Size();
    MutexLock lock(m_Mutex);
    ArchiveNodeLocation location{nullptr, nullptr};
    return FindNodeLocked(entry.GetPath(), location) ? location.node->size : 0;
}

// True only for paths under the mount path or an archive's folder. A relative path such as
// "data/x" may give false here and still be found by Open.
bool ArchiveFileSystem::HandlesPath(const char* path)
{
    if (path == nullptr)
        return false;
    MutexLock lock(m_Mutex);
    return HasPrefixLocked(path);
}

String ArchiveFileSystem::ToLocalPath(const char* path) { return JoinPaths(m_MountPath, String(path != nullptr ? path : "")); }

bool ArchiveFileSystem::IsAbsolutePath(const char* path) { return HandlesPath(path); }

void ArchiveFileSystem::Attach(VfsEntry& entry) { entry.SetHandlerAndStream(this, this); }

void ArchiveFileSystem::Detach(VfsEntry&) {}

const char* ArchiveFileSystem::Name() { return "Archive"; }

// The parent is filled in whatever the result. The result tells whether the archives hold a node
// for it, so it is false for a folder known only from the paths of its files.
bool ArchiveFileSystem::GetParentPath(const char* path, String& parent)
{
    parent = ParentPath(String(path != nullptr ? path : ""));
    MutexLock lock(m_Mutex);
    ArchiveNodeLocation location{nullptr, nullptr};
    return FindNodeLocked(parent.c_str(), location);
}

const char* ArchiveFileSystem::GetFileName(VfsEntry& entry) { return entry.GetPath(); }

// Needs a node carrying the directory flag; a folder that exists only as part of other nodes'
// paths is not reported.
bool ArchiveFileSystem::IsDirectory(VfsEntry& entry)
{
    MutexLock lock(m_Mutex);
    ArchiveNodeLocation location{nullptr, nullptr};
    return FindNodeLocked(entry.GetPath(), location) && HasAnyFlag(location.node->flags, kArchiveNodeDirectory);
}

bool ArchiveFileSystem::HasAttributeFlag4(VfsEntry&) { return false; }

bool ArchiveFileSystem::IsSymbolicLink(VfsEntry&) { return false; }

DateTime ArchiveFileSystem::GetLastWriteTime(VfsEntry&) { return DateTime{}; }

bool ArchiveFileSystem::IsLocked(VfsEntry&) { return false; }

bool ArchiveFileSystem::GetExtendedInfo(VfsEntry&, VfsExtendedInfo&) { return false; }

// The tree cannot be changed through entries: creating, deleting, copying, locking and touching
// are refused, and its contents change only as archives are added or removed.
bool ArchiveFileSystem::SetAttributes(VfsEntry&, uint32_t, uint32_t) { return false; }

bool ArchiveFileSystem::CreateFile(VfsEntry&) { return false; }

bool ArchiveFileSystem::CreateDirectory(VfsEntry&) { return false; }

bool ArchiveFileSystem::Delete(VfsEntry&, bool) { return false; }

bool ArchiveFileSystem::DeleteRecursively(VfsEntry&) { return false; }

bool ArchiveFileSystem::GetRealPath(VfsEntry&, VfsEntry&) { return false; }

bool ArchiveFileSystem::Lock(VfsEntry&, VfsLockMode) { return false; }

bool ArchiveFileSystem::CopyFile(VfsEntry&, VfsEntry&) { return false; }

VfsValue128 ArchiveFileSystem::GetValue128(VfsEntry&) { return VfsValue128{0, 0}; }

bool ArchiveFileSystem::ExistsUnlessFlag(VfsEntry&, bool) { return false; }

bool ArchiveFileSystem::Touch(VfsEntry&) { return false; }

bool ArchiveFileSystem::Exists(VfsEntry& entry)
{
    MutexLock lock(m_Mutex);
    ArchiveNodeLocation location{nullptr, nullptr};
    return FindNodeLocked(entry.GetPath(), location);
}

// Walks the sorted map from the folder's key for as long as keys begin with it, which needs an
// order that keeps keys with a common prefix together. The lock is held throughout because a mount
// or unmount would change the map under the iterator. If the list cannot grow, the call returns
// false and the items added so far remain.
bool ArchiveFileSystem::Enumerate(VfsEntry& folder, VfsDirectoryList& list, bool recursive, VfsListingFilter filterFlags)
{
    MutexLock lock(m_Mutex);
    const char* path = folder.GetPath();
    const bool absolute = HasPrefixLocked(path);
    const char* stripped = StripMountPrefixLocked(path);
    size_t folderLength = std::strlen(stripped);
    if (folderLength > 0 && stripped[folderLength - 1] == '/')
        --folderLength;
    const String folderKey(stripped, folderLength, kMemTempAlloc);

    ArchiveNodeMap::Map& entries = m_NodeMap->entries;
    // Starts at the first key not below the folder's; an empty folder key means the root and
    // starts at the beginning.
    auto it = folderKey.empty() ? entries.begin() : entries.lower_bound(folderKey);
    if (it == entries.end())
        return false;
    // The folder's own node, when the archive has one, is not one of its items.
    if (!folderKey.empty() && it->first == folderKey)
        ++it;

    String name(kMemTempAlloc);
    for (; it != entries.end(); ++it)
    {
        const String& key = it->first;
        if (!StartsWith(key, folderKey))
            break;
        // Only keys below the folder: "data" lists "data/x", not its neighbour "database".
        if (!folderKey.empty() && key[folderLength] != '/')
            continue;
        const size_t childStart = folderKey.empty() ? 0 : folderLength + 1;
        // Without recursion, a '/' after the folder part rules the key out: for "data", "data/x/y"
        // leaves "x/y" and is skipped. A subfolder is therefore listed only if it has a node of
        // its own.
        if (!recursive && std::memchr(key.c_str() + childStart, '/', key.length() - childStart) != nullptr)
            continue;

        const ArchiveNodeLocation& location = it->second;
        const bool isFolder = HasAnyFlag(location.node->flags, kArchiveNodeDirectory);
        // Items come back in the form the folder was asked for. Listing "/packs/data" from an
        // archive in "/packs" gives "/packs/data/x", while listing "data" gives "data/x".
        if (absolute)
        {
            const String& archiveFolder = location.reader->GetArchiveFolder();
            name.Assign(archiveFolder.empty() ? m_MountPath : archiveFolder);
            name.push_back('/');
            name.Append(key);
        }
        else
            name.Assign(key);
        if (!PassesFilter(name.c_str(), name.length(), isFolder, filterFlags))
            continue;
        if (!AppendItem(list, name.c_str(), name.length(), isFolder))
            return false;
    }
    return true;
}

// Reads one directory directly, without the map or its lock, so paths carry no mount prefix and
// nodes the map leaves out appear too. The prefix is plain text and not a folder: "da" matches
// "data/x", and null or empty matches everything. Items are all listed as files, whatever their
// flags.
bool ListArchiveNodes(const ArchiveDirectory& directory, const char* prefix, VfsDirectoryList& list, VfsListingFilter filterFlags)
{
    const char* text = prefix != nullptr ? prefix : "";
    const size_t prefixLength = std::strlen(text);
    for (const ArchiveNode& node : directory)
    {
        if (node.path.length() < prefixLength || std::memcmp(node.path.c_str(), text, prefixLength) != 0)
            continue;
        if (!PassesFilter(node.path.c_str(), node.path.length(), false, filterFlags))
            continue;
        if (!AppendItem(list, node.path.c_str(), node.path.length(), false))
            return false;
    }
    return true;
}

// Searches from the start and returns the first match, whereas the map keeps the last of several
// nodes with one path. The result points into the directory and is good only while that stays
// unchanged.
const ArchiveNode* FindArchiveNodeByPath(const ArchiveDirectory& directory, const char* path)
{
    if (path == nullptr)
        return nullptr;
    for (const ArchiveNode& node : directory)
        if (node.path == path)
            return &node;
    return nullptr;
}
} // namespace morix
