/*
 * Keeps a whole tree as a flat map from full path to node, where a folder is simply a node whose
 * path prefixes those of its children. Open allocates an OpenFile and stores its address as the
 * entry's file state; Read, Write and Seek go through that state, and Close frees it. Path
 * operations such as Delete, MoveFile and Enumerate work on the map directly and need no open
 * file. The public tree and file operations take the mutex themselves, while helpers ending in
 * Locked expect it to be held. Set-up calls fill the tree or arrange faults and short transfers
 * before the code under test runs.
 */
#pragma once
// A small in-memory handler for the copy, move and ScopedFile tests: files and folders in
// a map under its root, real open-file operations, and a fault hook through which a test
// makes chosen operations fail. It stands in for any handler other than the local disk.
// Guarded by one mutex, so a test thread may add files while another opens them.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Files/VfsDirectoryList.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsHandler.h"

namespace morix::test
{
// Paths are compared as exact text: nothing here resolves dots, folds case or drops a trailing
// slash from an entry's path. Only the root given to the constructor is trimmed.
class MemoryTreeHandler final : public VfsHandler
{
public:
    // The operations a fault can hit.
    enum class Operation
    {
        Open,
        Read,
        // Also asked by CopyFile, with the destination path.
        Write,
        Close,
        Delete,
        // Asked with the source path only, once per MoveFile call and not for each node of a moved
        // tree.
        Move,
        CreateDirectory,
    };
    // Answers true to make the operation on that path fail.
    using Fault = std::function<bool(Operation, const std::string& path)>;

    // The root needs a node of its own, because creating anything directly below it first checks
    // that the parent is a folder. The slash is trimmed so that it matches Parent: a root "mem:/"
    // is stored as "mem:", which is also the parent of "mem:/a".
    explicit MemoryTreeHandler(std::string root) : m_Root(std::move(root)) { m_Nodes[TrimSlash(m_Root)] = Node{true, {}, 0}; }

    // Set-up and checks for the tests.
    void AddFolder(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Nodes[path] = Node{true, {}, 0};
    }
    // Replaces a node already at that path and does not create the folders above it. Add these
    // with AddFolder when the test also creates, copies or moves items into them.
    void AddFile(const std::string& path, const std::string& contents)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Nodes[path] = Node{false, std::vector<uint8_t>(contents.begin(), contents.end()), 0};
    }
    // An empty file gives an empty string, while a missing path or a folder gives nullopt, so a
    // test can tell the cases apart.
    std::optional<std::string> Contents(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto found = m_Nodes.find(path);
        if (found == m_Nodes.end() || found->second.isDirectory)
            return std::nullopt;
        return std::string(found->second.data.begin(), found->second.data.end());
    }
    bool HasFolder(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto found = m_Nodes.find(path);
        return found != m_Nodes.end() && found->second.isDirectory;
    }
    bool HasAny(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Nodes.count(path) != 0;
    }
    // A missing path also answers 0; use HasAny to tell it from a node without attributes.
    uint32_t Attributes(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto found = m_Nodes.find(path);
        return found != m_Nodes.end() ? found->second.attributes : 0;
    }
    // Every path below the root, in order.
    std::vector<std::string> Paths()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<std::string> paths;
        for (const auto& node : m_Nodes)
            if (node.first != TrimSlash(m_Root))
                paths.push_back(node.first);
        return paths;
    }
    // Replaces the previous fault; an empty function turns faults off. The fault runs while the
    // mutex is held, and the mutex is not recursive, so it must not call back into methods of this
    // handler that lock.
    void SetFault(Fault fault)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Fault = std::move(fault);
    }
    // Called with the attempt number at every Open, outside the lock.
    void SetOpenObserver(std::function<void(int attempt)> observer) { m_OpenObserver = std::move(observer); }
    // Reads and writes deliver at most this many bytes each (short transfers).
    void SetReadChunk(uint64_t chunk) { m_ReadChunk = chunk; }
    void SetWriteChunk(uint64_t chunk) { m_WriteChunk = chunk; }
    // With false, MoveFile is answered by Unsupported before either path is looked at.
    void SetCanRename(bool canRename) { m_CanRename = canRename; }
    int OpenAttempts() const { return m_OpenAttempts; }
    int OpenFiles() const { return m_OpenFiles; }

    // Open-file operations.
    bool Open(VfsEntry& entry, VfsOpenMode mode, VfsOpenFlags) override
    {
        // Counted before anything can fail, so refused opens count too and the first attempt is
        // number 1.
        const int attempt = ++m_OpenAttempts;
        if (m_OpenObserver)
            m_OpenObserver(attempt);
        // Locked only after the observer has run: the observer may call AddFile, and this same
        // attempt then finds the new file.
        std::lock_guard<std::mutex> lock(m_Mutex);
        const std::string path = entry.GetPath();
        if (Faulty(Operation::Open, path))
            return Fail(entry, kVfsErrorOther);
        auto found = m_Nodes.find(path);
        if (found != m_Nodes.end() && found->second.isDirectory)
            return Fail(entry, kVfsErrorAccessDenied);
        if (found == m_Nodes.end())
        {
            // Reading needs an existing file. The other modes create it, but only inside a folder
            // that exists.
            if (mode == kVfsOpenRead || !HasFolderLocked(Parent(path)))
                return Fail(entry, kVfsErrorNotFound);
            found = m_Nodes.emplace(path, Node{false, {}, 0}).first;
        }
        // Only the plain write mode empties an existing file; other modes keep its bytes.
        if (mode == kVfsOpenWrite)
            found->second.data.clear();
        // Append differs only in its starting position. A file of 5 bytes opened for append starts
        // at 5, any other mode at 0, and a later Seek can move either.
        OpenFile* file = new OpenFile{path, mode == kVfsOpenAppend ? found->second.data.size() : 0};
        entry.SetFileState(reinterpret_cast<uintptr_t>(file));
        ++m_OpenFiles;
        return true;
    }
    bool ReadAt(VfsEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        // The seek moves the position shared with Read, so a plain Read afterwards goes on behind
        // the bytes delivered here. The mutex is not taken at this level, since Seek and Read each
        // take it.
        if (!Seek(entry, static_cast<int64_t>(position), kVfsSeekStart))
            return false;
        return Read(entry, size, buffer, bytesRead);
    }
    bool Read(VfsEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (bytesRead != nullptr)
            *bytesRead = 0;
        OpenFile* file = FileOf(entry);
        Node* node = file != nullptr ? FindLocked(file->path) : nullptr;
        if (node == nullptr || Faulty(Operation::Read, file->path))
            return Fail(entry, kVfsErrorOther);
        // The end of the file answers false without setting an error. The position can lie beyond
        // the end after a Seek or a shortening SetLength, and the unsigned subtraction below would
        // then wrap around.
        if (file->position >= node->data.size())
            return false;
        // The smallest of request, chunk and remainder. With 10 bytes, position 4, a request of
        // 100 and a chunk of 3, two reads give 3 bytes each and the third finds the end.
        const uint64_t count = std::min<uint64_t>(std::min(size, m_ReadChunk), node->data.size() - file->position);
        std::memcpy(buffer, node->data.data() + file->position, count);
        file->position += count;
        if (bytesRead != nullptr)
            *bytesRead = count;
        return true;
    }
    bool WriteAt(VfsEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) override
    {
        if (!Seek(entry, static_cast<int64_t>(position), kVfsSeekStart))
            return false;
        return Write(entry, size, data, bytesWritten);
    }
    bool Write(VfsEntry& entry, uint64_t size, const void* data, uint64_t* bytesWritten) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (bytesWritten != nullptr)
            *bytesWritten = 0;
        OpenFile* file = FileOf(entry);
        Node* node = file != nullptr ? FindLocked(file->path) : nullptr;
        if (node == nullptr || Faulty(Operation::Write, file->path))
            return Fail(entry, kVfsErrorOther);
        // A short write still answers true, so the caller has to look at bytesWritten and write
        // the rest itself.
        const uint64_t count = std::min(size, m_WriteChunk);
        // Grows the file but never shortens it. Writing 3 bytes at position 5 of a 2-byte file
        // resizes it to 8, and bytes 2 to 4 become zeros.
        if (node->data.size() < file->position + count)
            node->data.resize(file->position + count);
        std::memcpy(node->data.data() + file->position, data, count);
        file->position += count;
        if (bytesWritten != nullptr)
            *bytesWritten = count;
        return true;
    }
    bool Close(VfsEntry& entry) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        OpenFile* file = FileOf(entry);
        // The state is reset to 0 below, so closing an entry again succeeds and does nothing.
        if (file == nullptr)
            return true;
        // Asked before the delete because it needs the file's path. A faulty close still frees the
        // file and lowers the count; only the answer is false.
        const bool faulty = Faulty(Operation::Close, file->path);
        delete file;
        --m_OpenFiles;
        entry.SetFileState(0);
        return !faulty;
    }
    bool Seek(VfsEntry& entry, int64_t offset, VfsSeekOrigin origin) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        OpenFile* file = FileOf(entry);
        Node* node = file != nullptr ? FindLocked(file->path) : nullptr;
        if (node == nullptr)
            return false;
        // In a 10-byte file at position 4, an offset of -2 from the current position gives 2, and
        // -3 from the end gives 7.
        const int64_t base = origin == kVfsSeekCurrent ? static_cast<int64_t>(file->position)
                             : origin == kVfsSeekEnd   ? static_cast<int64_t>(node->data.size())
                                                       : 0;
        // A target before the start is refused and leaves the position alone; one beyond the end
        // is allowed, and a later Write fills the gap.
        if (base + offset < 0)
            return false;
        file->position = static_cast<uint64_t>(base + offset);
        return true;
    }
    int64_t Position(VfsEntry& entry) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        OpenFile* file = FileOf(entry);
        return file != nullptr ? static_cast<int64_t>(file->position) : 0;
    }
    // Works by path, so the file need not be open. Growing adds zeros; positions of open files are
    // not adjusted.
    bool SetLength(VfsEntry& entry, uint64_t length) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        Node* node = FindLocked(entry.GetPath());
        if (node == nullptr || node->isDirectory)
            return false;
        node->data.resize(length);
        return true;
    }
    uint64_t Size(VfsEntry& entry) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        Node* node = FindLocked(entry.GetPath());
        return node != nullptr && !node->isDirectory ? node->data.size() : 0;
    }

    // Path operations.
    bool HandlesPath(const char* path) override { return std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0; }
    String ToLocalPath(const char* path) override { return String(path); }
    bool IsAbsolutePath(const char* path) override { return HandlesPath(path); }
    void Attach(VfsEntry& entry) override { entry.SetHandlerAndStream(this, this); }
    void Detach(VfsEntry&) override {}
    const char* Name() override { return "MemoryTree"; }
    bool IsDirectory(VfsEntry& entry) override { return HasFolder(entry.GetPath()); }
    bool Exists(VfsEntry& entry) override { return HasAny(entry.GetPath()); }
    bool SetAttributes(VfsEntry& entry, uint32_t mask, uint32_t values) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        Node* node = FindLocked(entry.GetPath());
        if (node == nullptr)
            return false;
        // Only bits in the mask change: attributes 5 with mask 6 and values 2 become 1 | 2 = 3.
        node->attributes = (node->attributes & ~mask) | (values & mask);
        return true;
    }
    bool HasAttributeFlag4(VfsEntry& entry) override { return (Attributes(entry.GetPath()) & 4) != 0; }
    bool CreateFile(VfsEntry& entry) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const std::string path = entry.GetPath();
        if (m_Nodes.count(path) != 0 || !HasFolderLocked(Parent(path)))
            return false;
        m_Nodes[path] = Node{false, {}, 0};
        return true;
    }
    bool CreateDirectory(VfsEntry& entry) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const std::string path = entry.GetPath();
        // The fault is asked last, so it sees only folders that could otherwise be created. A
        // missing parent is not created along the way.
        if (m_Nodes.count(path) != 0 || !HasFolderLocked(Parent(path)) || Faulty(Operation::CreateDirectory, path))
            return false;
        m_Nodes[path] = Node{true, {}, 0};
        return true;
    }
    // Like a disk: a folder goes only once it is empty, and a recursive delete goes on past
    // items it cannot delete.
    bool Delete(VfsEntry& entry, bool recursive) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return DeleteLocked(entry.GetPath(), recursive, entry);
    }
    bool Enumerate(VfsEntry& folder, VfsDirectoryList& list, bool recursive, VfsListingFilter) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!HasFolderLocked(folder.GetPath()))
            return false;
        for (const std::string& child : ChildrenLocked(folder.GetPath(), recursive))
        {
            VfsDirectoryItem* item = list.Append();
            std::snprintf(item->path, sizeof(item->path), "%s", child.c_str());
            // The path was taken from the map under the same lock, so the index operator finds it
            // and adds no node.
            item->isDirectory = m_Nodes[child].isDirectory;
        }
        return true;
    }
    bool CopyFile(VfsEntry& source, VfsEntry& destination) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        Node* node = FindLocked(source.GetPath());
        // Errors are set on the source entry, even when the destination is the cause.
        if (node == nullptr || node->isDirectory || !HasFolderLocked(Parent(destination.GetPath())) ||
            Faulty(Operation::Write, destination.GetPath()))
            return Fail(source, kVfsErrorOther);
        // The copy gets its own bytes and starts with attributes 0 instead of the source's. An
        // existing destination file is replaced.
        m_Nodes[destination.GetPath()] = Node{false, node->data, 0};
        return true;
    }
    // Renames a file or a folder tree; refused onto an existing folder.
    bool MoveFile(VfsEntry& source, VfsEntry& destination) override
    {
        if (!m_CanRename)
            return Unsupported(source);
        std::lock_guard<std::mutex> lock(m_Mutex);
        const std::string from = source.GetPath();
        const std::string to = destination.GetPath();
        if (m_Nodes.count(from) == 0)
            return Fail(source, kVfsErrorNotFound);
        if (Faulty(Operation::Move, from) || HasFolderLocked(to) || !HasFolderLocked(Parent(to)))
            return Fail(source, kVfsErrorOther);
        // The paths are collected before the first rename, since changing keys while walking the
        // map would disturb the walk. ChildrenLocked leaves out the folder itself, so it is added
        // in front.
        std::vector<std::string> moved = ChildrenLocked(from, true);
        moved.insert(moved.begin(), from);
        for (const std::string& path : moved)
        {
            auto node = m_Nodes.extract(path);
            // Only the leading part changes: moving "r/a" to "r/b" turns "r/a/x" into "r/b" +
            // "/x". For the moved item itself the rest is empty.
            node.key() = to + path.substr(from.size());
            m_Nodes.insert_or_assign(node.key(), node.mapped());
        }
        // Clears an error that an earlier failed call may have left on the source.
        source.SetError(kVfsErrorNone);
        return true;
    }

private:
    struct Node
    {
        bool isDirectory;
        std::vector<uint8_t> data;
        uint32_t attributes;
    };
    // Holds the path instead of a pointer to the node, so each operation looks the node up again.
    // Once the file is deleted or moved away, Read, Write and Seek fail instead of touching a dead
    // node, and Close still works.
    struct OpenFile
    {
        std::string path;
        uint64_t position;
    };

    static std::string TrimSlash(std::string path)
    {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    }
    // Gives "r/a" for "r/a/x", and an empty string when there is no slash.
    static std::string Parent(const std::string& path)
    {
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    static OpenFile* FileOf(const VfsEntry& entry) { return reinterpret_cast<OpenFile*>(entry.GetFileState()); }
    static bool Fail(VfsEntry& entry, int32_t error)
    {
        entry.SetError(error);
        return false;
    }
    bool Faulty(Operation operation, const std::string& path) const { return m_Fault && m_Fault(operation, path); }
    Node* FindLocked(const std::string& path)
    {
        auto found = m_Nodes.find(path);
        return found != m_Nodes.end() ? &found->second : nullptr;
    }
    bool HasFolderLocked(const std::string& path)
    {
        const Node* node = FindLocked(path);
        return node != nullptr && node->isDirectory;
    }
    std::vector<std::string> ChildrenLocked(const std::string& folder, bool recursive)
    {
        std::vector<std::string> children;
        const std::string prefix = folder + "/";
        // The slash in the prefix keeps siblings out: for "r/a" the walk starts at "r/a/" and so
        // passes over "r/ab". Keys sharing a prefix are adjacent in the sorted map, so the first
        // mismatch ends it. Without recursion, a further slash after the prefix marks a deeper
        // item, which is left out.
        for (auto it = m_Nodes.lower_bound(prefix); it != m_Nodes.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
            if (recursive || it->first.find('/', prefix.size()) == std::string::npos)
                children.push_back(it->first);
        return children;
    }
    bool DeleteLocked(const std::string& path, bool recursive, VfsEntry& entry)
    {
        Node* node = FindLocked(path);
        if (node == nullptr)
            return Fail(entry, kVfsErrorNotFound);
        // Results of the children are ignored on purpose of the final check: a child that stays
        // makes this folder non-empty. If "a/x" is faulty and "a/y" is not, "a/y" goes, "a/x"
        // stays, and "a" fails with kVfsErrorOther. The list is a copy, so erasing nodes does not
        // disturb the loop.
        if (node->isDirectory && recursive)
            for (const std::string& child : ChildrenLocked(path, false))
                DeleteLocked(child, true, entry);
        if (Faulty(Operation::Delete, path))
            return Fail(entry, kVfsErrorAccessDenied);
        if (!ChildrenLocked(path, false).empty())
            return Fail(entry, kVfsErrorOther);
        m_Nodes.erase(path);
        return true;
    }

    std::string m_Root;
    std::mutex m_Mutex;
    // Must stay ordered: ChildrenLocked relies on it to find a folder's contents as one run, and
    // Paths to return them sorted.
    std::map<std::string, Node> m_Nodes;
    Fault m_Fault;
    std::function<void(int)> m_OpenObserver;
    uint64_t m_ReadChunk = UINT64_MAX;
    uint64_t m_WriteChunk = UINT64_MAX;
    bool m_CanRename = true;
    std::atomic<int> m_OpenAttempts{0};
    // Raised by a successful Open and lowered by Close, so a test can check that it returns to 0.
    std::atomic<int> m_OpenFiles{0};
};
} // namespace morix::test
