#pragma once
// A handler ("Chain") that stacks several handlers over one path space: a request goes to
// the members from the most recently added to the first, so an upper member hides a lower
// one wherever it has the file and the lower one answers everywhere else. With the player
// data in an archive the default handler is a chain of the local disk (added first) and
// the archive (added second).
//
// The chain owns neither its members nor their files: a successful open hands the entry to
// the member that opened it, so reads, writes and the close never pass through the chain.
// It has no lock: members are changed only while the chain is unreachable by other
// threads (while it is built); the members guard their own data.

#include <cstdint>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/VfsHandler.h"

namespace morix
{
class ChainFileSystem final : public VfsHandler
{
public:
    ChainFileSystem();
    ~ChainFileSystem() override;

    // The handler becomes the top member.
    void AddHandler(VfsHandler* handler);
    // Removes every occurrence; returns the number of members left.
    size_t RemoveHandler(VfsHandler* handler);
    // The members become that one handler.
    void SetHandler(VfsHandler* handler);
    void Clear();
    const dynamic_array<VfsHandler*>& GetHandlers() const { return m_Members; }

    // The first member (from the top) that opens the file takes the entry.
    bool Open(VfsEntry& entry, VfsOpenMode mode, VfsOpenFlags flags) override;
    // An entry of the chain has no open file: these answer false (or zero), Close true.
    bool ReadAt(VfsEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool Read(VfsEntry& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(VfsEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    bool Write(VfsEntry& entry, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    bool Close(VfsEntry& entry) override;
    bool Seek(VfsEntry& entry, int64_t offset, VfsSeekOrigin origin) override;
    int64_t Position(VfsEntry& entry) override;
    bool SetLength(VfsEntry& entry, uint64_t length) override;
    // The answer of the first member that has the path.
    uint64_t Size(VfsEntry& entry) override;

    bool HandlesPath(const char* path) override;
    // The first member's mapping that changes the path; the path itself otherwise.
    String ToLocalPath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    // The entry stays with the chain; the members' own Attach is not called.
    void Attach(VfsEntry& entry) override;
    void Detach(VfsEntry& entry) override;
    const char* Name() override;
    bool GetParentPath(const char* path, String& parent) override;
    const char* GetFileName(VfsEntry& entry) override;
    bool IsDirectory(VfsEntry& entry) override;
    bool HasAttributeFlag4(VfsEntry& entry) override;
    bool IsSymbolicLink(VfsEntry& entry) override;
    DateTime GetLastWriteTime(VfsEntry& entry) override;
    bool IsLocked(VfsEntry& entry) override;
    bool GetExtendedInfo(VfsEntry& entry, VfsExtendedInfo& info) override;
    bool SetAttributes(VfsEntry& entry, uint32_t mask, uint32_t values) override;
    bool CreateFile(VfsEntry& entry) override;
    bool CreateDirectory(VfsEntry& entry) override;
    bool Delete(VfsEntry& entry, bool recursive) override;
    bool DeleteRecursively(VfsEntry& entry) override;
    bool GetRealPath(VfsEntry& entry, VfsEntry& result) override;
    bool Lock(VfsEntry& entry, VfsLockMode mode) override;
    bool CopyFile(VfsEntry& source, VfsEntry& destination) override;
    bool MoveFile(VfsEntry& source, VfsEntry& destination) override;
    VfsValue128 GetValue128(VfsEntry& entry) override;
    bool ExistsUnlessFlag(VfsEntry& entry, bool flag) override;
    // Every member lists into the list, the top member first.
    bool Enumerate(VfsEntry& folder, VfsDirectoryList& list, bool recursive, VfsListingFilter filterFlags) override;
    bool Touch(VfsEntry& entry) override;
    bool Exists(VfsEntry& entry) override;

private:
    // The top-most member that has the path, or null.
    VfsHandler* FindOwner(VfsEntry& entry);
    template<class Ask>
    bool FirstTrue(Ask&& ask);

    dynamic_array<VfsHandler*> m_Members;
};
} // namespace morix
