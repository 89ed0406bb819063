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

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/VfsHandlerOverrides.h"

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

    // Open: the first member (from the top) that opens the file takes the entry. An entry of
    // the chain has no open file: the other open-file operations answer false (or zero), Close
    // true. Size: the answer of the first member that has the path. ToLocalPath: the first
    // member's mapping that changes the path; the path itself otherwise. Attach: the entry
    // stays with the chain; the members' own Attach is not called. Enumerate: every member
    // lists into the list, the top member first.
    MORIX_VFS_OPEN_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)
    MORIX_VFS_STREAM_ACCESS_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)
    MORIX_VFS_PATH_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)
    MORIX_VFS_NODE_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)
    MORIX_VFS_NODE_INFO_OPERATIONS(MORIX_VFS_DECLARE_OVERRIDE)
    bool MoveFile(VfsEntry& source, VfsEntry& destination) override;

private:
    // The top-most member that has the path, or null.
    VfsHandler* FindOwner(VfsEntry& entry);
    template<class Ask>
    bool FirstTrue(Ask&& ask);

    dynamic_array<VfsHandler*> m_Members;
};
} // namespace morix
