/*
 * Serves files and folders from memory through one list of nodes sorted by lower-case key, where a
 * node without data is a folder. Paths become keys through MakeKey and are searched under m_Mutex,
 * which FindNodeByKey and GetOrCreateNodeLocked expect their callers to hold. Streams, copies and
 * LockFile each add a reference to the data, so bytes can outlive the node they came from. Copies
 * share data until one side is opened for writing, which clones it first. The root node has the
 * empty key; Delete and MoveFile refuse it, so it stays first in the list.
 */
#include "Runtime/Files/MemoryFileSystem.h"

#include <cstring>
#include <utility>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Files/MemoryFileStream.h"
#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"

namespace morix
{
namespace
{
constexpr uint32_t kAttributeFlag4 = 4;

bool PathStartsWith(const String& text, const String& prefix)
{
    return text.length() >= prefix.length() && std::memcmp(text.c_str(), prefix.c_str(), prefix.length()) == 0;
}

// The relative path as the caller spelled it: the text after the root, leading '/'
// skipped, one trailing '/' dropped.
String RelativePath(const char* path, const String& root)
{
    const char* relative = SkipPathPrefix(path, root.c_str(), root.length(), false);
    size_t length = std::strlen(relative);
    if (length > 0 && relative[length - 1] == '/')
        --length;
    return String(relative, length, kMemString);
}

String Lowercased(const String& text)
{
    String lowered(text);
    char* characters = lowered.GetMutableData();
    for (size_t i = 0; i < lowered.length(); ++i)
        characters[i] = ToLowerAscii(characters[i]);
    return lowered;
}

// displayName is filled only when the spelling differs from the key, so an empty one means that
// the two are equal.
const String& NameOf(const MemoryFileNode& node) { return node.displayName.empty() ? node.key : node.displayName; }

bool PassesFilter(const String& itemPath, bool isFolder, VfsListingFilter filterFlags)
{
    if (filterFlags == 0)
        return true;
    const String name = LastPathComponent(itemPath);
    return PassesNodeListingFilter(name.c_str(), name.length(), isFolder, filterFlags);
}
} // namespace

MemoryFileSystem::MemoryFileSystem(const char* root) : m_Nodes(kMemFile), m_Root(kMemString), m_LockedFiles(kMemFile)
{
    const char* text = root != nullptr ? root : "";
    size_t length = std::strlen(text);
    // Dropped because Enumerate puts its own '/' between the root and a name.
    if (length > 0 && text[length - 1] == '/')
        --length;
    m_Root.AssignChars(text, length);
    // The folder that the empty key finds. IsEmpty counts on it with its test for size 1, and
    // Enumerate skips it at index 0.
    GetOrCreateNodeLocked("", true);
}

MemoryFileSystem::~MemoryFileSystem()
{
    // Locks still held belong to their callers; only the references taken for them are
    // given back.
    for (LockedFile& locked : m_LockedFiles)
        locked.data->Release();
    m_LockedFiles.ReleaseStorage();
    for (MemoryFileNode* node : m_Nodes)
        DestroyNode(node);
    m_Nodes.ReleaseStorage();
}

// Paths that differ in case, in the root prefix or in a trailing slash give one key: with root
// "mem", "mem/Data/" and "data" both become "data".
String MemoryFileSystem::MakeKey(const char* path) const { return Lowercased(RelativePath(path != nullptr ? path : "", m_Root)); }

// Finds the first key not less than the given one, which is also where a new one belongs. With
// keys "", "a", "c" and key "b", middle 1 holds "a", so low becomes 2; middle 2 holds "c", so high
// becomes 2, and 2 is returned.
size_t MemoryFileSystem::LowerBound(const String& key) const
{
    size_t low = 0;
    size_t high = m_Nodes.size();
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (String::Less(m_Nodes[middle]->key, key))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

MemoryFileNode* MemoryFileSystem::FindNodeByKey(const String& key) const
{
    const size_t index = LowerBound(key);
    return index < m_Nodes.size() && m_Nodes[index]->key == key ? m_Nodes[index] : nullptr;
}

// An existing node comes back as it is, with isFolder ignored, so callers must look at its data
// themselves. Parent folders are not created.
MemoryFileNode* MemoryFileSystem::GetOrCreateNodeLocked(const char* path, bool isFolder)
{
    const String spelled = RelativePath(path != nullptr ? path : "", m_Root);
    String key = Lowercased(spelled);
    const size_t index = LowerBound(key);
    if (index < m_Nodes.size() && m_Nodes[index]->key == key)
        return m_Nodes[index];

    MemoryFileNode* node = MORIX_NEW(MemoryFileNode, kMemFile);
    // Having data is what makes a node a file. Callers about to supply data of their own pass
    // isFolder as true, which spares a chunked object that would be thrown away.
    node->data = isFolder ? nullptr : MORIX_NEW(ChunkedFileData, kMemFile, kMemFile, ChunkedFileData::kDefaultChunkSize);
    node->lastWriteTime = DateTime{};
    node->state = kMemoryNodeClosed;
    node->attributeFlags = 0;
    node->shared = false;
    if (!(spelled == key))
        node->displayName.Assign(spelled);
    node->key.Assign(key);
    // Inserting at the lower bound keeps the list sorted but shifts the nodes after it, so an
    // index must not be kept across a call.
    m_Nodes.insert(m_Nodes.begin() + index, node);
    return node;
}

void MemoryFileSystem::DestroyNode(MemoryFileNode* node)
{
    // Gives back the node's own reference alone; open streams and held locks keep the bytes alive.
    if (node->data != nullptr)
        node->data->Release();
    MORIX_DELETE(node, kMemFile);
}

void MemoryFileSystem::EraseNodeAt(size_t index)
{
    DestroyNode(m_Nodes[index]);
    m_Nodes.erase(m_Nodes.begin() + index);
}

MemoryFileStream* MemoryFileSystem::StreamOf(VfsEntry& entry) { return static_cast<MemoryFileStream*>(DataStreamOf(entry)); }

bool MemoryFileSystem::CreateFileFromBuffer(const char* path, void* buffer, uint64_t size, bool takeOwnership)
{
    MutexLock lock(m_Mutex);
    MemoryFileNode* node = GetOrCreateNodeLocked(path, true);
    if (node->data != nullptr)
        node->data->Release();
    node->data = MORIX_NEW(BufferFileData, kMemFile, kMemFile, buffer, size, takeOwnership);
    node->shared = false;
    return true;
}

// The mutex is let go on return, so the pointer holds only until the node is deleted or moved.
MemoryFileNode* MemoryFileSystem::GetOrCreateNode(const char* path, bool isFolder)
{
    MutexLock lock(m_Mutex);
    return GetOrCreateNodeLocked(path, isFolder);
}

MemoryFileNode* MemoryFileSystem::FindNode(const char* path)
{
    MutexLock lock(m_Mutex);
    return FindNodeByKey(MakeKey(path));
}

bool MemoryFileSystem::LockFile(const char* path, void** bytes, uint64_t* size)
{
    String key = MakeKey(path);
    MemoryFileData* data = nullptr;
    {
        MutexLock lock(m_Mutex);
        MemoryFileNode* node = FindNodeByKey(key);
        if (node == nullptr || node->data == nullptr)
            return false;
        data = node->data;
        // Taken under m_Mutex, so a delete or replacement of the node while this thread waits
        // cannot free the data.
        data->AddRef();
    }
    // Waiting for the data happens outside the handler's lock, so one file held locked
    // does not stall the whole file system.
    void* locked = nullptr;
    data->Lock(&locked);
    // Asked while the data's lock is held, so size and bytes describe the same moment; this works
    // because that lock is recursive.
    if (size != nullptr)
        *size = data->GetSize();
    if (bytes != nullptr)
        *bytes = locked;
    MutexLock lock(m_LockedFilesMutex);
    // The data and key are remembered as they are now, so UnlockFile finds them again even if the
    // node has since been moved, replaced or deleted.
    m_LockedFiles.push_back(LockedFile{data, locked, std::move(key)});
    return true;
}

bool MemoryFileSystem::UnlockFile(const char* path, void* bytes)
{
    const String key = MakeKey(path);
    MemoryFileData* data = nullptr;
    {
        MutexLock lock(m_LockedFilesMutex);
        // Newest first. Locking a file twice can give the same pointer twice, and one entry must
        // go for each unlock.
        for (size_t i = m_LockedFiles.size(); i-- > 0;)
        {
            if (m_LockedFiles[i].bytes == bytes && m_LockedFiles[i].key == key)
            {
                data = m_LockedFiles[i].data;
                m_LockedFiles.erase(m_LockedFiles.begin() + i);
                break;
            }
        }
    }
    if (data == nullptr)
    {
        MORIX_LOG_ERROR("UnlockFile: '%s' is not locked with that pointer", path != nullptr ? path : "");
        return false;
    }
    // Must run on the thread that called LockFile, which owns the mutex, and before Release, which
    // may destroy the data.
    data->Unlock(bytes);
    data->Release();
    return true;
}

int32_t MemoryFileSystem::GetDataReferenceCount(const char* path)
{
    MutexLock lock(m_Mutex);
    MemoryFileNode* node = FindNodeByKey(MakeKey(path));
    return node != nullptr && node->data != nullptr ? node->data->GetRefCount() : 0;
}

bool MemoryFileSystem::IsEmpty()
{
    MutexLock lock(m_Mutex);
    return m_Nodes.size() == 1;
}

bool MemoryFileSystem::Open(VfsEntry& entry, VfsOpenMode mode, VfsOpenFlags)
{
    if (mode < kVfsOpenRead || mode > kVfsOpenAppend)
        return false;
    MemoryFileStream* stream = nullptr;
    MemoryFileNode* node = nullptr;
    int32_t previousState = kMemoryNodeClosed;
    {
        MutexLock lock(m_Mutex);
        if (mode == kVfsOpenRead)
        {
            node = FindNodeByKey(MakeKey(entry.GetPath()));
            // Readers may share a file, but none may join while it is open for writing.
            if (node == nullptr || (node->data != nullptr && node->state == kMemoryNodeOpenForWriting))
                return false;
            previousState = node->state;
            node->state = kMemoryNodeOpenForReading;
            stream = MORIX_NEW(MemoryFileStream, kMemFile, kMemFile, node->data, kMemoryFileRead);
        }
        else
        {
            node = GetOrCreateNodeLocked(entry.GetPath(), false);
            // Folders cannot be written, and a second writer is refused. Open readers do not stop
            // a writer.
            if (node->data == nullptr || node->state == kMemoryNodeOpenForWriting)
                return false;
            // Shared data is cloned before the first byte changes. Streams already open on the old
            // data keep it through their own references and do not see the new writes.
            if (node->shared)
            {
                MemoryFileData* copy = node->data->Clone();
                if (copy == nullptr)
                {
                    // A kind that cannot be copied cannot be written without changing the
                    // other holders' bytes.
                    entry.SetError(kVfsErrorOther);
                    return false;
                }
                node->data->Release();
                node->data = copy;
                node->shared = false;
            }
            previousState = node->state;
            node->state = kMemoryNodeOpenForWriting;
            // The stream's modes are numbered as the open modes.
            stream = MORIX_NEW(MemoryFileStream, kMemFile, kMemFile, node->data, static_cast<MemoryFileMode>(mode));
            // A write open empties the file at once and an append open starts at its end; the
            // remaining mode starts at 0 with the bytes kept.
            if (mode == kVfsOpenWrite)
                stream->SetLength(0);
            else if (mode == kVfsOpenAppend && !stream->Seek(0, kSeekFromEnd))
                stream->Close();
        }
        if (!stream->IsOpen())
            // A failed open must not leave the node held against later opens.
            node->state = previousState;
    }
    if (stream->IsOpen())
    {
        entry.SetHandlerAndStream(this, this);
        // Stored as a DataStream pointer, the type StreamOf gets back before its downcast, so the
        // cast to the base must come before the cast to an integer.
        entry.SetFileState(reinterpret_cast<uintptr_t>(static_cast<DataStream*>(stream)));
        return true;
    }
    MORIX_DELETE(stream, kMemFile);
    entry.SetError(kVfsErrorOther);
    return false;
}

bool MemoryFileSystem::Close(VfsEntry& entry)
{
    MutexLock lock(m_Mutex);
    if (MemoryFileStream* stream = StreamOf(entry))
    {
        // Comes before the count is read below, as the stream's own reference must be gone for the
        // node to be alone with its data.
        MORIX_DELETE(stream, kMemFile);
        entry.SetFileState(0);
        entry.SetError(kVfsErrorNone);
    }
    MemoryFileNode* node = FindNodeByKey(MakeKey(entry.GetPath()));
    // With two readers open the count is 3: the first close leaves 2 and the state stays, the
    // second leaves 1 and the node is closed. A reference held by a copy or a LockFile keeps the
    // state too.
    if (node != nullptr && (node->data == nullptr || node->data->GetRefCount() == 1))
        node->state = kMemoryNodeClosed;
    return true;
}

uint64_t MemoryFileSystem::Size(VfsEntry& entry)
{
    // An open entry asks its own stream, which may still hold data that the node has since given
    // up.
    if (MemoryFileStream* stream = StreamOf(entry))
        return stream->Size();
    MemoryFileData* data = nullptr;
    {
        MutexLock lock(m_Mutex);
        MemoryFileNode* node = FindNodeByKey(MakeKey(entry.GetPath()));
        if (node == nullptr || node->data == nullptr)
            return 0;
        data = node->data;
        data->AddRef();
    }
    // Asked outside the handler's lock: the data may be held by a LockFile.
    const uint64_t size = data->GetSize();
    data->Release();
    return size;
}

bool MemoryFileSystem::HandlesPath(const char* path) { return path != nullptr && FindSubstring(path, m_Root.c_str()) != nullptr; }

String MemoryFileSystem::ToLocalPath(const char* path) { return JoinPaths(m_Root, String(path != nullptr ? path : "")); }

bool MemoryFileSystem::IsAbsolutePath(const char* path)
{
    // An empty root compares no characters, so every path except null counts as absolute.
    return path != nullptr && std::strncmp(path, m_Root.c_str(), m_Root.length()) == 0;
}

void MemoryFileSystem::Attach(VfsEntry& entry) { entry.SetHandlerAndStream(this, this); }

void MemoryFileSystem::Detach(VfsEntry&) {}

const char* MemoryFileSystem::Name() { return "Memory"; }

bool MemoryFileSystem::GetParentPath(const char* path, String& parent)
{
    // Filled in even when the answer is false, which says only that no such node exists.
    parent = ParentPath(String(path != nullptr ? path : ""));
    MutexLock lock(m_Mutex);
    return FindNodeByKey(MakeKey(parent.c_str())) != nullptr;
}

const char* MemoryFileSystem::GetFileName(VfsEntry& entry) { return FileNameOfPath(entry.GetPath()); }

bool MemoryFileSystem::IsDirectory(VfsEntry& entry)
{
    MutexLock lock(m_Mutex);
    MemoryFileNode* node = FindNodeByKey(MakeKey(entry.GetPath()));
    return node != nullptr && node->data == nullptr;
}

bool MemoryFileSystem::HasAttributeFlag4(VfsEntry& entry)
{
    MutexLock lock(m_Mutex);
    MemoryFileNode* node = FindNodeByKey(MakeKey(entry.GetPath()));
    return node != nullptr && (node->attributeFlags & kAttributeFlag4) != 0;
}

bool MemoryFileSystem::IsSymbolicLink(VfsEntry&) { return false; }

DateTime MemoryFileSystem::GetLastWriteTime(VfsEntry& entry)
{
    MutexLock lock(m_Mutex);
    MemoryFileNode* node = FindNodeByKey(MakeKey(entry.GetPath()));
    return node != nullptr ? node->lastWriteTime : DateTime{};
}

bool MemoryFileSystem::IsLocked(VfsEntry& entry)
{
    MutexLock lock(m_Mutex);
    MemoryFileNode* node = FindNodeByKey(MakeKey(entry.GetPath()));
    return node != nullptr && node->data != nullptr && node->state == kMemoryNodeOpenForWriting;
}

bool MemoryFileSystem::GetExtendedInfo(VfsEntry&, VfsExtendedInfo&) { return false; }

bool MemoryFileSystem::SetAttributes(VfsEntry& entry, uint32_t mask, uint32_t values)
{
    MutexLock lock(m_Mutex);
    MemoryFileNode* node = FindNodeByKey(MakeKey(entry.GetPath()));
    if (node == nullptr)
        return false;
    // Clears the mask's bits, then sets those in values: flags 5 with mask 4 and values 0 become
    // 1, and flags 1 with mask 4 and values 4 become 5.
    node->attributeFlags = (node->attributeFlags & ~mask) | values;
    return true;
}

bool MemoryFileSystem::CreateFile(VfsEntry& entry)
{
    MutexLock lock(m_Mutex);
    if (FindNodeByKey(MakeKey(entry.GetPath())) != nullptr)
        return false;
    GetOrCreateNodeLocked(entry.GetPath(), false);
    return true;
}

bool MemoryFileSystem::CreateDirectory(VfsEntry& entry)
{
    MutexLock lock(m_Mutex);
    if (FindNodeByKey(MakeKey(entry.GetPath())) != nullptr)
        return false;
    GetOrCreateNodeLocked(entry.GetPath(), true);
    return true;
}

bool MemoryFileSystem::Delete(VfsEntry& entry, bool recursive)
{
    const String key = MakeKey(entry.GetPath());
    if (key.empty())
        return false;
    MutexLock lock(m_Mutex);
    const size_t index = LowerBound(key);
    if (index >= m_Nodes.size() || !(m_Nodes[index]->key == key))
        return false;
    if (m_Nodes[index]->data == nullptr)
    {
        // Everything below the folder is one run of keys beginning with "key/".
        String below(key);
        below.push_back('/');
        // Searched for rather than taken as index + 1, since a key such as "a-b" can sort between
        // "a" and "a/b".
        const size_t first = LowerBound(below);
        size_t last = first;
        while (last < m_Nodes.size() && PathStartsWith(m_Nodes[last]->key, below))
            ++last;
        // Tested before anything is destroyed, so a refusal changes nothing.
        if (last != first && !recursive)
            return false;
        for (size_t i = first; i < last; ++i)
            DestroyNode(m_Nodes[i]);
        // The run sorts after the folder's own key, so index still points at the folder once the
        // run is gone.
        m_Nodes.erase(m_Nodes.begin() + first, m_Nodes.begin() + last);
    }
    EraseNodeAt(index);
    return true;
}

bool MemoryFileSystem::DeleteRecursively(VfsEntry&) { return false; }

bool MemoryFileSystem::GetRealPath(VfsEntry&, VfsEntry&) { return false; }

bool MemoryFileSystem::Lock(VfsEntry&, VfsLockMode)
{
    MutexLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::CopyFile(VfsEntry& source, VfsEntry& destination)
{
    MutexLock lock(m_Mutex);
    MemoryFileNode* from = FindNodeByKey(MakeKey(source.GetPath()));
    // A writer on the source would go on changing bytes that both nodes then share.
    if (from == nullptr || from->data == nullptr || from->state == kMemoryNodeOpenForWriting)
        return false;
    // A destination being written would keep its open state once its writer closes, as
    // the shared data is never its alone again, and so stay unreadable.
    MemoryFileNode* existing = FindNodeByKey(MakeKey(destination.GetPath()));
    if (existing != nullptr && existing != from && existing->state == kMemoryNodeOpenForWriting)
        return false;
    MemoryFileData* data = from->data;
    // Added before the destination's old data is released. Copying a file onto itself then takes
    // its count from 1 to 2 and back to 1, where the other order would destroy the data.
    data->AddRef();
    MemoryFileNode* to = GetOrCreateNodeLocked(destination.GetPath(), true);
    if (to->data != nullptr)
        to->data->Release();
    to->data = data;
    to->shared = true;
    // The source clones too before its next write, so neither side sees the other's
    // later bytes.
    from->shared = true;
    return true;
}

bool MemoryFileSystem::MoveFile(VfsEntry& source, VfsEntry& destination)
{
    const String sourceKey = MakeKey(source.GetPath());
    if (sourceKey.empty())
        return false;
    MutexLock lock(m_Mutex);
    MemoryFileNode* target = FindNodeByKey(MakeKey(destination.GetPath()));
    if (target != nullptr && target->data == nullptr)
        return false;
    MemoryFileNode* moving = FindNodeByKey(sourceKey);
    if (moving == nullptr || target == moving || (target != nullptr && target->state == kMemoryNodeOpenForWriting))
        return false;

    // A copy and not a reference, as the loop that moves the nodes can destroy this one while the
    // name is still needed.
    const String sourceName = NameOf(*moving);
    // Paths are gathered rather than node pointers or indexes, since the loop that moves them
    // inserts and erases nodes.
    dynamic_array<String> paths(kMemFile);
    paths.push_back(sourceKey);
    if (moving->data == nullptr)
    {
        VfsDirectoryList below(kMemFile);
        VfsEntry folder;
        folder.SetWithHandler(sourceName.c_str(), this);
        // Takes m_Mutex a second time on this thread, which the recursive mutex allows.
        Enumerate(folder, below, true, kVfsListAll);
        folder.Detach();
        for (uint64_t i = 0; i < below.GetCount(); ++i)
        {
            paths.push_back(String(below[i].path));
            MemoryFileNode* item = FindNodeByKey(MakeKey(below[i].path));
            // Found before any node is moved, so the refusal leaves the whole tree in place.
            if (item != nullptr && item->data != nullptr && item->state == kMemoryNodeOpenForWriting)
                return false;
        }
    }

    const String destinationPath(destination.GetPath());
    for (const String& path : paths)
    {
        const String oldKey = MakeKey(path.c_str());
        const String newPath = RebasePath(path, sourceName, destinationPath);
        // Looked up anew each round, as earlier rounds may have shifted the indexes.
        const size_t oldIndex = LowerBound(oldKey);
        if (oldIndex >= m_Nodes.size() || !(m_Nodes[oldIndex]->key == oldKey))
            continue;
        MemoryFileNode* oldNode = m_Nodes[oldIndex];
        MemoryFileNode* newNode = FindNodeByKey(MakeKey(newPath.c_str()));
        if (newNode == oldNode)
            continue;
        if (newNode != nullptr)
        {
            if (newNode->data != nullptr)
                newNode->data->Release();
            newNode->data = nullptr;
            newNode->shared = false;
        }
        else
            newNode = GetOrCreateNodeLocked(newPath.c_str(), true);
        // The reference changes hands without a change of count. Nulling oldNode->data below keeps
        // EraseNodeAt from releasing it.
        newNode->data = oldNode->data;
        newNode->lastWriteTime = oldNode->lastWriteTime;
        newNode->attributeFlags = oldNode->attributeFlags;
        newNode->shared = oldNode->shared;
        oldNode->data = nullptr;
        // The new node may have been inserted before the old one.
        EraseNodeAt(LowerBound(oldKey));
    }
    return true;
}

VfsValue128 MemoryFileSystem::GetValue128(VfsEntry&) { return VfsValue128{0, 0}; }

bool MemoryFileSystem::ExistsUnlessFlag(VfsEntry&, bool) { return false; }

bool MemoryFileSystem::Enumerate(VfsEntry& folder, VfsDirectoryList& list, bool recursive, VfsListingFilter filterFlags)
{
    // An empty root would make every listed path absolute on the local disk, so a handler
    // without a root lists bare relative paths.
    const bool absoluteForm = !m_Root.empty() && IsAbsolutePath(folder.GetPath());
    const String key = MakeKey(folder.GetPath());

    MutexLock lock(m_Mutex);
    size_t index = 0;
    String below(key);
    if (!key.empty())
    {
        if (FindNodeByKey(key) == nullptr)
            return false;
        below.push_back('/');
        index = LowerBound(below);
    }
    else
        index = LowerBound(key) + 1;

    for (; index < m_Nodes.size(); ++index)
    {
        const MemoryFileNode& node = *m_Nodes[index];
        // The list is sorted, so the first key without the prefix ends the folder's contents.
        if (!key.empty() && !PathStartsWith(node.key, below))
            break;
        // A '/' after the prefix means a deeper item: listing "a" gives "a/b" and passes over
        // "a/b/c".
        if (!recursive && std::strchr(node.key.c_str() + below.length(), '/') != nullptr)
            continue;
        String itemPath(kMemString);
        if (absoluteForm)
        {
            // With root "mem", a node shown as "A/b.txt" is listed as "mem/A/b.txt".
            itemPath.Append(m_Root);
            itemPath.push_back('/');
        }
        itemPath.Append(NameOf(node));
        const bool isFolder = node.data == nullptr;
        if (!PassesFilter(itemPath, isFolder, filterFlags))
            continue;
        VfsDirectoryItem* item = list.Append();
        if (item == nullptr)
            break;
        // Longer paths are cut to kMaxPathLength characters, with the terminator placed after
        // them.
        const size_t length = itemPath.length() < VfsEntry::kMaxPathLength ? itemPath.length() : VfsEntry::kMaxPathLength;
        std::memcpy(item->path, itemPath.c_str(), length);
        item->path[length] = '\0';
        item->lastWriteTime = node.lastWriteTime;
        item->isDirectory = isFolder;
        item->isLink = false;
        item->isHidden = false;
    }
    return true;
}

bool MemoryFileSystem::Touch(VfsEntry&)
{
    MutexLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Exists(VfsEntry& entry)
{
    MutexLock lock(m_Mutex);
    return FindNodeByKey(MakeKey(entry.GetPath())) != nullptr;
}

bool MemoryFileSystem::IsLocal(const char*) { return false; }
} // namespace morix
