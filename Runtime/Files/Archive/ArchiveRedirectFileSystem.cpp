/*
 * Routes paths under a prefix, "archive:/" for the shared instance, to redirect targets or into
 * mounted archives. Attach does the routing: it follows redirects by rewriting the entry's path,
 * then hands the entry to the handler that will serve it, which is why the file operations at the
 * end just answer failure. Adding a redirect or an archive first mounts this handler in the
 * virtual file system, and removing one checks whether the mount can be dropped. The redirect
 * table, the mounted flag and the lazily created archive file system are the state these calls
 * share.
 */
#include "Runtime/Files/Archive/ArchiveRedirectFileSystem.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Strings/PathUtilities.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace morix
{
namespace
{
ArchiveRedirectFileSystem* g_ArchiveRedirectFileSystem = nullptr;

void DestroyArchiveRedirectFileSystem(void*)
{
    MORIX_DELETE(g_ArchiveRedirectFileSystem, kMemFile);
    // Cleared so that a later GetArchiveRedirectFileSystem builds a new instance instead of
    // returning the deleted one.
    g_ArchiveRedirectFileSystem = nullptr;
}

// Only cleanup is registered; the instance is created by the first GetArchiveRedirectFileSystem
// call.
RegisterRuntimeInitializeAndCleanup s_ArchiveRedirectCleanup(nullptr, DestroyArchiveRedirectFileSystem, kRuntimeInitializeOrderDefault);
} // namespace

ArchiveRedirectFileSystem* GetArchiveRedirectFileSystem()
{
    if (g_ArchiveRedirectFileSystem == nullptr)
        g_ArchiveRedirectFileSystem = MORIX_NEW(ArchiveRedirectFileSystem, kMemFile, kMemFile, "archive:/");
    return g_ArchiveRedirectFileSystem;
}

// Leaves the handler unmounted; the first redirect or archive mounts it. A null prefix becomes an
// empty one.
ArchiveRedirectFileSystem::ArchiveRedirectFileSystem(MemoryLabel label, const char* prefix)
    : m_Redirects(label)
    , m_ArchiveFileSystem(nullptr)
    , m_Prefix(prefix != nullptr ? prefix : "", kMemString)
    , m_Mounted(false)
    , m_Label(label)
{
}

ArchiveRedirectFileSystem::~ArchiveRedirectFileSystem()
{
    // Unmounts before anything is torn down, so that the virtual file system does not keep a
    // pointer to a destroyed handler. At shutdown that system may already be gone, hence the null
    // check.
    if (m_Mounted)
    {
        if (VirtualFileSystem* fileSystem = GetVirtualFileSystem())
            fileSystem->Unmount(this);
        m_Mounted = false;
    }
    if (m_ArchiveFileSystem != nullptr)
        MORIX_DELETE(m_ArchiveFileSystem, m_Label);
    m_Redirects.clear();
}

// Forms the key of the redirect table. AddRedirect, RemoveRedirect and Attach all go through it,
// so a stored key and a later lookup are reduced in the same way.
const char* ArchiveRedirectFileSystem::StripPrefix(const char* path) const
{
    return SkipPathPrefix(path != nullptr ? path : "", m_Prefix.c_str(), m_Prefix.length(), true);
}

void ArchiveRedirectFileSystem::EnsureArchiveFileSystem()
{
    if (m_ArchiveFileSystem == nullptr)
        m_ArchiveFileSystem = MORIX_NEW(ArchiveFileSystem, m_Label, m_Label, m_Prefix.c_str());
}

void ArchiveRedirectFileSystem::EnsureMounted()
{
    if (m_Mounted)
        return;
    VirtualFileSystem* fileSystem = GetVirtualFileSystem();
    if (fileSystem == nullptr)
    {
        // m_Mounted stays false here, so the next call that needs the mount tries again.
        MORIX_LOG_ERROR("ArchiveRedirectFileSystem: there is no virtual file system to mount '%s' in", m_Prefix.c_str());
        return;
    }
    fileSystem->Mount(this);
    m_Mounted = true;
}

// A remaining redirect or a remaining archive is each enough to keep the mount, so removing the
// last archive does not cut off redirects still in the table.
void ArchiveRedirectFileSystem::UnmountIfUnused()
{
    if (!m_Mounted || !m_Redirects.empty() || m_ArchiveFileSystem == nullptr || m_ArchiveFileSystem->HasArchives())
        return;
    if (VirtualFileSystem* fileSystem = GetVirtualFileSystem())
        fileSystem->Unmount(this);
    m_Mounted = false;
}

bool ArchiveRedirectFileSystem::MountArchive(ArchiveReader* reader)
{
    EnsureMounted();
    EnsureArchiveFileSystem();
    const bool added = m_ArchiveFileSystem->AddArchive(reader);
    // The mount was made before the outcome was known, so a refused archive must not leave it
    // behind when nothing else uses it.
    if (!added)
        UnmountIfUnused();
    return added;
}

void ArchiveRedirectFileSystem::UnmountArchive(ArchiveReader* reader)
{
    if (m_ArchiveFileSystem == nullptr)
        return;
    m_ArchiveFileSystem->RemoveArchive(reader);
    UnmountIfUnused();
}

bool ArchiveRedirectFileSystem::MountArchiveFile(const char* archivePath)
{
    EnsureMounted();
    EnsureArchiveFileSystem();
    const bool mounted = m_ArchiveFileSystem->MountArchive(archivePath, nullptr);
    if (!mounted)
        UnmountIfUnused();
    return mounted;
}

void ArchiveRedirectFileSystem::UnmountArchiveFile(const char* archivePath)
{
    if (m_ArchiveFileSystem == nullptr)
        return;
    m_ArchiveFileSystem->UnmountArchive(archivePath);
    UnmountIfUnused();
}

void ArchiveRedirectFileSystem::AddRedirect(const char* path, const char* target)
{
    EnsureMounted();
    // Finds or inserts the key, so adding the same path twice replaces the earlier target.
    String& stored = m_Redirects[StripPrefix(path)];
    // The label is set before the assignment so that the target's text is allocated under it.
    stored.SetLabel(m_Label);
    stored = target != nullptr ? target : "";
}

void ArchiveRedirectFileSystem::RemoveRedirect(const char* path)
{
    m_Redirects.erase(StripPrefix(path));
    UnmountIfUnused();
}

// Example: with "a" redirected to "archive:/b" and no redirect for "b", hop 0 rewrites the entry's
// path to "archive:/b", FindHandler returns this handler, and hop 1 finds no redirect for "b" and
// passes the entry on to the archives.
void ArchiveRedirectFileSystem::Attach(VfsEntry& entry)
{
    // Each hop that lands on this handler again looks the new path up once more; a chain
    // longer than the limit can only be a cycle of redirects.
    for (int hop = 0; hop <= kMaxRedirectHops; ++hop)
    {
        auto found = m_Redirects.find(StripPrefix(entry.GetPath()));
        if (found == m_Redirects.end())
        {
            // No redirect applies, so the archives get the path as it now stands. Until an archive
            // file system exists, the local handler takes it instead.
            VfsHandler* handler = m_ArchiveFileSystem;
            if (handler == nullptr)
            {
                VirtualFileSystem* fileSystem = GetVirtualFileSystem();
                handler = fileSystem != nullptr ? fileSystem->GetLocalHandler() : nullptr;
            }
            if (handler != nullptr)
                handler->Attach(entry);
            else
                entry.SetHandlerAndStream(nullptr, nullptr);
            return;
        }
        // The last pass may only look up, not rewrite. Were the limit 2, hops 0 and 1 would follow
        // redirects and hop 2 would succeed only if its path had none.
        if (hop == kMaxRedirectHops)
            break;

        const String& target = found->value();
        // Targets longer than kMaxPathLength are cut to that length; the terminator then lands at
        // index kMaxPathLength at most.
        const size_t length = target.length() < VfsEntry::kMaxPathLength ? target.length() : VfsEntry::kMaxPathLength;
        char* path = entry.GetMutablePath();
        std::memcpy(path, target.c_str(), length);
        path[length] = '\0';

        VirtualFileSystem* fileSystem = GetVirtualFileSystem();
        VfsHandler* handler = fileSystem != nullptr ? fileSystem->FindHandler(path) : nullptr;
        if (handler == nullptr)
        {
            // The entry ends up bound to nothing but keeps the rewritten path.
            entry.SetHandlerAndStream(nullptr, nullptr);
            return;
        }
        // A target outside this handler leaves the loop at once; its own handler receives the full
        // target path.
        if (handler != this)
        {
            handler->Attach(entry);
            return;
        }
    }
    // The logged path is the one reached after the last rewrite, not necessarily the one the
    // caller asked for.
    MORIX_LOG_ERROR("ArchiveRedirectFileSystem: more than %d redirects in a row at '%s'; the redirects form a cycle and the path is "
                    "bound to nothing",
                    kMaxRedirectHops, entry.GetPath());
    entry.SetHandlerAndStream(nullptr, nullptr);
}

// Attach never binds an entry to this handler, only to another one or to none, so this and the
// following operations have no stream to work on.
bool ArchiveRedirectFileSystem::Open(VfsEntry&, VfsOpenMode, VfsOpenFlags) { return false; }

bool ArchiveRedirectFileSystem::ReadAt(VfsEntry&, uint64_t, uint64_t, void*, uint64_t*) { return false; }

bool ArchiveRedirectFileSystem::Read(VfsEntry&, uint64_t, void*, uint64_t*) { return false; }

bool ArchiveRedirectFileSystem::WriteAt(VfsEntry&, uint64_t, uint64_t, const void*, uint64_t*) { return false; }

bool ArchiveRedirectFileSystem::Write(VfsEntry&, uint64_t, const void*, uint64_t*) { return false; }

bool ArchiveRedirectFileSystem::Close(VfsEntry&) { return false; }

bool ArchiveRedirectFileSystem::Seek(VfsEntry&, int64_t, VfsSeekOrigin) { return false; }

int64_t ArchiveRedirectFileSystem::Position(VfsEntry&) { return 0; }

bool ArchiveRedirectFileSystem::SetLength(VfsEntry&, uint64_t) { return false; }

uint64_t ArchiveRedirectFileSystem::Size(VfsEntry&) { return 0; }

// The comparison is case-sensitive: with the prefix "archive:/", "archive:/a" is handled and
// "Archive:/a" is not. Null is never handled.
bool ArchiveRedirectFileSystem::HandlesPath(const char* path)
{
    return path != nullptr && std::strncmp(path, m_Prefix.c_str(), m_Prefix.length()) == 0;
}

// A path that already carries the prefix is returned unchanged, so converting twice does not add
// it twice.
String ArchiveRedirectFileSystem::ToLocalPath(const char* path)
{
    if (HandlesPath(path))
        return String(path);
    return JoinPaths(m_Prefix, String(path != nullptr ? path : ""));
}

bool ArchiveRedirectFileSystem::IsAbsolutePath(const char* path) { return HandlesPath(path); }

// Attach stores nothing about the entry in this handler, so there is nothing to undo.
void ArchiveRedirectFileSystem::Detach(VfsEntry&) {}

const char* ArchiveRedirectFileSystem::Name() { return "ArchiveRedirect"; }

bool ArchiveRedirectFileSystem::IsDirectory(VfsEntry&) { return false; }

bool ArchiveRedirectFileSystem::CreateDirectory(VfsEntry&) { return false; }

bool ArchiveRedirectFileSystem::Delete(VfsEntry&, bool) { return false; }

bool ArchiveRedirectFileSystem::Enumerate(VfsEntry&, VfsDirectoryList&, bool, VfsListingFilter) { return false; }

bool ArchiveRedirectFileSystem::Exists(VfsEntry&) { return false; }
} // namespace morix
